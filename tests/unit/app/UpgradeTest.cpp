// The start-up migration of the product, reader and annotation-files
// databases: fixtures of every older schema version, made by SQL here.
#include "core/app/AppUpgrade.h"
#include "core/readerdb/DatabaseReaderConnect.h"
#include "core/state/DataFolders.h"
#include "core/state/Language.h"
#include "core/state/SessionState.h"
#include "core/util/LocalizedStrings.h"
#include "platform/Bundle.h"
#include "platform/Sqlite.h"
#include "support/RecordingUi.h"
#include "support/TestSupport.h"
#include "support/TestText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>

// gtest finds PrintTo by the namespace of its argument. QString is in the global one, so this
// overload has to stay outside the unnamed namespace; without it a failed comparison would not
// print readable text.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
// Puts each table on its own line, so two long schemas in a failure message can be compared by
// eye.
inline void PrintTo(const QMap<QString, QStringList> &schema, std::ostream *os)
{
    for (auto it = schema.begin(); it != schema.end(); ++it)
        *os << '\n' << it.key().toStdString() << ": " << it.value().join(QLatin1Char(',')).toStdString();
}

namespace {

// The chain's groups of the product database, by the stored versions that
// enter at each; a fixture of version S lacks what the groups from S's on add.
const std::vector<std::vector<qint64>> kProductGroups = {
    {1, 2}, {3, 180, 181}, {190},        {1110}, {1111}, {1120}, {1121, 1130, 1131, 1132}, {114, 1140, 1141, 1142},
    {1150}, {1160},        {1170, 1171}, {1181}};
// Where each later column and table comes in (group index).
const QMap<QString, int> kProductAdded = {{s("Products.ProductOrder"), 0},
                                          {s("Products.ContentVersion"), 1},
                                          {s("Products.NewContentVersion"), 1},
                                          {s("Products.ForceUpdate"), 1},
                                          {s("Products.description"), 2},
                                          {s("Products.keywords"), 2},
                                          {s("ProductFilters"), 2},
                                          {s("User_Notifications.EntityObjectID"), 3},
                                          {s("User_Notifications.NotificationMessage"), 3},
                                          {s("Reader_Types.Reader_Version_Update"), 3},
                                          {s("Products.ReaderThemeId"), 3},
                                          {s("Products.ReaderThemeVersion"), 3},
                                          {s("ReaderTheme"), 3},
                                          {s("Products.isAvlToTeachers"), 6},
                                          {s("Products.thumbnailVersion"), 8},
                                          {s("Products.launchToolId"), 9},
                                          {s("Products.launchToolType"), 9},
                                          {s("ProductFilters.productmetalanguage"), 9},
                                          {s("ProductFilters.productmetapublisher"), 10},
                                          {s("Products.folder"), 11},
                                          {s("Products.parent"), 11}};

// Columns of AssignmentDetails that makeReader leaves out to make an older reader database. Six
// columns remain, the number the version 180 case expects.
const QStringList kLaterAssignmentColumns = {s("DueStatus"), s("TeacherProfileImageAdded"),
                                             s("TeacherProfileImagePath"), s("TeacherFirstName"), s("TeacherUserName")};

// Gives the index of the group a version enters at, for example 9 for 1160. Versions in no group,
// such as 0, 1180 and 2000, give 12, one past the last index, so makeProduct drops nothing for
// them.
int groupOf(qint64 version)
{
    for (size_t g = 0; g < kProductGroups.size(); ++g) {
        for (qint64 entry : kProductGroups[g]) {
            if (entry == version)
                return int(g);
        }
    }
    return int(kProductGroups.size()); // enters nowhere: the whole final schema
}

// A plain-file copy of the bundle's ready-made database, for SQLite to open.
QString bundleFile(const char *name, const char *type)
{
    // The "ready-" prefix keeps the copy apart from the live Dodizi.sqlite in the same folder.
    const QString path = QDir(DataFolders::shared().dataDownloadPath())
                             .filePath(QString(QStringLiteral("ready-") + QString::fromLatin1(name) + QLatin1Char('.') +
                                               QString::fromLatin1(type)));
    // Copied once for each data folder and reused afterwards; the callers here open it read-only,
    // so it keeps the final schema.
    if (!QFileInfo::exists(path))
        QFile::copy(Bundle::pathForResource(QString::fromLatin1(name), QString::fromLatin1(type)), path);
    return path;
}

// Every table's PRAGMA table_info, one "name|type|notnull|default|pk" a column.
QMap<QString, QStringList> schemaOf(const QString &path)
{
    QMap<QString, QStringList> schema;
    Sqlite::Connection connection;
    if (!connection.open(path, Sqlite::OpenMode::ReadOnly))
        return schema;
    QStringList tables;
    {
        Sqlite::Statement names = connection.prepare(
            s("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"));
        while (names.next())
            tables << names.text(0);
    }
    for (const QString &table : tables) {
        Sqlite::Statement info = connection.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(table));
        while (info.next()) {
            // A missing default is written as NULL, so the test can tell it from an empty text. A
            // column reads, for example, "isDirty|TEXT|1|FALSE|0".
            schema[table] << QStringList{info.text(1), info.text(2), info.text(3),
                                         info.isNull(4) ? s("NULL") : info.text(4), info.text(5)}
                                 .join(QLatin1Char('|'));
        }
    }
    return schema;
}

