/*
 * Fetches the notification list and the unread counts from the server and reports read marks to
 * it. Each request joins a service address from WebServices with encoded values, and its reply is
 * handled in a callback. List and count replies are applied only while the session that asked
 * still lasts. The list becomes records that replace the table and the in-memory list in one
 * database-queue block, the counts go into SessionState, and replies to marks are only logged. A
 * list fetch can also leave its outcome in the app settings.
 */
#include "core/notifications/NotificationServices.h"

#include "core/notifications/NotificationDataManager.h"
#include "core/notifications/NotificationsLog.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/services/ServiceReply.h"
#include "core/services/ServiceResponseCode.h"
#include "core/services/TenantSettingsManager.h"
#include "core/services/TokenServices.h"
#include "core/services/UserLogin.h"
#include "core/services/UtilityNetwork.h"
#include "core/services/WebServices.h"
#include "core/state/Queues.h"
#include "core/state/SessionGeneration.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsStore.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/NumberText.h"
#include "core/util/Validity.h"
#include "core/util/ValueText.h"
#include "platform/MainQueue.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

#include <cmath>

namespace {

constexpr int kTimeoutMs = 30000;
// The list asks for one page of 15; no real account's reply comes near these.
constexpr qint64 kListBodyLimit = 4LL * 1024 * 1024;
// The ceiling for a request that names no page length or a larger one.
constexpr qsizetype kMaxKeptNotifications = 500;
const char kOfflineLog[] = "Please check that your device has access to a live internet connection.";

QString queryValue(const QString &value)
{
    // Encodes everything but letters, digits and "-._~", so a user name such as "a&b" goes out as
    // "a%26b" and cannot begin a new query item.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString storedUserName()
{
    // The settings key is itself a looked-up text, so reading and writing the name must go through
    // the same lookup.
    return SettingsStore::shared().dicAppSettings().string(CustomLocalizedString("ID_USERDETAIL_USER_NAME"));
}

// Who asked, and in which session.
struct Asker
{
    QString userName;
    // Taken when the Asker is built, which is as the request is sent; built inside the callback it
    // would match whatever session is current then.
    quint64 session = SessionGeneration::current();
};

// A reply belongs to the sign-in that asked: applied only while that session
// lasts, so a sign-out and a new sign-in (even of the same user) drop it.
bool stillSignedIn(const Asker &asker)
{
    // The empty name is refused separately: after a sign-out the stored name may be empty too, and
    // two empty names would otherwise count as the same user.
    return SessionGeneration::isCurrent(asker.session) && !asker.userName.isEmpty() &&
           storedUserName() == asker.userName;
}

bool notificationsOnForUser()
{
    // Each kind of user has a switch of its own, and a user who is neither student nor teacher
    // gets no notifications whatever the switches say.
    return (TenantSettingsManager::isFeatureAvailable(FeatureIds::kNotificationsVisibilty) &&
            Utility::isUserTypeStudent()) ||
           (TenantSettingsManager::isFeatureAvailable(FeatureIds::kTeacherNotificationsVisibilty) &&
            Utility::isUserTypeTeacher());
}

HttpRequest makeRequest(const QString &address, const QByteArray &method = "GET")
{
    HttpRequest request;
    request.method = method;
    // StrictMode makes an address with a forbidden character invalid instead of repairing it, so
    // callers must encode the values before they join them.
    request.url = QUrl::fromEncoded(address.toUtf8(), QUrl::StrictMode);
    request.timeoutMs = kTimeoutMs;
    return request;
}

// The body is read whatever the status: a transfer error alone means no reply.
ServiceReply readReply(const URLSessionTaskResult &result)
{
    ServiceResponseInformation info;
    // A reply with an error status still goes in with its body, so the code inside it reaches the
    // caller. Without a response only the error is passed on, with an empty message when the
    // transfer gave none.
    if (result.hasResponse) {
        info.response = URLResponse{result.statusCode, result.headers};
        info.data = result.data;
    } else {
        info.error = URLError{result.error ? result.error->message : QString(), false};
    }
    return ServiceReply::read(info, QStringLiteral("object"));
}

void logFailure(const char *what, const HttpRequest &request, const URLSessionTaskResult &result)
{
    // Only the path is logged, since the query carries the user name and the token. The transfer's
    // message is added only when no data came with it.
    qCWarning(lcNotifications, "%s Error: path %s, status %d, transfer error %d %s", what,
              qUtf8Printable(request.url.path()), result.statusCode, result.error ? result.error->code : 0,
              qUtf8Printable(result.error && result.data.isEmpty() ? result.error->message : QString()));
}

void send(const HttpRequest &request, URLSessionManager::Completion completion)
{
    WebServices::singletonInstance()->URLSessionManager()->dataTask(request, std::move(completion));
}

// Main queue only, like every settings change.
void recordOutcome(bool success, bool evenWhileSyncing = false)
{
    // A failure during a synchronisation is not recorded unless the caller insists; a success is
    // recorded at any time.
    if (!success && !evenWhileSyncing && SessionState::shared().isSynchingInProgress())
        return;
    SettingsStore &settings = SettingsStore::shared();
    settings.dicAppSettings().setValue(QLatin1String(NotificationServices::kResponseKey),
                                       success ? QStringLiteral("Notification Success")
                                               : QStringLiteral("Notification Error"));
    settings.saveAppSettings();
}

qint64 integerOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double number = value.toDouble();
        // Bounded before the cast, because casting a double outside the range of qint64 is
        // undefined. 3.9 becomes 3 and -3.9 becomes -3, while infinity and NaN become 0.
        return std::isfinite(number) ? qint64(std::trunc(qBound(-9.0e18, number, 9.0e18))) : 0;
    }
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    return leadingInteger(ValueText::textForm(value));
}

