// Least stand-in until the notifications land: the list can be emptied; the
// database holds no notifications yet.
#include "core/notifications/NotificationDataManager.h"

#include "core/app/DodiziManager.h"

void NotificationDataManager::deleteAllNotifications()
{
    DodiziManager::singletonInstance()->arrNotificationObjects().set({});
}

void NotificationDataManager::addNotificationObjectsToListFromDatabase() {}
