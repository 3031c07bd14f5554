/*
 * Requests two kinds of reading statistics for a product and passes each outcome to a weakly held
 * delegate. Both kinds run through one fetch, which builds the address, numbers the request and
 * starts it on the shared HTTP session. The delegate and the numbering live in a shared block that
 * running requests reference only weakly, so a reply can arrive after the service is destroyed. A
 * replaceable hook can take over the combined request.
 */
#include "core/services/AnalyticsServices.h"

#include "core/services/ServiceReply.h"
#include "core/services/ServicesLog.h"
#include "core/services/URLSession.h"
#include "core/services/WebServices.h"
#include "core/state/SettingsStore.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/Validity.h"

#include <QThreadPool>
#include <QUrl>

namespace {

constexpr int kFailedToReadCode = 103;

const QString kBookReadPath = QStringLiteral("/services/analytic/v1.0/book-completion/user");
const QString kAnnotationPath = QStringLiteral("/services/analytic/v1.0/annotation/user");

// Every byte that could end a segment or a value is escaped, so a "/", "?",
// "&" or "=" in a name or id stays inside it.
QString encoded(const QString &value)
{
    // The escaped form is plain ASCII, so the Latin-1 conversion loses nothing: "a/b" becomes
    // "a%2Fb".
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// Read afresh for each request, so a change of user counts from the next one. The settings key
// itself comes from the localized strings.
QString storedUserName()
{
    return SettingsStore::shared().dicAppSettings().string(CustomLocalizedString("ID_USERDETAIL_USER_NAME"));
}

} // namespace

// Shared with the running requests: a reply that finds it gone is dropped.
// The ages count requests per kind; a reply is delivered only when no
// younger one of its kind was delivered before it.
struct AnalyticsServices::Replies
{
    // Not owned; the pointer clears itself when the receiver is destroyed.
    QPointer<QObject> delegate;
    // In both arrays index 0 is book completion and 1 annotations. The first request gets age 1,
    // so a delivered value of 0 means none yet.
    quint64 issued[2] = {0, 0};
    quint64 delivered[2] = {0, 0};