void setField(NotificationVO &record, void (NotificationVO::*setter)(const QString &), const QVariantMap &source,
              const char *key)
{
    // A missing key and a JSON null alike read as "(null)": no string of the server's.
    (record.*setter)(ValueText::textForm(source.value(QLatin1String(key))));
}

// The page length the request asked for, never more than the fixed ceiling:
// a server that sends more is not stored or held whole.
qsizetype keptNotificationCount(const HttpRequest &request)
{
    // The length is read back from the request's own query, so it cannot drift from what was
    // asked. pageLength=15 keeps 15 and 2000 keeps 500; a missing or unreadable value converts to
    // 0 and also keeps 500.
    const qint64 asked = QUrlQuery(request.url).queryItemValue(QStringLiteral("pageLength")).toLongLong();
    return asked > 0 ? qsizetype(qMin<qint64>(asked, kMaxKeptNotifications)) : kMaxKeptNotifications;
}

void handleListReply(const HttpRequest &request, const URLSessionTaskResult &result, const Asker &asker)
{
    // Tested before anything is read or recorded, so a late failure of an earlier session does not
    // mark the present one as failed either.
    if (!stillSignedIn(asker)) {
        qCInfo(lcNotifications, "notification list: reply for a user no longer signed in dropped");
        return;
    }
    const ServiceReply reply = readReply(result);
    if (!reply.hasBody() || !result.hasResponse) {
        logFailure("RequestToGetNotificationMessage", request, result);
        recordOutcome(false);
        return;
    }
    if (reply.body() != ServiceReply::Body::Dictionary) {
        qCWarning(lcNotifications,
                  "RequestToGetNotificationMessage: the reply is not a JSON object (path %s, status %d)",
                  qUtf8Printable(request.url.path()), result.statusCode);
        // Unlike the other failures here, a body that is no JSON object is recorded even during a
        // synchronisation.
        recordOutcome(false, true);
        return;
    }
    if (reply.object().isEmpty()) {
        qCWarning(lcNotifications, "RequestToGetNotificationMessage Error: no \"object\" (path %s, status %d)",
                  qUtf8Printable(request.url.path()), result.statusCode);
        recordOutcome(false);
        return;
    }
    // A reply without a code gets the "none" code and, being neither of the two handled below,
    // ends as a failure.
    const int code = reply.hasCode() ? reply.code() : ServiceResponseCodeNone;
    // This code empties the table and then the list, and records neither success nor failure.
    if (code == 2019) {
        Queues::shared().databaseQueue().async([asker] {
            // Asked again because the block may wait in the queue behind other work, and the user
            // can sign out meanwhile; without it the next user's rows could be deleted.
            if (!stillSignedIn(asker))
                return;
            DatabaseConnect::deleteDataFromNotificationTable();
            NotificationDataManager::deleteAllNotifications();
        });
        return;
    }
    if (code != 200) {
        qCWarning(lcNotifications, "RequestToGetNotificationMessage: code %d (path %s, status %d)", code,
                  qUtf8Printable(request.url.path()), result.statusCode);
        recordOutcome(false);
        return;
    }
    // The code alone makes the fetch a success. If "notifications" is missing or of another type,
    // records stays empty and that empty list is what replaces the old one.
    recordOutcome(true);
    const QVariant notifications = reply.object().toVariantMap().value(QStringLiteral("notifications"));
    QList<NotificationRecord> records;
    if (notifications.typeId() == QMetaType::QVariantList) {
        const QVariantList elements = notifications.toList();
        const qsizetype kept = keptNotificationCount(request);
        qsizetype index = 0;
        // The limit counts records made, not elements read, so elements that are no objects use up
        // no place. With 20 elements, 2 of them unusable among the first 17, and 15 asked for, the
        // loop stops at index 17 and 3 are reported as left out.
        for (; index < elements.size() && records.size() < kept; ++index) {
            // An element that is no object is left out whole.
            if (elements.at(index).typeId() == QMetaType::QVariantMap)
                records.append(NotificationServices::recordFromNotification(elements.at(index).toMap()));
        }
        if (index < elements.size())
            qCWarning(lcNotifications, "notification list: %lld entries past the %lld asked for left out",
                      qlonglong(elements.size() - index), qlonglong(kept));
    } else if (notifications.typeId() == QMetaType::QVariantMap && !notifications.toMap().isEmpty()) {
        // A single object in place of an array is taken as a list of one.
        records.append(NotificationServices::recordFromNotification(notifications.toMap()));
    }
    // One block: the table written in one transaction and the list set once.
    Queues::shared().databaseQueue().async([records, asker] {
        // The second test of the session covers the time this block spent waiting in the database
        // queue.
        if (!stillSignedIn(asker))
            return;
        DatabaseConnect::replaceNotificationTable(records);
        NotificationDataManager::setNotificationList(records);
    });
}

