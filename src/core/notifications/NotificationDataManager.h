#pragma once

#include "core/productdb/NotificationVO.h"

#include <QList>
#include <QObject>

// Announces, on the main queue, that the in-memory list was replaced (a
// fetch, mark-all, sign-out): an open popover resets its model.
class NotificationListNotifier : public QObject
{
    Q_OBJECT
public:
    static NotificationListNotifier *instance();
Q_SIGNALS:
    void listReplaced();
};

// The in-memory notification list (SessionState::arrNotificationObjects) and
// its marking. The list is replaced whole, never changed element by element,
// so a reader never sees half of it; a record's read flag is the one field
// that changes afterwards (main queue). Counters change on the main queue only.
class NotificationDataManager
{
public:
    // The list, in order (a copy of the list; the records are shared).
    static QList<NotificationRecord> notificationList();
    // Database queue: appends every stored notification, in table order.
    static void addNotificationObjectsToListFromDatabase();
    // Appends the records (database queue).
    static void addNotificationObjectsToList(const QList<NotificationRecord> &records);
    // Replaces the list at once; one record per id (the first of an id stays).
    static void setNotificationList(const QList<NotificationRecord> &records);
    // Empties the list (the table is not touched).
    static void deleteAllNotifications();

    // Main queue. Read on an unread record: the unread counter lowered, the
    // server asked, the flag "1", the row updated on the database queue.
    // Unread on a read record: the server asked, "0", the row updated. Any
    // other pair does nothing. The local mark never waits for the server.
    static void markNotification(const NotificationRecord &record, bool read);
    // The record at that list index; an index outside the list (-1 included) does nothing.
    static void markNotificationAtIndex(int index, bool read);
    // Queues on the database queue: the mark-all request, every row read, the
    // list reloaded from the table; then, on the main queue, the counter 0 and
    // the list announced. The status is not consulted.
    static void markAllNotificationAs(bool read);
    // Main queue: the unread counter one lower, never below 0.
    static void updateUnreadNotificationCount();
    // The unread counter's integer value (number or decimal text; missing 0).
    static qint64 unreadNotificationCount();
};
