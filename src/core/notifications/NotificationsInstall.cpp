/*
 * Fills three entries of the session's dependency table with lambdas that forward to static
 * functions, so nothing is captured and no notification object has to outlive the session.
 */
#include "core/notifications/NotificationsInstall.h"

#include "core/notifications/NotificationDataManager.h"
#include "core/notifications/NotificationServices.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/services/SessionDependencies.h"

// Assigning replaces whatever an entry held, so a second call changes nothing.
void installNotifications(SessionDependencies &session)
{
    // Sign-out: nothing of the last user stays, in the table or the list.
    session.deleteDataFromNotificationTable = [] {
        DatabaseConnect::deleteDataFromNotificationTable();
        NotificationDataManager::deleteAllNotifications();
    };
    session.getAssessmentHomeworkCount = [] { NotificationServices::getAssessmentHomeworkCount(); };
    session.getAllNotifications = [](const QString &userName) { NotificationServices::getAllNotifications(userName); };
}