// The reply changes nothing on the device: the mark has already been made there, and a refusal by
// the server does not undo it.
void logMarkReply(const HttpRequest &request, const URLSessionTaskResult &result)
{
    const ServiceReply reply = readReply(result);
    if (!reply.hasBody() || !result.hasResponse) {
        logFailure("RequestToMarkNotificationReadUnread", request, result);
        return;
    }
    // A reply without its "object" is passed over silently, as are the codes the switch does not
    // name.
    if (reply.object().isEmpty())
        return;
    switch (reply.code()) {
    case 200:
        qCInfo(lcNotifications, "Notification read service succeed.");
        break;
    case 405:
        qCWarning(lcNotifications, "Invalid Input provided.");
        break;
    case 2020:
        qCWarning(lcNotifications, "User not found.");
        break;
    default:
        break;
    }
}

} // namespace

// --- list ------------------------------------------------------------------------------------

QString NotificationServices::prepareServiceParamToGetNotification(const QString &userName, qint64 start,
                                                                   qint64 pageLength)
{
    // The arg calls apply to the last piece alone. Run over the joined text, they could take the
    // percent signs of the encoded user name and token for place markers.
    return QStringLiteral("?userName=") + queryValue(userName) + QStringLiteral("&token=") +
           queryValue(TokenServices::savedToken()) +
           QStringLiteral("&start=%1&pageLength=%2&version=2.0").arg(start).arg(pageLength);
}

