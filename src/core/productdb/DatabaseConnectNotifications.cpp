// The signed-in user's notifications: the table User_Notifications.
#include "core/productdb/DatabaseConnect.h"

#include "core/productdb/ProductDbLog.h"
#include "core/productdb/ProductDbSupport.h"
#include "platform/Sqlite.h"

using namespace ProductDb;

namespace {

// Column order of the insert and the read.
const QString kColumns = QStringLiteral(
    "NotificationID, NotificationTitle, NotificationType, NotificationDescription, NotificationCreatorUserName, "
    "NotificationIsRead, NotificationCreatedDate, NotificationGroup, NotificationCategory, NotificationTypeID, "
    "NotificationTypeTitle, NotificationTypeDescription, EntityID, EntityTitle, EntityAuthor, EntityDescription, "
    "EntityType, ActionURL, ActionName, EntityObjectID, NotificationMessage");

// A field that holds no string is stored as "(null)": no column of a new row is NULL.
QString stored(const QString &value)
{
    // The test is for null, not empty: an empty string that is not null is stored as it is.
    // Reading does not turn "(null)" back, so such a field returns as that text.
    return value.isNull() ? QStringLiteral("(null)") : value;
}

// The 21 values must stay in the order of kColumns and of the setters in recordFromRow. They are
// all texts, so a swapped pair would raise no error and just land in the wrong columns. The
// creator's user name is stored in lower case and therefore reads back that way, whatever case the
// record had.
QStringList rowValues(const NotificationVO &record)
{
    return {stored(record.strNotificationId()),
            stored(record.strNotificationTitle()),
            stored(record.strNotificationType()),
            stored(record.strNotificationDescription()),
            stored(record.strCreatorUserName()).toLower(),
            stored(record.strNotificationIsRead()),
            stored(record.strNotificationCreatedOn()),
            stored(record.strNotificationGroup()),
            stored(record.strNotificationCategory()),
            stored(record.notificationTypeID()),
            stored(record.notificationTypeTitle()),
            stored(record.notificationTypeDescription()),
            stored(record.strEntityID()),
            stored(record.strEntityTitle()),
            stored(record.strEntityAuthor()),
            stored(record.strEntityDescription()),
            stored(record.strEntityType()),
            stored(record.strActionURL()),
            stored(record.strActionName()),
            stored(record.strEntityObjectID()),
            stored(record.strNotificationMessage())};
}

// Builds a record by position: column 0 goes to the first setter, column 1 to the second, and so
// on. The row must come from a SELECT of kColumns. A new field needs its entry at the same place
// in kColumns, rowValues and this table, and one more placeholder in insertRow.
NotificationRecord recordFromRow(const Sqlite::Statement &row)
{
    auto record = std::make_shared<NotificationVO>();
    using Setter = void (NotificationVO::*)(const QString &);
    static const Setter setters[] = {&NotificationVO::setStrNotificationId,
                                     &NotificationVO::setStrNotificationTitle,
                                     &NotificationVO::setStrNotificationType,
                                     &NotificationVO::setStrNotificationDescription,
                                     &NotificationVO::setStrCreatorUserName,
                                     &NotificationVO::setStrNotificationIsRead,
                                     &NotificationVO::setStrNotificationCreatedOn,
                                     &NotificationVO::setStrNotificationGroup,
                                     &NotificationVO::setStrNotificationCategory,
                                     &NotificationVO::setNotificationTypeID,
                                     &NotificationVO::setNotificationTypeTitle,
                                     &NotificationVO::setNotificationTypeDescription,
                                     &NotificationVO::setStrEntityID,
                                     &NotificationVO::setStrEntityTitle,
                                     &NotificationVO::setStrEntityAuthor,
                                     &NotificationVO::setStrEntityDescription,
                                     &NotificationVO::setStrEntityType,
                                     &NotificationVO::setStrActionURL,
                                     &NotificationVO::setStrActionName,
                                     &NotificationVO::setStrEntityObjectID,
                                     &NotificationVO::setStrNotificationMessage};
    // The loop runs over the array itself, so the column bound is the array's own size.
    int column = 0;
    for (const Setter setter : setters) {
        // A NULL of an older row leaves the field empty.
        const QString text = row.text(column++);
        // Skipping the setter keeps the value the new NotificationVO started with.
        if (!text.isNull())
            (record.get()->*setter)(text);
    }
    return record;
}

// Ids are bound as text, so "0042", "n-1" and "abc" each find their own row;
// the unique index keeps one row per id.
bool insertRow(const char *operation, Sqlite::Connection &connection, const NotificationVO &record)
{
    // OR IGNORE leaves the row already stored under an id untouched, including its read status, so
    // inserting the same notification again does not update it. This depends on the unique index
    // from createNotificationIndex; without a conflict to detect, the insert would add a second
    // row.
    Sqlite::Statement statement = connection.prepare(
        QStringLiteral("INSERT OR IGNORE INTO User_Notifications(%1) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")
            .arg(kColumns));
    if (!statement.isValid()) {
        logPrepareFailure(operation, connection);
        return false;
    }
    // bindAll() reports through this which parameter failed, for the log entry.
    int failed = 0;
    if (!statement.bindAll(rowValues(record), &failed)) {
        logBindFailure(operation, failed, connection);
        return false;
    }
    if (!statement.run()) {
        logStepFailure(operation, connection);
        return false;
    }
    // Read right after the successful run, since it counts the rows of the latest write on this
    // connection. Zero means the id was already there. That still returns true, so a repeated id
    // does not make replaceNotificationTable give up.
    if (connection.changes() == 0)
        qCInfo(lcProductDb, "Data already available to DB : User_Notifications Table");
    return true;
}

// Serves both sides of the updates below. In a WHERE, "= NULL" is never true, so no row changes;
// in a SET, a null status writes NULL, not the "(null)" text that insertRow would store.
Sqlite::Value boundText(const QString &text)
{
    // A field that holds no string matches no row.
    return text.isNull() ? Sqlite::Value{} : Sqlite::Value{text};
}

} // namespace