// The statements that make the final schema of the file at path, less the
// columns and tables the filter drops.
QString schemaSql(const QString &path, const std::function<bool(const QString &)> &dropped)
{
    // Only tables are copied, not indexes, so an index found after a run was made by the upgrade.
    // A file that can't be opened gives an empty text.
    QString sql;
    Sqlite::Connection connection;
    if (!connection.open(path, Sqlite::OpenMode::ReadOnly))
        return sql;
    QList<std::pair<QString, QString>> tables;
    {
        Sqlite::Statement names = connection.prepare(
            s("SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"));
        while (names.next())
            tables.append({names.text(0), names.text(1)});
    }
    for (const auto &[table, create] : tables) {
        // The filter is asked first with the table's name and then, below, with "Table.Column", so
        // one function can drop both kinds.
        if (dropped(table))
            continue;
        QStringList columns;
        bool changed = false;
        Sqlite::Statement info = connection.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(table));
        while (info.next()) {
            if (dropped(table + QLatin1Char('.') + info.text(1))) {
                changed = true;
                continue;
            }
            // A rebuilt column keeps its name, type and default, but not NOT NULL or the primary
            // key. Tables that lose no column take their stored CREATE text and so keep all of it.
            columns << QString(info.text(1) + QLatin1Char(' ') + info.text(2) +
                               (info.isNull(4) ? QString() : QString(s(" DEFAULT ") + info.text(4))));
        }
        sql += changed ? QStringLiteral("CREATE TABLE %1 (%2);").arg(table, columns.join(s(", ")))
                       : QString(create + QLatin1Char(';'));
    }
    return sql;
}