void NotificationServices::getAllNotifications(const QString &userName)
{
    // With notifications off, nothing is sent and no outcome is recorded.
    if (!notificationsOnForUser())
        return;
    // Asks for the first page of 15; handleListReply later finds the same 15 in this request's
    // query.
    const HttpRequest request = makeRequest(WebServices::singletonInstance()->strNotificationService().get() +
                                            prepareServiceParamToGetNotification(userName, 1, 15));
    sendURLRequestToGetNotificationMessages(request, userName);
}

void NotificationServices::sendURLRequestToGetNotificationMessages(const HttpRequest &asked, const QString &userName)
{
    // A larger reply ends as a transfer error ("reply too large"), never parsed.
    HttpRequest request = asked;
    request.maxBodyBytes = kListBodyLimit;
    if (!Utility::checkInternetConnectivity()) {
        qCWarning(lcNotifications, kOfflineLog);
        // Settings are changed on the main queue only, and this method may be called from another
        // one, so the outcome is posted there.
        MainQueue::async([] { recordOutcome(false); });
        // Being offline also ends a login in progress, which would otherwise wait for a reply that
        // never comes.
        UserLogin::abortLoginProcessWithErrorCode(ServiceResponseCodeOffline);
        return;
    }
    // The request is copied into the callback, which needs its path for the log and its query for
    // the page length. The Asker is built here, so it holds the session of the sending and not of
    // the reply.
    send(request, [request, asker = Asker{userName}](const URLSessionTaskResult &result) {
        handleListReply(request, result, asker);
    });
}

QString NotificationServices::relabelledTitle(const QString &title)
{
    QString text = title;
    // The whole title must equal the label; one that merely contains the word keeps its text. The
    // result of this test goes on into the next one.
    if (text == CustomLocalizedString("ID_LABEL_ASSIGNMENTS_TEXT"))
        text = CustomLocalizedString("ID_LABEL_HOMEWORK_TEXT");
    if (text == CustomLocalizedString("ID_LABEL_PRODUCT_TEXT"))
        text = CustomLocalizedString("ID_LABEL_CONTENT_TEXT");
    return text;
}

// Builds one record from one entry of the reply. The ids, flags and dates are all kept as text, as
// the server sent them, and none is checked here.
NotificationRecord NotificationServices::recordFromNotification(const QVariantMap &notification)
{
    auto record = std::make_shared<NotificationVO>();
    NotificationVO &r = *record;
    setField(r, &NotificationVO::setStrNotificationId, notification, "notificationId");
    setField(r, &NotificationVO::setStrNotificationType, notification, "notificationType");
    setField(r, &NotificationVO::setStrNotificationTitle, notification, "title");
    // Relabelled as soon as it is set, so the table and the list both store the title in the words
    // the app shows.
    r.setStrNotificationTitle(relabelledTitle(r.strNotificationTitle()));
    setField(r, &NotificationVO::setStrNotificationDescription, notification, "description");
    setField(r, &NotificationVO::setStrNotificationMessage, notification, "message");
    setField(r, &NotificationVO::setStrNotificationCreatedOn, notification, "createdOn");
    setField(r, &NotificationVO::setStrNotificationIsRead, notification, "isread");
    setField(r, &NotificationVO::setStrCreatorUserName, notification, "creatorUserName");
    setField(r, &NotificationVO::setStrNotificationGroup, notification, "notificationGroup");
    setField(r, &NotificationVO::setStrNotificationCategory, notification, "notificationCategory");

    const QVariant detailValue = notification.value(QStringLiteral("entityDetail"));
    const QVariantMap detail = detailValue.typeId() == QMetaType::QVariantMap ? detailValue.toMap() : QVariantMap();
    // When the object is missing, empty or of another type, these fields keep the values a new
    // NotificationVO starts with. Inside an object that is present, a missing key is set to
    // "(null)" instead.
    if (!detail.isEmpty()) {
        setField(r, &NotificationVO::setNotificationTypeID, detail, "id");
        setField(r, &NotificationVO::setNotificationTypeTitle, detail, "title");
        r.setNotificationTypeTitle(relabelledTitle(r.notificationTypeTitle()));
        setField(r, &NotificationVO::setNotificationTypeDescription, detail, "description");
        setField(r, &NotificationVO::setStrEntityID, detail, "entityId");
        setField(r, &NotificationVO::setStrEntityTitle, detail, "entityTitle");
        setField(r, &NotificationVO::setStrEntityDescription, detail, "entityDescription");
        setField(r, &NotificationVO::setStrEntityAuthor, detail, "entityAuthor");
        setField(r, &NotificationVO::setStrEntityType, detail, "entityType");
        setField(r, &NotificationVO::setStrEntityObjectID, detail, "object_id");
    }
    const QVariant actionValue = notification.value(QStringLiteral("entityAction"));
    const QVariantMap action = actionValue.typeId() == QMetaType::QVariantMap ? actionValue.toMap() : QVariantMap();
    // Treated like the entity detail: without a filled action object, name and address stay as the
    // new record has them.
    if (!action.isEmpty()) {
        setField(r, &NotificationVO::setStrActionName, action, "actionName");
        setField(r, &NotificationVO::setStrActionURL, action, "actionURL");
    }
    return record;
}

