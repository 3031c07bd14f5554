/*
 * Exchanges the reader's annotations with the server. A push posts the unsynced rows, one request
 * per product, and collects the confirmations; a pull fetches one book's annotations and replaces
 * the stored ones. pullReaderData pushes first when rows are waiting and then pulls, while
 * pushReaderData only pushes. Database work runs on the reader database queue, whose order puts
 * confirmations before a later delete and insert; loaders are started on the main queue. The
 * result travels as a completion handed from step to step, so each path that ends an exchange has
 * to call it.
 */
#include "core/reader/ReaderSync.h"

#include "core/reader/ReaderSyncLog.h"
#include "core/readerdb/DatabaseReaderConnect.h"
#include "core/services/ReaderWebServices.h"
#include "core/services/ServiceAddress.h"
#include "core/services/ServiceReply.h"
#include "core/services/TenantSettingsManager.h"
#include "core/services/TokenServices.h"
#include "core/services/UtilityNetwork.h"
#include "core/services/WebServices.h"
#include "core/state/LaunchContext.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/ui/ReaderScreen.h"
#include "core/ui/UiServices.h"
#include "core/ui/UtilityLoaders.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/ValueText.h"
#include "platform/MainQueue.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <atomic>
#include <utility>

namespace {

// As many readers of replies as the bookshelf's session: the push sends one
// request per product at once.
constexpr int kSessionEventWorkers = 10;

// The name as stored, not checked here: push and pull test it with ValueText::isValidText before
// they send anything.
QString userName()
{
    return SettingsStore::shared().dicAppSettings().string(QString::fromLatin1(SettingsKeys::kUserName));
}

// "Signed in" here means a user name is stored, whatever it holds.
bool hasStoredUserName()
{
    return SettingsStore::shared().dicAppSettings().contains(QString::fromLatin1(SettingsKeys::kUserName));
}

// Main queue only.
QObject *mainContentView()
{
    ScreenPlatform *screens = UiServices::screens();
    return screens ? screens->mainContentView() : nullptr;
}

// Each value percent-encoded on its own: a space, "&" or "=" in it arrives whole.
QUrl withQuery(const QString &address, std::initializer_list<std::pair<const char *, QString>> items)
{
    // The values "a b" and "x&y" for content_id and userName give content_id=a%20b&userName=x%26y.
    // The keys go in unencoded, so they must be plain ASCII names.
    QByteArray query;
    for (const auto &[key, value] : items) {
        if (!query.isEmpty())
            query += '&';
        query += QByteArray(key) + '=' + QUrl::toPercentEncoding(value);
    }
    QUrl url(address);
    // The text is already encoded and pure ASCII, so Latin-1 loses nothing and strict mode need
    // not repair it. setQuery replaces a query the address already had.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

// A list unchanged, one element as a list of one, anything else none.
QJsonArray asList(const QJsonValue &value)
{
    if (value.isArray())
        return value.toArray();
    if (value.isObject())
        return QJsonArray{value};
    return {};
}

// The comparison is exact and minds letter case: "null" matches, but "NULL" and an empty text
// match none of the lists used below.
bool isOneOf(const QString &text, std::initializer_list<const char *> values)
{
    for (const char *value : values)
        if (text == QLatin1String(value))
            return true;
    return false;
}

// The state shared by the replies of one push. Each reply's callback holds it through a
// shared_ptr, so it lives until the last of them is gone. Replies may be handled on several
// workers at once, hence the atomics and the mutex around accepted; the plain fields are set
// before the first request starts, and only the last reply uses completion.
struct PushCall
{
    std::atomic<int> remaining{0};
    // True once one product's reply was JSON, even if it confirmed no row; without it no pull
    // follows the push.
    std::atomic<bool> anyJson{false};
    bool pullAfter = false;
    QString pullProductId;
    ReaderSync::Completion completion;
    std::mutex acceptedMutex;
    QList<DataObjectReaderVO> accepted;
};

// Called once for each product's reply. fetch_sub returns the value before the subtraction: with
// three products the calls see 3, 2 and 1, and only the one that sees 1 goes on to store the
// confirmations and finish the push.
void endExchange(const std::shared_ptr<PushCall> &call)
{
    if (call->remaining.fetch_sub(1) != 1)
        return;
    // Every product's confirmations in one commit: the products' rows share
    // the table's pages, and a commit per product wrote most pages again each
    // time. Queued before the pull, which then finds them confirmed.
    QList<DataObjectReaderVO> accepted;
    {
        std::lock_guard lock(call->acceptedMutex);
        accepted.swap(call->accepted);
    }
    if (!accepted.isEmpty())
        Queues::shared().readerDatabaseQueue().async(
            [accepted] { DatabaseReaderConnect::updateDataToProductInformationTable(accepted); });
    // The false below means that nothing was pulled, not that the push failed: a push without a
    // pull ends with it too.
    if (call->pullAfter && call->anyJson.load())
        ReaderSync::shared().pull(call->pullProductId, std::move(call->completion));
    else
        call->completion(false);
}

} // namespace

ReaderSync &ReaderSync::shared()
{
    // Made at the first call; the language guarantees a single construction even when several
    // threads come here first.
    static ReaderSync instance;
    return instance;
}

std::shared_ptr<URLSessionManager> ReaderSync::session()
{
    // The manager is made on first use, and again after a releaseSession. Callers get their own
    // shared_ptr, so a release in the meantime does not destroy a manager they are still using.
    std::lock_guard lock(m_sessionMutex);
    if (!m_session)
        m_session = std::make_shared<URLSessionManager>(kSessionEventWorkers);
    return m_session;
}

void ReaderSync::releaseSession()
{
    // Declared outside the locked block on purpose: if this is the last reference, the manager is
    // destroyed after m_sessionMutex is released, so nobody waits for the lock during its
    // destruction.
    std::shared_ptr<URLSessionManager> session;
    {
        std::lock_guard lock(m_sessionMutex);
        session.swap(m_session);
    }
}

// There are three outcomes. Without a connection or a stored user, open runs at once on the
// calling thread; while a launch is in progress the request is dropped and open is not called;
// otherwise open runs on the main queue when the exchange has ended, whether or not anything was
// pulled.
void ReaderSync::pullReaderData(const QString &productId, std::function<void()> open)
{
    LaunchContext &launch = LaunchContext::shared();
    if (!Utility::checkInternetConnectivity() || !hasStoredUserName()) {
        open();
        return;
    }
    if (launch.isProductLaunchInProgress()) {
        qCInfo(lcReaderSync) << "book launch already running: request dropped";
        return;
    }
    // Further calls are dropped from here on. The end of the pull, good or bad, does not clear the
    // flag here.
    launch.setIsProductLaunchInProgress(true);
    qCInfo(lcReaderSync) << "reader data pull started";
    // The reader's page gets ready while the reader data are pulled.
    MainQueue::async([] { ReaderScreen::prepare(); });
    Queues &queues = Queues::shared();
    queues.readerDatabaseQueue().async([this, productId, open = std::move(open)] {
        // The query takes no product id, so waiting rows of other books are pushed too before this
        // book is pulled.
        const UnsyncedAnnotationData rows = DatabaseReaderConnect::getUnsyncedDataFromProductInformationTable();
        Queues &queues = Queues::shared();
        if (!rows.isEmpty()) {
            SessionState::shared().setIsSyncOnly(false);
            MainQueue::async([this, rows, productId, open] {
                // The push is queued from inside this main queue task, so the loader is started
                // before the exchange begins, and so before open can run.
                Utility::startHSLoaderInView(mainContentView());
                Queues::shared().operationsQueue().async([this, rows, productId, open] {
                    // The book is pulled once, after every push has ended.
                    push(rows, true, productId, [open](bool) {
                        qCInfo(lcReaderSync) << "reader data pull ended";
                        MainQueue::async(open);
                    });
                });
            });
        } else {
            MainQueue::async([this, productId, open] {
                Utility::startHSLoaderInView(mainContentView(), CustomLocalizedString(""), QString());
                pull(productId, [open](bool) {
                    qCInfo(lcReaderSync) << "reader data pull ended";
                    MainQueue::async(open);
                });
            });
        }
        // Queued whether or not rows were waiting. Neither the pull nor open waits for the
        // refresh's reply.
        queues.operationsQueue().async([this, productId] {
            const QString corvel = QStringLiteral("CorvelVisibility");
            if (TenantSettingsManager::isFeatureAvailable(corvel) &&
                TenantSettingsManager::areConfigurationsAvailableForFeature(corvel))
                refreshCorvelDatabase(productId);
        });
    });
}

// The thread on which done runs depends on the outcome: the caller's when nothing can be sent, the
// reader database queue when no rows are waiting, and otherwise wherever the push ends. A done
// that touches the screen has to change to the main queue itself.
void ReaderSync::pushReaderData(std::function<void()> done)
{
    // Calling an empty std::function throws, so a missing done becomes one that does nothing.
    if (!done)
        done = [] {};
    if (!Utility::checkInternetConnectivity() || !hasStoredUserName()) {
        done();
        return;
    }
    Queues::shared().readerDatabaseQueue().async([this, done] {
        const UnsyncedAnnotationData rows = DatabaseReaderConnect::getUnsyncedDataFromProductInformationTable();
        if (rows.isEmpty()) {
            done();
            return;
        }
        // pullReaderData sets this to false before its push; here no pull follows.
        SessionState::shared().setIsSyncOnly(true);
        // The caller takes the loader down.
        MainQueue::async([] { Utility::startHSLoaderInView(mainContentView()); });
        Queues::shared().operationsQueue().async(
            [this, rows, done] { push(rows, false, QString(), [done](bool) { done(); }); });
    });
}

// Starts one POST per product without waiting for one reply before sending the next. The
// completion is called once: at once with false when there is no usable user name or no data,
// otherwise through endExchange at the last reply.
void ReaderSync::push(const UnsyncedAnnotationData &data, bool pullAfter, const QString &pullProductId,
                      Completion completion)
{
    const QString user = userName();
    // The callers only asked whether a name is stored; here its value must be usable too. Empty
    // data must also end here: without a request no reply would bring remaining down, and the
    // completion would never run.
    if (!ValueText::isValidText(user) || data.isEmpty()) {
        if (!data.isEmpty())
            qCInfo(lcReaderSync) << "annotation push: no user name, nothing sent";
        completion(false);
        return;
    }
    // Taken once for the whole loop, so that all products go through the same manager even if
    // releaseSession runs meanwhile.
    const std::shared_ptr<URLSessionManager> http = session();
    auto call = std::make_shared<PushCall>();
    // Set to the full count before the first request starts. Counting up inside the loop could let
    // an early reply reach zero while other products are still to be sent, and finish the push too
    // soon.
    call->remaining.store(int(data.size()));
    call->pullAfter = pullAfter;
    call->pullProductId = pullProductId;
    call->completion = std::move(completion);
    const QString tenant = WebServices::singletonInstance()->strTenantID().get();
    const QString address = ReaderWebServices::sharedInstance()->strReaderSyncService();
    for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
        const QString productId = it.key();
        // Transaction id to stored text, so that a confirmation can be paired with exactly what
        // was posted. A row without a valid id is still part of the body but cannot be confirmed;
        // of two rows with the same id the later text stays.
        QMap<QString, QString> sent;
        for (const QString &text : it.value()) {
            // Our own stored row, not a reply.
            const QJsonObject row = QJsonDocument::fromJson(text.toUtf8()).object();
            const QString id = ValueText::textForm(row.value(QStringLiteral("transactionId")).toVariant());
            if (ValueText::isValidText(id))
                sent.insert(id, text);
        }
        HttpRequest request;
        request.method = "POST";
        request.url = withQuery(address, {{"content_id", productId}, {"userName", user}, {"tenant", tenant}});
        request.headers.append({QByteArrayLiteral("content-type"), QByteArrayLiteral("application/json")});
        // The rows are JSON texts already, so joining them makes the array without parsing:
        // {"a":1} and {"b":2} become [{"a":1},{"b":2}].
        request.body = QByteArray("[") + it.value().join(QLatin1Char(',')).toUtf8() + QByteArray("]");
        request.timeoutMs = 30000;
        http->dataTask(request, [call, productId, sent](const URLSessionTaskResult &result) {
            // The body counts whatever the HTTP status.
            const ServiceReply reply = ServiceReply::readBody(result, QStringLiteral("object"));
            if (!reply.isJson()) {
                qCInfo(lcReaderSync) << "annotation push of product" << productId
                                     << "ended without a JSON reply, status" << result.statusCode;
            } else {
                call->anyJson.store(true);
                const QList<DataObjectReaderVO> accepted = acceptedResults(reply.root(), sent);
                qCInfo(lcReaderSync) << "annotation push of product" << productId << "status" << result.statusCode
                                     << "rows sent" << sent.size() << "confirmed" << accepted.size();
                std::lock_guard lock(call->acceptedMutex);
                call->accepted.append(accepted);
            }
            // Needed on both paths, since a reply that skipped it would leave remaining above zero
            // and the completion uncalled. It stands after the else block because endExchange
            // locks acceptedMutex itself: std::mutex is not recursive, so the guard above must be
            // gone by then.
            endExchange(call);
        });
    }
}

