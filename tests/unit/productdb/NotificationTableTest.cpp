// The notification table: one row per id (ids compared as text), the read
// flags, the values as stored and read back.
#include "ProductDbFixture.h"

namespace {

// Builds an unread record unless told otherwise, with a title made from the id so that rows can be
// told apart.
NotificationRecord notification(const QString &id, const QString &read = QStringLiteral("0"))
{
    auto record = std::make_shared<NotificationVO>();
    record->setStrNotificationId(id);
    record->setStrNotificationIsRead(read);
    record->setStrNotificationTitle(QStringLiteral("Title ") + id);
    return record;
}

// Gives each row as "id:flag" in the order in which the table returns them. The tests compare
// whole lists, so they check row order too.
QStringList storedIds()
{
    QStringList ids;
    for (const NotificationRecord &record : DatabaseConnect::getAllNotificationDataFromTable())
        ids << record->strNotificationId() + QLatin1Char(':') + record->strNotificationIsRead();
    return ids;
}

class NotificationTable : public ProductDbTest
{
};

} // namespace

// A fresh record holds empty strings, not null ones. The flag is judged by its text: a leading
// space or zero does not hide the 1 in " 01", while "-0" and an empty text count as unread.
TEST(NotificationRecordTest, FreshRecordIsEmptyAndFieldsAreSharedAndReadTestFollowsTheText)
{
    NotificationVO record;
    EXPECT_FALSE(record.strNotificationId().isNull());
    EXPECT_TRUE(record.strNotificationId().isEmpty());
    EXPECT_TRUE(record.strActionURL().isEmpty());
    const QString text = QStringLiteral("shared value");
    record.setStrEntityTitle(text);
    // Equal data pointers show that the record shares the string's buffer through Qt's implicit
    // sharing and made no deep copy.
    EXPECT_EQ(record.strEntityTitle().constData(), text.constData());
    for (const char *read : {"1", "true", " 01", "Yes"}) {
        record.setStrNotificationIsRead(QString::fromLatin1(read));
        EXPECT_TRUE(record.isRead()) << read;
    }
    for (const char *unread : {"0", "false", "no", "-0", ""}) {
        record.setStrNotificationIsRead(QString::fromLatin1(unread));
        EXPECT_FALSE(record.isRead()) << unread;
    }
}

// The second round offers the same ids with flag 1, and each is ignored. "0042" and "42" are equal
// as numbers but stay two rows, and the empty text is an id like any other.
TEST_F(NotificationTable, EachIdIsStoredOnceComparedAsText)
{
    for (int round = 0; round < 2; ++round) {
        for (const char *id : {"n-1", "abc", "0042", "42", ""})
            DatabaseConnect::insertNotificationToTable(*notification(QString::fromLatin1(id), QString::number(round)));
    }
    // The first of an id stays, its read flag included.
    EXPECT_EQ(storedIds(), (QStringList{QStringLiteral("n-1:0"), QStringLiteral("abc:0"), QStringLiteral("0042:0"),
                                        QStringLiteral("42:0"), QStringLiteral(":0")}));
}