// --- counts ------------------------------------------------------------------------------------

QString NotificationServices::prepareServiceParamToGetAssessmentHomeworkCount()
{
    const QString token = TokenServices::savedToken();
    // Without a valid token the result is empty, so the address gets no "?token=" with nothing
    // behind it.
    if (!Validity::isStringValid(token))
        return QString();
    return QStringLiteral("?token=") + queryValue(token);
}

std::optional<QVariantMap> NotificationServices::countersFromReply(const QVariantMap &object)
{
    // Each pair names the key in the reply and the counter it fills in SessionState.
    static const std::pair<const char *, const char *> counts[] = {
        {"pendingAssessmentCount", "unAttemptedAssessmentCount"},
        {"pendingAssignmentCount", "unSeenAssignmentCount"},
        {"notificationcount", "unReadNotificationCount"}};
    bool any = false;
    QVariantMap counters;
    for (const auto &[replyKey, counterKey] : counts) {
        const QVariant value = object.value(QLatin1String(replyKey));
        any = any || value.isValid();
        // Bounded to what an int holds, so -3 becomes 0 and a huge number becomes INT_MAX. A count
        // that is missing beside others is written as 0: a reply with only "notificationcount" 4
        // gives 0, 0 and 4.
        counters.insert(QLatin1String(counterKey), int(qBound<qint64>(0, integerOf(value), qint64(INT_MAX))));
    }
    // An error envelope is not "0 unread".
    if (!any)
        return std::nullopt;
    // Passed on as it came, without bounds, and not enough by itself: a reply with this key alone
    // has already been refused above.
    if (object.contains(QStringLiteral("maxProductCount")))
        counters.insert(QStringLiteral("userAssignedProductCount"), object.value(QStringLiteral("maxProductCount")));
    return counters;
}