// Each test builds database files of chosen versions with the make methods, calls run, and then
// looks at the files, the recorded sign-outs and the alerts. The checks open connections of their
// own, so they see what is really in the files.
class Upgrade : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestSupport::resetAppState();
        ASSERT_TRUE(DataFolders::shared().setDirectoryPathForDownloadedData());
        // The reader folder is set up after the download folder, and the paths are read only when
        // both are known.
        DataFolders::shared().setDirectoryPathForReaderData();
        Language::initializeLocalization();
        // The app name matches the product database's file name below, so the upgrade and the
        // fixtures work on the same file.
        SessionState::shared().setStrAppName(s("Dodizi"));
        data = DataFolders::shared().dataDownloadPath();
        reader = DataFolders::shared().readerDataPath();
        productDb = QDir(data).filePath(s("Dodizi.sqlite"));
        readerDb = QDir(reader).filePath(s("0000000000000001.db"));
        annotationDb = QDir(data).filePath(s("AnnotationFilesData.db"));
    }

    // A file made by the statements, stamped with the version.
    static void make(const QString &path, const QString &sql, qint64 version)
    {
        // Tests call this repeatedly for one path. The old file goes together with its journals,
        // because a WAL left behind would be replayed onto the new file.
        QFile::remove(path);
        Sqlite::removeJournalFiles(path);
        ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly)); // an empty file is an empty database
        Sqlite::Connection connection;
        ASSERT_TRUE(connection.open(path, Sqlite::OpenMode::ReadWrite));
        // The version stamp stands at the end of the same batch, after the tables and rows.
        const Status made = connection.execute(sql + QStringLiteral("PRAGMA user_version = %1;").arg(version));
        ASSERT_TRUE(made) << made.message().toStdString() << "\n" << sql.toStdString();
    }
    void makeProduct(qint64 version, const QString &extraSql = {})
    {
        // Names that kProductAdded doesn't list give -1 and are always kept. Version 1160 is group
        // 9, so launchToolId (9), productmetapublisher (10) and folder (11) are dropped while
        // thumbnailVersion (8) stays. The row "Kept" shows later that data survived, and the
        // reader version 1.5 is the source for Reader_Version_Update.
        const int group = groupOf(version);
        make(productDb,
             schemaSql(bundleFile("Dodizi", "sqlite"),
                       [&](const QString &name) { return kProductAdded.value(name, -1) >= group; }) +
                 s("INSERT INTO Products (ProductId, Title) VALUES ('7', 'Kept');"
                   "INSERT INTO Reader_Types (Reader_Name, Reader_Version) VALUES ('ostrel', 1.5);") +
                 extraSql,
             version);
    }
    // Makes a reader database whose AssignmentDetails lacks its later columns, whatever the
    // version. With withAssignments false the whole table is left out, which makes the step that
    // alters it fail.
    void makeReader(qint64 version, bool withAssignments = true)
    {
        make(readerDb,
             schemaSql(bundleFile("0000000000000001", "db"),
                       [&](const QString &name) {
                           // The bare table name decides about the whole table; names with a
                           // column part fall through to the check of the later columns.
                           if (name == QLatin1String("AssignmentDetails"))
                               return !withAssignments;
                           return name.startsWith(s("AssignmentDetails.")) &&
                                  kLaterAssignmentColumns.contains(name.section(QLatin1Char('.'), 1));
                       }),
             version);
    }
    static qint64 versionOf(const QString &path)
    {
        Sqlite::Connection connection;
        // A file that can't be opened gives -1, which keeps it apart from 0, the version of a
        // database never stamped.
        if (!connection.open(path, Sqlite::OpenMode::ReadOnly))
            return -1;
        return AppUpgrade::queryDatabaseVersion(connection);
    }
    // One run, the sign-outs recorded.
    void run()
    {
        AppUpgrade upgrade;
        // The flag is recorded and nobody is signed out, so the list shows both how many sign-outs
        // were asked for and with which flag.
        upgrade.logOutUserWithUpgrade = [this](bool delayed) { signOuts << delayed; };
        upgrade.updateDatabaseSchema();
        // Runs what the upgrade left on the main queue, so that its alerts are in the recorder
        // before the test looks.
        TestSupport::processMainQueue();
    }
    // Gives the first column of the first row. The failure texts "no file" and "no row" differ
    // from the values the tests expect, so a failure names its cause.
    QString scalar(const QString &path, const char *sql)
    {
        Sqlite::Connection connection;
        if (!connection.open(path, Sqlite::OpenMode::ReadOnly))
            return s("no file");
        Sqlite::Statement statement = connection.prepare(QString::fromUtf8(sql));
        return statement.next() ? statement.text(0) : s("no row");
    }

    RecordingUi ui;
    QString data, reader, productDb, readerDb, annotationDb;
    QList<bool> signOuts;
    // The migrations are start-up work, which uses the databases on the main
    // thread; here the test runs them itself.
    const Sqlite::MainThreadAllowance m_startUp;
};

} // namespace