TEST_F(NotificationTable, ValuesAreStoredAsTextAndReadBack)
{
    // Nothing is set, so this row gets the empty id and comes back first.
    NotificationVO empty;
    DatabaseConnect::insertNotificationToTable(empty);
    NotificationVO full = *notification(QStringLiteral("7"));
    full.setStrCreatorUserName(QStringLiteral("Mr Teacher"));
    full.setStrEntityAuthor(QString()); // no string at all
    full.setStrNotificationMessage(QStringLiteral("Bonjour « élève »"));
    DatabaseConnect::insertNotificationToTable(full);
    {
        Sqlite::Connection connection;
        ASSERT_TRUE(connection.open(dbPath, Sqlite::OpenMode::ReadWrite));
        // Written past the normal insert, because that path stores text in place of NULL and could
        // not produce this row.
        ASSERT_TRUE(connection.execute(QStringLiteral("INSERT INTO User_Notifications (NotificationID, EntityType) "
                                                      "VALUES ('8', NULL)")));
        // Leaves out row 8, the deliberate NULL. A count of zero shows that unset fields were
        // stored as empty text.
        Sqlite::Statement nulls =
            connection.prepare(QStringLiteral("SELECT count(*) FROM User_Notifications WHERE NotificationID <> '8' "
                                              "AND (EntityType IS NULL OR NotificationMessage IS NULL)"));
        ASSERT_TRUE(nulls.next());
        EXPECT_EQ(nulls.intValue(0), 0);
    }
    const QList<NotificationRecord> rows = DatabaseConnect::getAllNotificationDataFromTable();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->strNotificationTitle(), QString());
    EXPECT_FALSE(rows[0]->strNotificationTitle().isNull());
    // The creator's name comes back in lower case, unlike the message, which keeps its capitals
    // and accents.
    EXPECT_EQ(rows[1]->strCreatorUserName(), QStringLiteral("mr teacher"));
    // A null QString is stored as this literal text, whereas an empty one stays empty.
    EXPECT_EQ(rows[1]->strEntityAuthor(), QStringLiteral("(null)"));
    EXPECT_EQ(rows[1]->strNotificationMessage(), QStringLiteral("Bonjour « élève »"));
    EXPECT_TRUE(rows[2]->strEntityType().isEmpty());
    // A NULL column reads back as an empty string that is not null, so callers see the same as for
    // a fresh record.
    EXPECT_FALSE(rows[2]->strEntityType().isNull());
}

TEST_F(NotificationTable, ReadFlagsChangeByExactIdOrAllAndDeleteEmpties)
{
    for (const char *id : {"0042", "42", "abc"})
        DatabaseConnect::insertNotificationToTable(*notification(QString::fromLatin1(id), QStringLiteral("true")));
    DatabaseConnect::updateNotificationStatusTo(QStringLiteral("1"), QStringLiteral("0042"));
    DatabaseConnect::updateNotificationStatusTo(QStringLiteral("1"), QStringLiteral("missing"));
    // A null id must match no row here; it does not mean "all rows", which has its own call below.
    DatabaseConnect::updateNotificationStatusTo(QStringLiteral("1"), QString());
    EXPECT_EQ(storedIds(),
              (QStringList{QStringLiteral("0042:1"), QStringLiteral("42:true"), QStringLiteral("abc:true")}));
    DatabaseConnect::updateAllNotificationStatusTo(QStringLiteral("1"));
    EXPECT_EQ(storedIds(), (QStringList{QStringLiteral("0042:1"), QStringLiteral("42:1"), QStringLiteral("abc:1")}));
    DatabaseConnect::deleteDataFromNotificationTable();
    EXPECT_TRUE(storedIds().isEmpty());
    // Emptying an already empty table must do no harm.
    DatabaseConnect::deleteDataFromNotificationTable();
    EXPECT_TRUE(storedIds().isEmpty());
}

// The new list takes the place of the old rows in one transaction, so "old" disappears and a
// failed commit leaves the earlier table as it was.
TEST_F(NotificationTable, AReplyReplacesTheTableWholeOneRowPerId)
{
    {
        // A file stamped before the unique index existed.
        Sqlite::Connection connection;
        ASSERT_TRUE(connection.open(dbPath, Sqlite::OpenMode::ReadWrite));
        // Without the index SQLite no longer rejects a second row with the same id, so the
        // replacement itself has to keep ids unique.
        ASSERT_TRUE(connection.execute(QStringLiteral("DROP INDEX User_Notifications_NotificationID")));
    }
    DatabaseConnect::insertNotificationToTable(*notification(QStringLiteral("old")));
    ASSERT_TRUE(
        DatabaseConnect::replaceNotificationTable({notification(QStringLiteral("3")), notification(QStringLiteral("1")),
                                                   notification(QStringLiteral("3"), QStringLiteral("1"))}));
    // Id 3 came twice, first with flag 0 and then with 1. The first one wins, and the rows keep
    // the order of the list.
    EXPECT_EQ(storedIds(), (QStringList{QStringLiteral("3:0"), QStringLiteral("1:0")}));
    // A failed commit changes nothing.
    Sqlite::setCommitVetoForTesting([] { return true; });
    EXPECT_FALSE(DatabaseConnect::replaceNotificationTable({notification(QStringLiteral("9"))}));
    Sqlite::setCommitVetoForTesting({});
    EXPECT_EQ(storedIds(), (QStringList{QStringLiteral("3:0"), QStringLiteral("1:0")}));
}