void NotificationServices::getAssessmentHomeworkCount()
{
    const HttpRequest request =
        makeRequest(WebServices::singletonInstance()->strHomeworkAssessmentCountService().get() +
                    prepareServiceParamToGetAssessmentHomeworkCount());
    // Offline ends a login in progress here too, but no outcome is recorded, since that setting
    // belongs to the list.
    if (!Utility::checkInternetConnectivity()) {
        UserLogin::abortLoginProcessWithErrorCode(ServiceResponseCodeOffline);
        qCWarning(lcNotifications, kOfflineLog);
        return;
    }
    // The user is read from the settings as the request goes out, then compared with the settings
    // again when the reply comes in.
    send(request, [request, asker = Asker{storedUserName()}](const URLSessionTaskResult &result) {
        if (!stillSignedIn(asker)) {
            qCInfo(lcNotifications, "notification counts: reply for a user no longer signed in dropped");
            return;
        }
        const ServiceReply reply = readReply(result);
        if (!reply.hasBody() || !result.hasResponse) {
            logFailure("RequestToGetAssessmentHomeworkCount", request, result);
            return;
        }
        if (reply.body() != ServiceReply::Body::Dictionary) {
            qCWarning(lcNotifications, "RequestToGetAssessmentHomeworkCount: the reply is not a JSON object");
            return;
        }
        // A reply with no counts leaves the old counters standing instead of setting them to 0.
        const std::optional<QVariantMap> counters = countersFromReply(reply.object().toVariantMap());
        if (!counters) {
            qCWarning(lcNotifications, "RequestToGetAssessmentHomeworkCount: no counts (path %s, status %d)",
                      qUtf8Printable(request.url.path()), result.statusCode);
            return;
        }
        // This replaces the unread counter that NotificationDataManager lowers with each mark, so
        // the server's figure takes over from the local one.
        SessionState::shared().updateCurrentUpdatesCountWithData(*counters);
    });
}

// --- marking ------------------------------------------------------------------------------------

QByteArray NotificationServices::prepareServiceParamToMarkNotificationsReadUnread(const QString &userName,
                                                                                  qint64 notificationId,
                                                                                  const QString &isRead)
{
    // The id and the flag travel as texts, not as a number and a boolean. For user "ann" and id 42
    // the body is {"object":{"isRead":"true","notificationId":"42","userName":"ann"}}.
    const QJsonObject object{{QStringLiteral("userName"), userName},
                             {QStringLiteral("notificationId"), QString::number(notificationId)},
                             {QStringLiteral("isRead"), isRead}};
    return QJsonDocument(QJsonObject{{QStringLiteral("object"), object}}).toJson(QJsonDocument::Compact);
}

void NotificationServices::markNotificationServiceForNotificationID(const QString &notificationId, bool status)
{
    // With notifications off the server is not told, but the caller still changes the record and
    // its row.
    if (!notificationsOnForUser())
        return;
    HttpRequest request = makeRequest(WebServices::singletonInstance()->strMarkReadUnreadNotificationService().get() +
                                          QStringLiteral("?token=") + queryValue(TokenServices::savedToken()),
                                      "POST");
    request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    // The record keeps its id as text, so it is turned into a number here, and the flag is spelled
    // "true" or "false" where the table uses "1" and "0".
    request.body = prepareServiceParamToMarkNotificationsReadUnread(
        storedUserName(), leadingInteger(notificationId), status ? QStringLiteral("true") : QStringLiteral("false"));
    if (!Utility::checkInternetConnectivity()) {
        qCWarning(lcNotifications, kOfflineLog);
        // An offline mark is not kept for later: the device shows it, and the server does not hear
        // of it from here.
        return;
    }
    send(request, [request](const URLSessionTaskResult &result) { logMarkReply(request, result); });
}

void NotificationServices::sendURLRequestToMarkAllNotificationsReadUnreadAcrossAllPlatforms()
{
    // The feature switches are not asked here, unlike for a single mark. Offline, only this
    // request is left out; markAllNotificationAs goes on to update the table.
    if (!Utility::checkInternetConnectivity()) {
        qCWarning(lcNotifications, kOfflineLog);
        return;
    }
    // The user is named in the address, encoded like the other query values, and the POST goes out
    // without a body.
    HttpRequest request = makeRequest(WebServices::singletonInstance()->strMarkAllAsReadNotificationService().get() +
                                          QStringLiteral("?userName=") + queryValue(storedUserName()),
                                      "POST");
    request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    // Returns once the request is handed over, so the database queue that calls this is not held
    // until the server answers.
    send(request, [request](const URLSessionTaskResult &result) { logMarkReply(request, result); });
}