    // The cast gives null for a missing delegate and for one that does not declare the interface;
    // either way the reply is dropped silently.
    void deliver(Kind kind, const QVariant &reply, bool isSuccess) const
    {
        auto *receiver = qobject_cast<AnalyticsServicesDelegate *>(delegate.data());
        if (!receiver)
            return;
        if (kind == Kind::BookRead)
            receiver->analyticsBookReadData(reply, isSuccess);
        else
            receiver->analyticsAnnotationData(reply, isSuccess);
    }
};

AnalyticsServices::AnalyticsServices() : m_replies(std::make_shared<Replies>()) {}

// Defined here, where Replies and QThreadPool are complete types. Destroying a pool that was made
// waits for its running tasks.
AnalyticsServices::~AnalyticsServices() = default;

QObject *AnalyticsServices::delegate() const
{
    return m_replies->delegate.data();
}

// Requests already running are affected too, because they look the delegate up only on delivery.
void AnalyticsServices::setDelegate(QObject *delegate)
{
    m_replies->delegate = delegate;
}

AnalyticsHooks &analyticsHooks()
{
    static AnalyticsHooks hooks;
    return hooks;
}

void resetAnalyticsHooks()
{
    analyticsHooks() = AnalyticsHooks{};
}

void AnalyticsServices::initializeAllAnalyticsOperationsForProduct(const QString &productId)
{
    // A set hook replaces both requests; calling either single request directly bypasses it.
    if (analyticsHooks().requestStatistics) {
        analyticsHooks().requestStatistics(*this, productId);
        return;
    }
    getStudentAnalyticsBookReadData(productId);
    getStudentAnalyticsAnnotationData(productId);
}

void AnalyticsServices::getStudentAnalyticsBookReadData(const QString &productId)
{
    fetch(Kind::BookRead, productId);
}

void AnalyticsServices::getStudentAnalyticsAnnotationData(const QString &productId)
{
    fetch(Kind::Annotation, productId);
}

void AnalyticsServices::fetch(Kind kind, const QString &productId)
{
    const bool bookRead = kind == Kind::BookRead;
    const QString userName = storedUserName();
    if (!Validity::isStringValid(userName)) {
        qCInfo(lcServices) << "Reading statistics not requested: no user name";
        return;
    }
    WebServices *services = WebServices::singletonInstance();
    const QString server = services->strServerURL().get();
    const QString path = bookRead ? kBookReadPath : kAnnotationPath;
    const QString consumerKey = services->strAnalyticConsumerKey().get();
    const QString built = server + path + QLatin1Char('/') + userName + QStringLiteral(".json?productId=") + productId +
                          QStringLiteral("&consumerKey=") + consumerKey;
    if (bookRead)
        m_strAnalyticsBookInfoService = built;
    else
        m_strAnalyticsAnnotationInfoService = built;

    HttpRequest request;
    // The parts are escaped before joining and the whole is parsed as already encoded, so an "&"
    // in an id, sent as "%26", cannot start a new parameter.
    request.url = QUrl::fromEncoded(QString(server + path + QLatin1Char('/') + encoded(userName) +
                                            QStringLiteral(".json?productId=") + encoded(productId) +
                                            QStringLiteral("&consumerKey=") + encoded(consumerKey))
                                        .toUtf8(),
                                    QUrl::StrictMode);
    request.timeoutMs = URLSession::kDefaultTimeoutMs;
    const int slot = bookRead ? 0 : 1;
    const quint64 age = ++m_replies->issued[slot];
    // A strong reference here would keep the block alive and let replies through after the service
    // is gone.
    const std::weak_ptr<Replies> replies = m_replies;
    services->URLSessionManager()->dataTask(request, [replies, kind, slot, age,
                                                      path](const URLSessionTaskResult &result) {
        const std::shared_ptr<Replies> held = replies.lock();
        if (!held)
            return;
        // If request 2 is answered before request 1, delivered becomes 2 and the late reply 1 is
        // dropped; answered in order, both pass.
        if (age < held->delivered[slot]) {
            qCInfo(lcServices, "Reading statistics %s: a reply older than one delivered dropped", qUtf8Printable(path));
            return;
        }
        // Recorded before the outcome is known, so a newer failure also shuts out an older
        // success.
        held->delivered[slot] = age;
        const ServiceReply reply = ServiceReply::read(result, QString());
        if (reply.status() == 200 &&
            (reply.body() == ServiceReply::Body::Dictionary || reply.body() == ServiceReply::Body::EmptyDictionary)) {
            // Handed over as the session read it.
            held->deliver(kind, result.responseObject, true);
            return;
        }
        // No response: 0; another status: that status; a 200 without a JSON object: 103.
        const int code = reply.status() == 200 ? kFailedToReadCode : reply.status();
        qCInfo(lcServices, "Reading statistics %s failed: %d", qUtf8Printable(path), code);
        held->deliver(kind, code, false);
    });
}

QThreadPool &AnalyticsServices::analyticsDataRequestQueue()
{
    if (!m_analyticsDataRequestQueue) {
        m_analyticsDataRequestQueue = std::make_unique<QThreadPool>();
        m_analyticsDataRequestQueue->setObjectName(QStringLiteral("com.Rivette.AnalyticsQueue"));
        m_analyticsDataRequestQueue->setMaxThreadCount(2);
    }
    return *m_analyticsDataRequestQueue;
}

// Replies to HTTP requests already sent still reach the delegate.
void AnalyticsServices::cancelAllAnalyticsOperations()
{
    analyticsDataRequestQueue().clear();
}

// Leaves the ages untouched, so a running request can still deliver after this call.
void AnalyticsServices::deliverBookReadData(const QVariant &reply, bool isSuccess)
{
    m_replies->deliver(Kind::BookRead, reply, isSuccess);
}

void AnalyticsServices::deliverAnnotationData(const QVariant &reply, bool isSuccess)
{
    m_replies->deliver(Kind::Annotation, reply, isSuccess);
}