// Picks the rows the server has confirmed. With rows 7 and 8 sent and results for 7 with code 200,
// 8 with code 500 and 9 with code 200, the list holds 7 alone: 8 counts as rejected, and 9 is only
// logged because it was not sent.
QList<DataObjectReaderVO> ReaderSync::acceptedResults(const QJsonObject &root, const QMap<QString, QString> &sentRows)
{
    QList<DataObjectReaderVO> accepted;
    int rejected = 0;
    for (const QJsonValue &item : asList(root.value(QStringLiteral("object")))) {
        // For an item that is no object this is an empty object, so the two reads below do no harm
        // before isObject is tested.
        const QJsonObject result = item.toObject();
        const QString code = ValueText::textForm(result.value(QStringLiteral("code")).toVariant());
        const QString id = ValueText::textForm(result.value(QStringLiteral("transactionId")).toVariant());
        if (!item.isObject() || code != QLatin1String("200")) {
            ++rejected;
            continue;
        }
        // Only a row of this push, and only with the text that was sent.
        const auto sent = sentRows.constFind(id);
        if (sent == sentRows.constEnd()) {
            qCInfo(lcReaderSync) << "annotation push: a confirmation names no row sent:" << id;
            continue;
        }
        DataObjectReaderVO record;
        record.transactionId = id;
        record.strJSON = sent.value();
        accepted.append(record);
    }
    if (rejected > 0)
        qCInfo(lcReaderSync) << "Sync Annotations Service gets an error." << rejected << "results not accepted";
    return accepted;
}