TEST_F(Upgrade, ProductDatabaseOfEveryOlderVersionReachesTheCurrentSchema)
{
    const QMap<QString, QStringList> current = schemaOf(bundleFile("Dodizi", "sqlite"));
    // Checks the yardstick itself: were the ready-made file empty or unreadable, the comparisons
    // below would be made against a wrong schema.
    ASSERT_EQ(current.value(s("Products")).size(), 33);
    // 0 and 1180 belong to no group, so their fixtures already have the final schema and only the
    // version has to change.
    std::vector<qint64> versions = {0, 1180};
    for (const auto &group : kProductGroups)
        versions.insert(versions.end(), group.begin(), group.end());
    for (qint64 version : versions) {
        SCOPED_TRACE(version);
        makeProduct(version);
        // The list outlives the loop's rounds, so it is emptied for the exact comparison below.
        signOuts.clear();
        run();
        EXPECT_EQ(schemaOf(productDb), current);
        EXPECT_EQ(versionOf(productDb), 2000);
        EXPECT_EQ(scalar(productDb, "SELECT Title FROM Products WHERE ProductId = '7'"), s("Kept"));
        // Up to group 3 (versions through 1110) the fixture lacks Reader_Version_Update, so the
        // upgrade adds and fills it. Later fixtures already have the column but no value in it.
        if (version != 0 && groupOf(version) <= 3) { // the reader version column filled, C locale
            EXPECT_EQ(scalar(productDb, "SELECT Reader_Version_Update FROM Reader_Types"), s("1.5"));
        }
        // A successful migration leaves no work copy behind, unlike a failed one or a run that
        // found the file current.
        EXPECT_FALSE(QFileInfo::exists(QDir(data).filePath(s("Dodizi_copy.sqlite"))));
        // Exactly one sign-out for each run, with the flag true for versions above 2 and false for
        // 0, 1 and 2.
        EXPECT_EQ(signOuts, QList<bool>{version > 2});
        EXPECT_TRUE(ui.alertRequests.isEmpty());
    }
}

TEST_F(Upgrade, CurrentDatabasesAreLeftAloneWithTheirWorkCopies)
{
    makeProduct(2000);
    makeReader(2000);
    // Holds an unrelated table only. At the current version its contents are not looked into, so
    // it isn't replaced or extended.
    make(annotationDb, s("CREATE TABLE Other (x TEXT);"), 2000);
    // The bytes are kept for comparison, since a rewrite with the same tables would pass a mere
    // schema check.
    const QByteArray product = TestSupport::readFile(productDb);
    run();
    EXPECT_TRUE(signOuts.isEmpty());
    EXPECT_TRUE(ui.alertRequests.isEmpty());
    EXPECT_EQ(TestSupport::readFile(productDb), product);
    for (const QString &copy :
         {QDir(data).filePath(s("Dodizi_copy.sqlite")), QDir(reader).filePath(s("0000000000000001_copy.db")),
          QDir(data).filePath(s("AnnotationFilesData_copy.db"))})
        EXPECT_TRUE(QFileInfo::exists(copy)) << copy.toStdString();
}

TEST_F(Upgrade, FirstStartPlacesTheReadyMadeDatabases)
{
    run();
    EXPECT_EQ(versionOf(productDb), 2000);
    EXPECT_EQ(versionOf(readerDb), 2000);
    // The annotation-files database is the exception: a first start places no file for it.
    EXPECT_FALSE(QFileInfo::exists(annotationDb));
    EXPECT_TRUE(signOuts.isEmpty());
}

TEST_F(Upgrade, ReaderAndAnnotationFilesDatabasesOfEveryOlderVersion)
{
    const QMap<QString, QStringList> current = schemaOf(bundleFile("0000000000000001", "db"));
    for (qint64 version : {1, 2, 3, 180}) {
        SCOPED_TRACE(version);
        // The product database is current here, so the one sign-out counted below comes from the
        // reader database.
        makeProduct(2000);
        makeReader(version);
        run();
        // The fixture lacks five columns of AssignmentDetails whatever its version. 1, 2 and 3 get
        // them added; 180 gets only the new version number and keeps its six.
        if (version == 180) { // no statement: stamped only
            EXPECT_EQ(schemaOf(readerDb).value(s("AssignmentDetails")).size(), 6);
        } else {
            EXPECT_EQ(schemaOf(readerDb), current);
        }
        EXPECT_EQ(versionOf(readerDb), 2000);
        EXPECT_EQ(signOuts.size(), 1);
        signOuts.clear();
    }
    for (qint64 version : {0, 1, 2, 180, 181, 182, 183, 190}) {
        SCOPED_TRACE(version);
        // The product and reader databases are already at 2000 after the loop above, so only this
        // file can cause the sign-out. Its unrelated table means that the submissions table, if
        // found later, was made by the upgrade.
        make(annotationDb, s("CREATE TABLE Other (x TEXT);"), version);
        run();
        const QStringList columns = schemaOf(annotationDb).value(s("AnnotationFilesDataTeacherSubmission"));
        // 183 is only stamped with the new version, while 190, although later, does get the table.
        if (version == 183) {
            EXPECT_TRUE(columns.isEmpty());
        } else {
            ASSERT_EQ(columns.size(), 19);
            EXPECT_EQ(columns.first(), s("userID|TEXT|1|NULL|1"));
            // The default is compared as it is written in the table's SQL, so FALSE here is the
            // word and not a number.
            EXPECT_EQ(columns.at(11), s("isDirty|TEXT|1|FALSE|0"));
            EXPECT_EQ(columns.last(), s("resourceType|TEXT|0|NULL|0"));
        }
        EXPECT_EQ(versionOf(annotationDb), 2000);
        EXPECT_EQ(signOuts, QList<bool>{version == 0 || version > 2}); // 0 counts as 182
        signOuts.clear();
    }
}

