// Stand-in until the notifications: the list can be emptied; the database
// holds no notifications yet.
#include "core/notifications/NotificationDataManager.h"

#include "core/state/SessionState.h"

QVariantList NotificationDataManager::notificationList()
{
    return SessionState::shared().arrNotificationObjects().get();
}

void NotificationDataManager::deleteAllNotifications()
{
    SessionState::shared().arrNotificationObjects().set({});
}

void NotificationDataManager::addNotificationObjectsToListFromDatabase() {}