// The completion hears true only after storePulled has run its insert. Each failure on the way
// gives false and leaves the stored annotations as they were.
void ReaderSync::pull(const QString &productId, Completion completion)
{
    const QString user = userName();
    if (!ValueText::isValidText(user)) {
        completion(false);
        return;
    }
    HttpRequest request;
    request.url = withQuery(ReaderWebServices::sharedInstance()->strReaderGetService(),
                            {{"content_id", productId},
                             {"userName", user},
                             {"tenant", WebServices::singletonInstance()->strTenantID().get()}});
    // A larger reply ends as a transfer error ("reply too large"), never parsed.
    request.maxBodyBytes = kPullBodyLimit;
    session()->dataTask(request, [productId, completion = std::move(completion)](const URLSessionTaskResult &result) {
        const ServiceReply reply = ServiceReply::read(result, QStringLiteral("annotations"));
        if (reply.hasError() || reply.body() == ServiceReply::Body::Missing) {
            qCInfo(lcReaderSync) << "annotation pull failed, status" << result.statusCode
                                 << (result.error ? result.error->message : QString());
            completion(false);
            return;
        }
        // The lambda is not mutable, so its captured completion is const and is copied here, not
        // moved.
        shared().storePulled(productId, reply, completion);
    });
}

// Replaces the book's stored annotations with those of the reply. All checks of the reply as a
// whole come before the delete is queued, so a refused reply removes nothing.
void ReaderSync::storePulled(const QString &productId, const ServiceReply &reply, Completion completion)
{
    if (reply.body() == ServiceReply::Body::NotDictionary) {
        completion(false);
        return;
    }
    const bool holderIsDictionary = reply.root().value(QStringLiteral("annotations")).isObject();
    QJsonArray objects = asList(reply.object().value(QStringLiteral("object")));
    if (objects.size() > kMaxPulledAnnotations) {
        qCWarning(lcReaderSync) << "annotation pull:" << objects.size() - kMaxPulledAnnotations << "objects past"
                                << kMaxPulledAnnotations << "left out";
        // Cut from the end: the first kMaxPulledAnnotations objects in the reply's order stay.
        while (objects.size() > kMaxPulledAnnotations)
            objects.removeLast();
    }
    // An empty list ends here as well, so a reply with code 200 but no annotations leaves the
    // stored rows in place.
    if (!holderIsDictionary || !reply.hasCode() || reply.code() != 200 || objects.isEmpty()) {
        completion(false);
        qCInfo(lcReaderSync) << "Get Annotations Service gets an error."
                             << "code" << (reply.hasCode() ? reply.code() : 0) << "objects" << objects.size();
        return;
    }
    SerialQueue &queue = Queues::shared().readerDatabaseQueue();
    // Must be queued before the insert below: the serial queue runs the two in this order, and the
    // other way round the delete would take the new rows with it.
    queue.async([productId] {
        DataObjectReaderVO record;
        record.userName = SessionState::shared().strUserName();
        record.content_id = productId;
        DatabaseReaderConnect::deleteDataFromProductInformationTable(record);
    });
    const QList<DataObjectReaderVO> kept = keptAnnotations(objects.toVariantList());
    qCInfo(lcReaderSync) << "annotation pull: objects" << objects.size() << "kept" << kept.size();
    queue.async([kept, completion = std::move(completion)] {
        DatabaseReaderConnect::insertDataToProductInformationTable(kept);
        // Called on the database queue after the insert, so the rows are in place before a book is
        // opened on this result. True says that the insert was run, not how many rows it took.
        completion(true);
    });
}

