#pragma once

#include <QVariantList>

// The in-memory notification list of the state object and its database copy.
class NotificationDataManager
{
public:
    // The in-memory list (SessionState::arrNotificationObjects), a copy.
    static QVariantList notificationList();
    // Empties SessionState::arrNotificationObjects (the database is not touched).
    static void deleteAllNotifications();
    // Appends every notification stored in the product database, in table order.
    static void addNotificationObjectsToListFromDatabase();
};