// The result of insertRow is dropped: a caller learns of a failed insert only from the log.
void DatabaseConnect::insertNotificationToTable(const NotificationVO &record)
{
    Sqlite::Connection connection;
    if (!openDatabase(connection, Sqlite::OpenMode::ReadWrite))
        return;
    insertRow("DatabaseConnect::insertNotificationToTable:", connection, record);
}

// Swaps the whole table for the given records inside one transaction. Every failure returns before
// commit(), so the deletion is not committed without the new rows. An empty list is valid and
// leaves the table empty.
bool DatabaseConnect::replaceNotificationTable(const QList<NotificationRecord> &records)
{
    static const char *operation = "DatabaseConnect::replaceNotificationTable:";
    Sqlite::Connection connection;
    // Declared after the connection, so it is destroyed first, while the connection it refers to
    // still exists. Swapping the two declarations would break that.
    Sqlite::Transaction transaction(connection);
    if (!beginWrite(connection, transaction, operation))
        return false;
    // The old rows must go before the inserts. Otherwise OR IGNORE would keep the old version of
    // each id that appears again and drop the new one.
    if (!runWrite(operation, connection, QStringLiteral("Delete from User_Notifications"), {}))
        return false;
    // A file stamped before the unique index existed gets it here (the table is empty now).
    if (!createNotificationIndex(connection))
        return false;
    // Null entries are skipped. If two records share an id, the first is kept and the second
    // ignored. The order of this loop is also the order in which getAllNotificationDataFromTable
    // returns the rows.
    for (const NotificationRecord &record : records) {
        if (record && !insertRow(operation, connection, *record))
            return false;
    }
    // The new rows count only once this succeeds, so a failed commit is reported as a failure of
    // the whole replacement.
    if (const Status committed = transaction.commit(); !committed) {
        qCWarning(lcProductDb, "%s: commit failure '%s'", operation, qUtf8Printable(committed.message()));
        return false;
    }
    return true;
}