TEST_F(Upgrade, TheFirstOlderDatabaseDecidesTheOneSignOut)
{
    // Version 1110 asks for a sign-out with true, while reader version 2 alone would ask with
    // false. One entry of true shows that the product database, looked at first, decides, though
    // the reader is still upgraded.
    makeProduct(1110);
    makeReader(2);
    run();
    EXPECT_EQ(signOuts, QList<bool>{true});
    EXPECT_EQ(versionOf(readerDb), 2000);

    makeProduct(2);
    makeReader(2000);
    signOuts.clear();
    run();
    EXPECT_EQ(signOuts, QList<bool>{false});
}

TEST_F(Upgrade, AFailingStepLeavesTheLiveFileAndStopsTheRun)
{
    // 1110 without User_Notifications: its ALTERs fail.
    makeProduct(1110, s("DROP TABLE User_Notifications;"));
    // Both later databases are old as well, so their unchanged bytes show that the run stopped at
    // the product database and didn't just find nothing to do.
    makeReader(2);
    make(annotationDb, s("CREATE TABLE Other (x TEXT);"), 190);
    const QByteArray product = TestSupport::readFile(productDb), readerBytes = TestSupport::readFile(readerDb),
                     annotation = TestSupport::readFile(annotationDb);
    run();
    EXPECT_EQ(TestSupport::readFile(productDb), product);
    EXPECT_EQ(TestSupport::readFile(readerDb), readerBytes);
    EXPECT_EQ(TestSupport::readFile(annotationDb), annotation);
    // The failure happened in the work copy, which stays, while the live file keeps its old
    // version.
    EXPECT_TRUE(QFileInfo::exists(QDir(data).filePath(s("Dodizi_copy.sqlite"))));
    // The sign-out is asked for although the migration failed.
    EXPECT_EQ(signOuts, QList<bool>{true});

    // Reader at 2 without AssignmentDetails: not stamped, retried next start.
    makeProduct(2000);
    // The missing table makes the reader's step fail. The annotation file is still at 190 from the
    // first half, so its unchanged bytes show again that the run stopped.
    makeReader(2, false);
    const QByteArray readerBefore = TestSupport::readFile(readerDb);
    run();
    EXPECT_EQ(TestSupport::readFile(readerDb), readerBefore);
    EXPECT_EQ(versionOf(readerDb), 2);
    EXPECT_EQ(TestSupport::readFile(annotationDb), annotation);
}

TEST_F(Upgrade, ANewerDatabaseRaisesTheReinstallAlertAndIsNotLowered)
{
    makeProduct(2001);
    // The newer product database doesn't end the run: the reader is still brought to 2000, and its
    // version 2 decides the sign-out, hence false.
    makeReader(2);
    run();
    EXPECT_EQ(ui.alertMessages(), QStringList{CustomLocalizedString("ID_ERROR_REINSTALL")});
    // A missing text would come back as its own key on both sides of the comparison above, so the
    // message is checked to exist.
    EXPECT_FALSE(CustomLocalizedString("ID_ERROR_REINSTALL") == s("ID_ERROR_REINSTALL"));
    EXPECT_EQ(versionOf(productDb), 2001);
    EXPECT_EQ(versionOf(readerDb), 2000);
    EXPECT_EQ(signOuts, QList<bool>{false});
}