// Filters the pulled objects one by one and fills in a missing action or date. A bad element is
// logged and left out without ending the pull, and the order of the others is kept.
QList<DataObjectReaderVO> ReaderSync::keptAnnotations(const QVariantList &objects)
{
    QList<DataObjectReaderVO> kept;
    for (const QVariant &item : objects) {
        // toVariantList turns each JSON object into a QVariantMap, so another type here was a
        // number, a text, a list, a truth value or null.
        if (item.typeId() != QMetaType::QVariantMap) {
            qCInfo(lcReaderSync) << "annotation pull: an element that is no object left out";
            continue;
        }
        DataObjectReaderVO record =
            DatabaseReaderConnect::convertAnnotationDicToDataObjectReaderVO(QJsonObject::fromVariantMap(item.toMap()));
        // Only logs; each branch that calls it must still leave the element out with its own
        // continue. Without a field name just the transaction id is written.
        const auto rejected = [&record](const char *field, const QString &value) {
            qCInfo(lcReaderSync).noquote() << QStringLiteral("Invalid transactionId:: %1").arg(record.transactionId);
            if (field)
                qCInfo(lcReaderSync).noquote() << QStringLiteral("Invalid %1:: %2").arg(QLatin1String(field), value);
        };
        if (isOneOf(record.transactionId, {"null", "0", "(null)"})) {
            rejected(nullptr, {});
            continue;
        }
        if (isOneOf(record.content_id, {"null", "0", "(null)"})) {
            rejected("content_id", record.content_id);
            continue;
        }
        // Unlike the other ids, an object_id of "0" is accepted.
        if (isOneOf(record.object_id, {"null", "(null)"})) {
            rejected("object_id", record.object_id);
            continue;
        }
        if (isOneOf(record.userName, {"null", "0", "(null)"})) {
            rejected("userName", record.userName);
            continue;
        }
        // A missing action does not cost the row: it is kept as an insert.
        if (isOneOf(record.action, {"null", "0", "(null)"}))
            record.action = QStringLiteral("insert");
        // One missing date is taken from the other: a creationDate of "null" with a modifyDate of
        // "5" gives "5" for both. When both are missing, both stay as they came.
        const bool noCreation = isOneOf(record.creationDate, {"null", "(null)"});
        const bool noModify = isOneOf(record.modifyDate, {"null", "(null)"});
        if (noCreation && !noModify)
            record.creationDate = record.modifyDate;
        else if (noModify && !noCreation)
            record.modifyDate = record.creationDate;
        // A text, not a bool, and set on each kept row whatever the reply held.
        record.isDirty = QStringLiteral("true");
        kept.append(record);
    }
    return kept;
}

