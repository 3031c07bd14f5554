#pragma once

#include "core/productdb/NotificationVO.h"
#include "platform/HttpClient.h"
#include "platform/URLSessionManager.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

// The tenant server's notification services: the list, the pending counts,
// marking one or all read. Requests run on WebServices' URL session manager
// (completions on the main queue) and are not waited for; no caller is told
// the outcome. A reply is applied only while the user who asked is still
// signed in. The body is read whatever the HTTP status. Logs name the path,
// the status and the transfer error, never a query, a token or a body.
class NotificationServices
{
public:
    // --- list ---------------------------------------------------------------------------
    // "?userName=…&token=…&start=…&pageLength=…&version=2.0", each value
    // percent-encoded alone ("&" in a name and "+" in a token arrive whole).
    static QString prepareServiceParamToGetNotification(const QString &userName, qint64 start, qint64 pageLength);
    // Gate (student with "NotificationsVisibilty" or teacher with
    // "TeacherNotificationsVisibilty"), then the first page of 15.
    static void getAllNotifications(const QString &userName);
    static void sendURLRequestToGetNotificationMessages(const HttpRequest &request, const QString &userName);
    // A notification object of the reply as a record; titles relabelled.
    static NotificationRecord recordFromNotification(const QVariantMap &notification);
    // The title as shown: the assignments label becomes the homework label,
    // then the product label the content label.
    static QString relabelledTitle(const QString &title);

    // --- counts -------------------------------------------------------------------------
    // "?token=…" with a valid token, else empty.
    static QString prepareServiceParamToGetAssessmentHomeworkCount();
    static void getAssessmentHomeworkCount();
    // The counters of a reply's "object"; none when it holds none of the
    // three counts (an error envelope keeps the counters).
    static std::optional<QVariantMap> countersFromReply(const QVariantMap &object);

    // --- marking ------------------------------------------------------------------------
    // {"object": {"userName", "notificationId" (decimal, no leading zeros), "isRead"}}.
    static QByteArray prepareServiceParamToMarkNotificationsReadUnread(const QString &userName, qint64 notificationId,
                                                                       const QString &isRead);
    static void markNotificationServiceForNotificationID(const QString &notificationId, bool status);
    // No token, no switch or user type tested.
    static void sendURLRequestToMarkAllNotificationsReadUnreadAcrossAllPlatforms();

    // The outcome of the last fetch under "NOTIFICATION_RESPONSE".
    static constexpr char kResponseKey[] = "NOTIFICATION_RESPONSE";
};