TEST_F(Upgrade, ADamagedDatabaseIsSetAsideAndReplacedWithoutASignOut)
{
    const auto write = [](const QString &path, const QByteArray &bytes) {
        // Connections kept open are closed first, so none still holds the file that is about to be
        // overwritten; the journals go too, so that nothing is replayed onto the new bytes.
        Sqlite::Connection::closePooled();
        Sqlite::removeJournalFiles(path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    };
    // The noise comes from a formula, so each run of the test sees the same bytes. It starts with
    // 13 and 151, so it doesn't have the header of an SQLite file.
    QByteArray noise(64 * 1024, '\0');
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    // The last case is a sound SQLite file at version 0 that has none of the application's own
    // tables. That sets it apart from the version 0 fixture of the older-versions test, which has
    // them and is migrated.
    const struct
    {
        const char *name;
        std::function<void(const QString &path)> damage;
    } damages[] = {
        {"empty file", [&](const QString &path) { write(path, {}); }},
        {"random bytes", [&](const QString &path) { write(path, noise); }},
        {"only a foreign table", [&](const QString &path) { make(path, s("CREATE TABLE Foreign_Rows (x TEXT);"), 0); }},
    };
    for (const bool readerDamaged : {false, true}) {
        for (const auto &damage : damages) {
            SCOPED_TRACE(std::string(readerDamaged ? "reader database, " : "product database, ") + damage.name);
            makeProduct(2000);
            makeReader(2000);
            const QString path = readerDamaged ? readerDb : productDb;
            const QString aside = path + s(".damaged");
            // The file set aside in an earlier round has the same name; left there, it could be
            // taken for this round's.
            QFile::remove(aside);
            damage.damage(path);
            // Read after the damage and before the run, because the file set aside must hold just
            // these bytes.
            const QByteArray before = TestSupport::readFile(path);
            signOuts.clear();
            ui.alertRequests.clear();

            run();
            // Kept to be looked at; the ready-made file in its place; the session stays.
            EXPECT_EQ(TestSupport::readFile(aside), before);
            EXPECT_EQ(versionOf(path), 2000);
            EXPECT_EQ(scalar(path, "PRAGMA quick_check"), s("ok"));
            EXPECT_TRUE(signOuts.isEmpty());
            // Told once, whichever was replaced.
            EXPECT_EQ(ui.alertMessages(),
                      QStringList{CustomLocalizedString(readerDamaged ? "ID_READER_DATA_RESET_MESSAGE"
                                                                      : "ID_PRODUCT_DATA_RESET_MESSAGE")});

            // The next start finds both whole: nothing set aside, nothing told.
            QFile::remove(aside);
            // The first run's alert is dropped, so an empty list after the second run means that
            // it raised none.
            ui.alertRequests.clear();
            run();
            EXPECT_FALSE(QFileInfo::exists(aside));
            EXPECT_TRUE(ui.alertMessages().isEmpty());
        }
    }
    EXPECT_NE(CustomLocalizedString("ID_READER_DATA_RESET_MESSAGE"), s("ID_READER_DATA_RESET_MESSAGE"));
    EXPECT_NE(CustomLocalizedString("ID_PRODUCT_DATA_RESET_MESSAGE"), s("ID_PRODUCT_DATA_RESET_MESSAGE"));
}

TEST_F(Upgrade, RowsStillInTheWalSurviveTheSwap)
{
    // A product database whose last rows are only in its WAL, as after a crash.
    const QString scratch = QDir(data).filePath(s("scratch.sqlite"));
    make(scratch,
         schemaSql(bundleFile("Dodizi", "sqlite"),
                   [](const QString &name) { return kProductAdded.value(name, -1) >= groupOf(1181); }) +
             s("PRAGMA journal_mode = WAL;"),
         1181);
    // This connection stays open while the files are copied: closing the last connection would
    // write the WAL into the database and delete it.
    Sqlite::Connection writer;
    ASSERT_TRUE(writer.open(scratch, Sqlite::OpenMode::ReadWrite));
    // With automatic checkpoints off, the row stays in the WAL and doesn't move into the main
    // file.
    ASSERT_TRUE(writer.execute(s("PRAGMA wal_autocheckpoint = 0; INSERT INTO Products (ProductId) VALUES ('w1');")));
    // Confirms the situation the test needs; with an empty WAL the rest would pass without testing
    // anything.
    ASSERT_GT(QFileInfo(scratch + s("-wal")).size(), 0);
    // The database and its WAL are copied as a pair. The "-shm" file isn't needed, since SQLite
    // rebuilds it from the WAL.
    for (const char *suffix : {"", "-wal"})
        ASSERT_TRUE(QFile::copy(scratch + QLatin1String(suffix), productDb + QLatin1String(suffix)));
    writer.close();

    run();
    // The old file's WAL went with it (it would be replayed onto the new one).
    EXPECT_FALSE(QFileInfo::exists(productDb + s("-wal")));
    EXPECT_EQ(versionOf(productDb), 2000);
    // The fixture has no other product, so "w1" can only have come through the WAL.
    EXPECT_EQ(scalar(productDb, "SELECT ProductId FROM Products"), s("w1"));
    EXPECT_EQ(schemaOf(productDb).value(s("Products")).size(), 33);
}

TEST_F(Upgrade, ReaderRowsInTheOpenConnectionsWalSurviveTheSwap)
{
    // An older reader database written through its own connection, which
    // stays open in WAL mode with the last row only in the WAL.
    makeProduct(2000);
    makeReader(3);
    SessionState::shared().setStrUserName(s("pupil"));
    DataObjectReaderVO record;
    record.transactionId = s("w1");
    record.userName = s("pupil");
    record.content_id = s("7");
    record.type_id = s("3");
    record.strJSON = s("{\"n\":1}");
    record.isDirty = s("false");
    DatabaseReaderConnect::insertDataToProductInformationTable({record});
    // Confirms that the connection behind DatabaseReaderConnect left its row in the WAL; otherwise
    // the swap would have nothing to lose.
    ASSERT_GT(QFileInfo(readerDb + s("-wal")).size(), 0);

    run();
    // The old file's WAL went with it (it would be replayed onto the new one).
    EXPECT_FALSE(QFileInfo::exists(readerDb + s("-wal")));
    EXPECT_EQ(versionOf(readerDb), 2000);
    EXPECT_EQ(scalar(readerDb, "SELECT Product_Data FROM ProductInformation WHERE Transaction_ID = 'w1'"),
              s("{\"n\":1}"));
    // The connection left on the replaced file is never used again: a later
    // write and read go to the new one.
    record.transactionId = s("w2");
    DatabaseReaderConnect::insertDataToProductInformationTable({record});
    // Both records have content id "7", so they are read back as one group: w1 carried over from
    // the old file and w2 just written.
    EXPECT_EQ(DatabaseReaderConnect::getUnsyncedDataFromProductInformationTable().value(s("7")).size(), 2);
    // Counted through a separate connection on the path itself. Had w2 gone to the replaced file,
    // the count here would be 1.
    EXPECT_EQ(scalar(readerDb, "SELECT count(*) FROM ProductInformation"), s("2"));
}

TEST_F(Upgrade, NotificationsOfAnOlderFileGetTheNewColumnsAndOneRowPerId)
{
    // 19 columns (1110 and older) with duplicate ids.
    const QString duplicates = s("INSERT INTO User_Notifications (NotificationID, NotificationTitle) VALUES "
                                 "('5', 'first'), ('5', 'later'), ('0042', 'a'), ('42', 'b'), ('42', 'c');");
    // Versions 1 and 1110 enter at groups 0 and 3. Both lack the two notification columns of group
    // 3, so 19 columns become 21.
    for (qint64 version : {qint64(1), qint64(1110)}) {
        SCOPED_TRACE(version);
        makeProduct(version, duplicates);
        run();
        const QMap<QString, QStringList> schema = schemaOf(productDb);
        EXPECT_EQ(schema.value(s("User_Notifications")).size(), 21);
        // The row inserted first is kept for each id, so five rows become three. Ids are compared
        // as text: "0042" and "42" are two ids, and both stay.
        EXPECT_EQ(scalar(productDb, "SELECT group_concat(NotificationID || '=' || NotificationTitle, ',') FROM "
                                    "(SELECT * FROM User_Notifications ORDER BY rowid)"),
                  s("5=first,0042=a,42=b"));
        // The fixture's SQL carries over no indexes, so this one must have been made by the
        // upgrade, after the duplicates were in the table.
        EXPECT_EQ(scalar(productDb, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = "
                                    "'User_Notifications_NotificationID'"),
                  s("1"));
    }
}
