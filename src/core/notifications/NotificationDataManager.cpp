/*
 * Keeps the notification list held in SessionState, and the unread counter beside it, in step with
 * the stored table. Loading and replacing prepare the entries first, put them into the shared list
 * in one call and then announce it on the main queue. Marking one record changes the shared record
 * itself and queues its row's update, while marking all updates the table and rebuilds the list
 * from it. Both ask the server as well, but neither looks at its answer.
 */
#include "core/notifications/NotificationDataManager.h"

#include "core/notifications/NotificationServices.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/util/NumberText.h"
#include "platform/MainQueue.h"

#include <QSet>

namespace {

const QString kUnreadCounter = QStringLiteral("unReadNotificationCount");

// Copies the shared pointers, not the records, so a flag changed through one copy of the list is
// seen through the others.
QVariantList wrapped(const QList<NotificationRecord> &records)
{
    QVariantList list;
    list.reserve(records.size());
    for (const NotificationRecord &record : records)
        list.append(QVariant::fromValue(record));
    return list;
}

void announceReplaced()
{
    MainQueue::async([] { Q_EMIT NotificationListNotifier::instance()->listReplaced(); });
}

} // namespace

NotificationListNotifier *NotificationListNotifier::instance()
{
    // Never deleted, so an announcement still queued while the program ends finds its sender.
    static auto *const notifier = new NotificationListNotifier;
    return notifier;
}

QList<NotificationRecord> NotificationDataManager::notificationList()
{
    QList<NotificationRecord> records;
    for (const QVariant &entry : SessionState::shared().arrNotificationObjects().get()) {
        // Entries that hold no record are left out, so positions in this result, which
        // markNotificationAtIndex uses, count real records only.
        if (auto record = entry.value<NotificationRecord>())
            records.append(record);
    }
    return records;
}

void NotificationDataManager::addNotificationObjectsToListFromDatabase()
{
    addNotificationObjectsToList(DatabaseConnect::getAllNotificationDataFromTable());
}

void NotificationDataManager::addNotificationObjectsToList(const QList<NotificationRecord> &records)
{
    // Wrapped before the shared list is taken for the change, which keeps that step short. Ids are
    // not compared here, so loading the same rows twice lists them twice.
    const QVariantList added = wrapped(records);
    SessionState::shared().arrNotificationObjects().modify([&](QVariantList &list) { list.append(added); });
    announceReplaced();
}

void NotificationDataManager::setNotificationList(const QList<NotificationRecord> &records)
{
    QList<NotificationRecord> unique;
    QSet<QString> ids;
    for (const NotificationRecord &record : records) {
        // Records with ids 7, 8, 7 become 7, 8, in their first order; null records are dropped.
        if (!record || ids.contains(record->strNotificationId()))
            continue;
        ids.insert(record->strNotificationId());
        unique.append(record);
    }
    SessionState::shared().arrNotificationObjects().set(wrapped(unique));
    announceReplaced();
}

void NotificationDataManager::deleteAllNotifications()
{
    SessionState::shared().arrNotificationObjects().set({});
    announceReplaced();
}

void NotificationDataManager::markNotification(const NotificationRecord &record, bool read)
{
    // Stopping when the flag already matches also keeps a second click from lowering the counter
    // twice for one record.
    if (!record || record->isRead() == read)
        return;
    if (read)
        updateUnreadNotificationCount();
    NotificationServices::markNotificationServiceForNotificationID(record->strNotificationId(), read);
    const QString flag = read ? QStringLiteral("1") : QStringLiteral("0");
    record->setStrNotificationIsRead(flag);
    // The values are taken now: the record is not read off the main queue.
    const QString id = record->strNotificationId();
    Queues::shared().databaseQueue().async([flag, id] { DatabaseConnect::updateNotificationStatusTo(flag, id); });
}

void NotificationDataManager::markNotificationAtIndex(int index, bool read)
{
    const QList<NotificationRecord> list = notificationList();
    if (index < 0 || index >= list.size())
        return;
    markNotification(list.at(index), read);
}

void NotificationDataManager::markAllNotificationAs(bool)
{
    // The order matters: the rows are updated before they are read back, so the new list carries
    // the read flags. The list then holds new records, and records fetched earlier keep their old
    // flag.
    Queues::shared().databaseQueue().async([] {
        NotificationServices::sendURLRequestToMarkAllNotificationsReadUnreadAcrossAllPlatforms();
        DatabaseConnect::updateAllNotificationStatusTo(QStringLiteral("1"));
        setNotificationList(DatabaseConnect::getAllNotificationDataFromTable());
        MainQueue::async([] { SessionState::shared().updateCurrentUpdatesCountWithData(QVariant(0), kUnreadCounter); });
    });
}

qint64 NotificationDataManager::unreadNotificationCount()
{
    const QVariant value = SessionState::shared().dicCurrentUpdatesCountData().value(kUnreadCounter);
    // Fractions are cut off, so 3.7 counts as 3.
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return qint64(value.toDouble());
    // Text is kept out of this branch because toLongLong gives 0 for text with anything after the
    // digits; leadingInteger reads it instead.
    if (value.canConvert<qint64>() && value.typeId() != QMetaType::QString)
        return value.toLongLong();
    return leadingInteger(value.toString());
}

void NotificationDataManager::updateUnreadNotificationCount()
{
    // The server's count and the list may disagree: the counter stops at 0.
    const qint64 lowered = qMax<qint64>(unreadNotificationCount() - 1, 0);
    SessionState::shared().updateCurrentUpdatesCountWithData(QVariant(int(lowered)), kUnreadCounter);
}