// An empty list can mean no notifications, a database that could not be opened or a failed
// prepare; the caller gets no sign which one it was.
QList<NotificationRecord> DatabaseConnect::getAllNotificationDataFromTable()
{
    QList<NotificationRecord> records;
    Sqlite::Connection connection;
    if (!openDatabase(connection, Sqlite::OpenMode::ReadOnly))
        return records;
    // Insertion order: the order of the reply that stored them.
    Sqlite::Statement statement =
        connection.prepare(QStringLiteral("SELECT %1 FROM User_Notifications ORDER BY rowid").arg(kColumns));
    if (!statement.isValid())
        return records;
    while (statement.next())
        records.append(recordFromRow(statement));
    return records;
}

// Stores the status text as given, without checking it against known values. A null id changes no
// row, and the outcome is not returned to the caller.
void DatabaseConnect::updateNotificationStatusTo(const QString &status, const QString &notificationId)
{
    Sqlite::Connection connection;
    if (!openDatabase(connection, Sqlite::OpenMode::ReadWrite))
        return;
    runWrite("DatabaseConnect::updateNotificationStatusTo:ForID:", connection,
             QStringLiteral("UPDATE User_Notifications SET NotificationIsRead = ? WHERE NotificationID = ?"),
             {boundText(status), boundText(notificationId)});
}

// There is no WHERE, so the status is set on all rows, whichever creator or group they belong to.
void DatabaseConnect::updateAllNotificationStatusTo(const QString &status)
{
    Sqlite::Connection connection;
    if (!openDatabase(connection, Sqlite::OpenMode::ReadWrite))
        return;
    runWrite("DatabaseConnect::updateAllNotificationStatusTo:", connection,
             QStringLiteral("UPDATE User_Notifications SET NotificationIsRead = ?"), {boundText(status)});
}

// Removes the rows but keeps the table and its unique index, so later inserts still detect
// repeated ids. Unlike replaceNotificationTable it puts nothing in their place.
void DatabaseConnect::deleteDataFromNotificationTable()
{
    Sqlite::Connection connection;
    if (!openDatabase(connection, Sqlite::OpenMode::ReadWrite))
        return;
    if (const Status deleted = connection.execute(QStringLiteral("Delete from User_Notifications")); !deleted)
        qCWarning(lcProductDb, "Failed to deleteSQL data to DB : User_Notifications Table :Error %s",
                  qUtf8Printable(deleted.message()));
    else
        qCInfo(lcProductDb, "data deleteSQL to DB : User_Notifications Table");
}

// Works on the caller's connection, so inside replaceNotificationTable it belongs to that
// transaction. With ids A, B, A in rowids 1, 2, 3, the lowest rowids per id are 1 and 2, and row 3
// is deleted. GROUP BY puts NULL ids into one group, so one such row remains. IF NOT EXISTS allows
// repeated calls, though the search for duplicates runs each time. Outside a transaction, the
// deletion stays even if the index then fails.
bool DatabaseConnect::createNotificationIndex(Sqlite::Connection &connection)
{
    // Duplicates an older file holds go first (the first row of an id stays),
    // or the unique index could not be made.
    const Status made =
        connection.execute(QStringLiteral("DELETE FROM User_Notifications WHERE rowid NOT IN "
                                          "(SELECT min(rowid) FROM User_Notifications GROUP BY NotificationID);"
                                          "CREATE UNIQUE INDEX IF NOT EXISTS User_Notifications_NotificationID "
                                          "ON User_Notifications(NotificationID);"));
    if (!made)
        qCWarning(lcProductDb, "createNotificationIndex: %s", qUtf8Printable(made.message()));
    return made.ok();
}