// Collects the body of the refresh request. The user and tenant names go in only when their
// settings keys exist, and the token only when it is not empty, so an absent value is left out and
// not sent as an empty one.
QVariantMap ReaderSync::corvelRefreshFields(const QString &productId)
{
    WebServices *services = WebServices::singletonInstance();
    const SharedDictionary &settings = SettingsStore::shared().dicAppSettings();
    QVariantMap fields;
    fields.insert(QStringLiteral("productId"), productId);
    const QString userKey = QString::fromLatin1(SettingsKeys::kUserName);
    if (settings.contains(userKey))
        fields.insert(QStringLiteral("username"), settings.string(userKey));
    fields.insert(QStringLiteral("breadcrumb"), services->strCorvelPass().get());
    fields.insert(QStringLiteral("realm"), services->strCorvelRealm().get());
    QString domain = services->strServerURL().get();
    // Only the scheme is cut off; a port or a path in the server's address stays. The match minds
    // letter case.
    domain.remove(QStringLiteral("http://"));
    domain.remove(QStringLiteral("https://"));
    fields.insert(QStringLiteral("domain"), domain);
    // This settings key is itself looked up among the localized strings, unlike the user name's,
    // which is a constant. Changing that string would change which setting is read.
    const QString tenantKey = CustomLocalizedString("ID_USERDETAIL_TENANT_NAME");
    if (settings.contains(tenantKey))
        fields.insert(QStringLiteral("tenant"), settings.string(tenantKey));
    const QString token = TokenServices::savedToken();
    if (!token.isEmpty())
        fields.insert(QStringLiteral("token"), token);
    fields.insert(QStringLiteral("deviceType"), SessionState::shared().strDeviceType());
    return fields;
}

// Asks the Corvel server for a refresh and only logs how it ended: there is no retry and no
// completion. Incomplete settings or an address that may not receive secrets end it before
// anything is sent.
void ReaderSync::refreshCorvelDatabase(const QString &productId)
{
    WebServices *services = WebServices::singletonInstance();
    const QString domain = services->strCorvelDomain().get();
    if (domain.isEmpty() || services->strCorvelRealm().get().isEmpty() || services->strCorvelPass().get().isEmpty()) {
        qCInfo(lcReaderSync) << "Corvel refresh skipped: the Corvel settings are not complete";
        return;
    }
    // The path is appended to the setting as it stands, so the setting has to bring its own
    // scheme; without one the result would be a relative URL.
    const QUrl url(domain + QStringLiteral("/api/Domains/refresh"));
    // The fields carry the realm's password and the token.
    if (!ServiceAddress::maySendSecrets(url))
        return;
    session()->POST(url, corvelRefreshFields(productId), [](const URLSessionTaskResult &result) {
        qCInfo(lcReaderSync) << "Corvel refresh ended, status" << result.statusCode;
    });
}
