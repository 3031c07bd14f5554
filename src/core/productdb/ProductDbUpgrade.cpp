/*
 * Brings an older product database file to the current table layout. runSteps passes the stored
 * version and the ordered rows of chain() to SchemaSteps::runChain. A row carries SQL that adds a
 * column or creates a table, an action to call, or both. One action, rebuildProducts, replaces the
 * whole Products table from the column list in rebuiltProductsColumns, so that list and the rows
 * before and after it must be kept in step.
 */
#include "core/productdb/ProductDbUpgrade.h"

#include "core/productdb/DatabaseConnect.h"
#include "core/productdb/ProductDbLog.h"
#include "core/util/SchemaSteps.h"

namespace ProductDbUpgrade {

namespace {

using SchemaSteps::Row;

QString text(const char *sql)
{
    return QString::fromLatin1(sql);
}

// Builds the row that adds one column. The first row of the chain, for example, gets "ALTER TABLE
// Products ADD COLUMN ProductOrder INTEGER DEFAULT 0". The table and column are also stored by
// themselves, beside the SQL.
Row addColumn(std::vector<qint64> entries, const char *table, const char *column, const char *definition,
              const char *failureLog)
{
    return Row{std::move(entries), text(table), text(column),
               QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(text(table), text(column), text(definition)),
               failureLog};
}

// Changes nothing and reports success; it serves the rows for 1111 and 1120, which have no SQL.
bool logNoUpdates(Sqlite::Connection &)
{
    qCInfo(lcProductDb, "Updates are not available.");
    return true;
}

const std::vector<Row> &chain()
{
    static const char *const case2 = "Case:2--Dodizi Database update process has not been comeleted successfully.";
    static const char *const case181 = "Case:181--Dodizi Database update process has not been comeleted successfully.";
    static const char *const case190 = "Case:190--Dodizi Database update process has not been comeleted successfully.";
    static const char *const case1110 =
        "Case:1110--Dodizi Database update process has not been comeleted successfully.";
    static const char *const case1160 =
        "Case:1160--Rivette Database update process has not been comeleted successfully.";
    static const char *const case1180 =
        "Case:1180-1171--Rivette Database update process has not been comeleted successfully.";
    // The order matters around rebuildProducts. Its copy names columns such as ReaderThemeId and
    // isAvlToTeachers, so the rows adding them stand before it. thumbnailVersion, launchToolId,
    // launchToolType, folder and parent are not in the rebuilt table, so their rows stand after
    // it; moved ahead, those columns would be dropped with the old table. A new Products column
    // therefore belongs after the rebuild.
    static const std::vector<Row> rows = {
        addColumn({1, 2}, "Products", "ProductOrder", "INTEGER DEFAULT 0", case2),
        addColumn({3, 180, 181}, "Products", "ContentVersion", "TEXT DEFAULT NULL", case181),
        addColumn({}, "Products", "NewContentVersion", "TEXT DEFAULT NULL", case181),
        addColumn({}, "Products", "ForceUpdate", "TEXT DEFAULT 0", case181),
        addColumn({190}, "Products", "description", "TEXT DEFAULT ''", case190),
        addColumn({}, "Products", "keywords", "TEXT DEFAULT ''", case190),
        Row{{},
            text("ProductFilters"),
            {},
            text("CREATE TABLE ProductFilters (ProductId TEXT DEFAULT '', grade TEXT DEFAULT '', subjects TEXT "
                 "DEFAULT '', readinglevel TEXT DEFAULT '', theme TEXT DEFAULT '', dralevel TEXT DEFAULT '', "
                 "readingearly TEXT DEFAULT '', readingguided TEXT DEFAULT '', contentgroup TEXT DEFAULT '', "
                 "popularcat TEXT DEFAULT '')"),
            "Case:190--Dodizi Database:ProductFilters Table update process has not been comeleted successfully."},
        addColumn({1110}, "User_Notifications", "EntityObjectID", "TEXT DEFAULT ''", case1110),
        addColumn({}, "User_Notifications", "NotificationMessage", "TEXT DEFAULT ''", case1110),
        [] {
            // addColumn sets no action, so this row is built in a lambda that is called on the
            // spot and adds one.
            Row row = addColumn({}, "Reader_Types", "Reader_Version_Update", "TEXT DEFAULT ''", case1110);
            // Filled from Reader_Version whether or not the ALTER ran.
            row.action = [](Sqlite::Connection &connection) {
                // Converts the numeric Reader_Version of each reader to text and stores it in the
                // new column, for example 1.10 as "1.1". The action returns true whatever happens
                // to single rows; their failures are only logged.
                DatabaseConnect::updateReaderVersionColumn(QStringLiteral("Reader_Version_Update"), connection);
                return true;
            };
            return row;
        }(),
        addColumn({}, "Products", "ReaderThemeId", "TEXT DEFAULT NULL", case1110),
        addColumn({}, "Products", "ReaderThemeVersion", "TEXT DEFAULT NULL", case1110),
        Row{{},
            text("ReaderTheme"),
            {},
            text("CREATE TABLE ReaderTheme (ReaderThemeId TEXT DEFAULT '', ReaderThemeVersion TEXT DEFAULT '')"),
            "Case:1110--Dodizi Database:ReaderTheme Table Creation process has not been comeleted successfully."},
        Row{{1111}, {}, {}, {}, nullptr, &logNoUpdates},
        Row{{1120}, {}, {}, {}, nullptr, &logNoUpdates},
        addColumn({1121, 1130, 1131, 1132}, "Products", "isAvlToTeachers", "TEXT DEFAULT 0",
                  "Case:1132--Dodizi Database update process has not been comeleted successfully."),
        Row{{114, 1140, 1141, 1142}, {}, {}, {}, nullptr, &rebuildProducts},
        addColumn({1150}, "Products", "thumbnailVersion", "TEXT DEFAULT NULL",
                  "Case:1150--Rivette Database update process has not been comeleted successfully."),
        addColumn({1160}, "Products", "launchToolId", "TEXT DEFAULT ''", case1160),
        addColumn({}, "Products", "launchToolType", "TEXT DEFAULT ''", case1160),
        addColumn({}, "ProductFilters", "productmetalanguage", "TEXT DEFAULT NULL",
                  "Case:1116--Rivette Database update process has not been comeleted successfully."),
        addColumn({1170, 1171}, "ProductFilters", "productmetapublisher", "TEXT DEFAULT NULL",
                  "Case:1170-1171--Rivette Database update process has not been comeleted successfully."),
        addColumn({1181}, "Products", "folder", "TEXT DEFAULT NULL", case1180),
        addColumn({}, "Products", "parent", "TEXT DEFAULT NULL", case1180),
        // Every older file: one notification row per id (later duplicates go).
        Row{{},
            {},
            {},
            {},
            nullptr,
            [](Sqlite::Connection &connection) { return DatabaseConnect::createNotificationIndex(connection); }},
    };
    // The rows are built once, at the first call, and live until the program ends, so returning a
    // reference is sound.
    return rows;
}

} // namespace

QStringList rebuiltProductsColumns()
{
    // Each entry must start with the column name followed by a blank, because rebuildProducts cuts
    // the name off there. Each name must also exist in the old Products table when the rebuild
    // runs, since the copy selects it by name.
    return {QStringLiteral("ProductId TEXT DEFAULT ''"),
            QStringLiteral("ProductType TEXT DEFAULT ''"),
            QStringLiteral("RenderMetaData TEXT DEFAULT ''"),
            QStringLiteral("Title TEXT DEFAULT ''"),
            QStringLiteral("ISBN13 TEXT DEFAULT ''"),
            QStringLiteral("ReadingLevel TEXT DEFAULT ''"),
            QStringLiteral("GridThumbnailPath TEXT DEFAULT ''"),
            QStringLiteral("ListThumbnailPath TEXT DEFAULT ''"),
            QStringLiteral("isThumbnailDownloaded TEXT DEFAULT ''"),
            QStringLiteral("isProductDownloaded TEXT DEFAULT ''"),
            QStringLiteral("ProductServerPath TEXT DEFAULT ''"),
            QStringLiteral("Downloaded TEXT DEFAULT ''"),
            QStringLiteral("TotalSize TEXT DEFAULT ''"),
            QStringLiteral("Author TEXT DEFAULT ''"),
            QStringLiteral("isArchived TEXT DEFAULT ''"),
            QStringLiteral("TotalContent TEXT DEFAULT ''"),
            QStringLiteral("ModifiedDate DATE"),
            QStringLiteral("ReadingLevelAsDigit INTEGER DEFAULT 0"),
            QStringLiteral("isProductExtracted TEXT DEFAULT ''"),
            QStringLiteral("ProductOrder INTEGER DEFAULT 0"),
            QStringLiteral("ContentVersion TEXT DEFAULT ''"),
            QStringLiteral("NewContentVersion TEXT DEFAULT ''"),
            QStringLiteral("ForceUpdate TEXT DEFAULT ''"),
            QStringLiteral("description TEXT DEFAULT ''"),
            QStringLiteral("keywords TEXT DEFAULT ''"),
            QStringLiteral("ReaderThemeId TEXT DEFAULT ''"),
            QStringLiteral("ReaderThemeVersion TEXT DEFAULT ''"),
            QStringLiteral("isAvlToTeachers TEXT DEFAULT ''")};
}

bool rebuildProducts(Sqlite::Connection &connection)
{
    const QStringList definitions = rebuiltProductsColumns();
    QStringList names;
    // Takes the part before the first blank: "ProductOrder INTEGER DEFAULT 0" gives
    // "ProductOrder".
    for (const QString &definition : definitions)
        names << definition.section(QLatin1Char(' '), 0, 0);
    const QString columns = definitions.join(QStringLiteral(", "));
    // The rows are copied out, the table is dropped and made again, and the rows are copied back.
    // The first copy names its columns, so the column order of the old table does not matter; the
    // second can use SELECT * because both new tables come from the same definitions. Copied
    // values stay as they were, NULL included: the new defaults apply only to later inserts.
    // Columns outside the list, and indexes on the old table, go with the DROP.
    const std::pair<QString, const char *> steps[] = {
        {QStringLiteral("CREATE TEMPORARY TABLE IF NOT EXISTS Products_backup(%1)").arg(columns),
         "CREATE TEMPORARY TABLE"},
        {QStringLiteral("INSERT INTO Products_backup SELECT %1 FROM Products").arg(names.join(QLatin1Char(','))),
         "INSERT IN TEMPORARY TABLE"},
        {QStringLiteral("DROP TABLE Products"), "DROP Products TABLE"},
        {QStringLiteral("CREATE TABLE IF NOT EXISTS Products(%1)").arg(columns), "CREATE Products TABLE"},
        {QStringLiteral("INSERT INTO Products SELECT * FROM Products_backup"), "INSERT IN Products TABLE"},
        {QStringLiteral("DROP TABLE Products_backup"), "DROP Products_backup TABLE"},
    };
    // A savepoint works both inside an open transaction and outside one, where a plain BEGIN would
    // fail inside. Nothing has been changed yet if this step fails, so there is nothing to undo.
    if (!SchemaSteps::executeQuery(connection, QStringLiteral("SAVEPOINT products_rebuild"))) {
        qCWarning(lcProductDb, "Failed to update data to DB : Products Table : ERROR %s",
                  qUtf8Printable(connection.errorMessage()));
        return false;
    }
    bool success = true;
    for (const auto &[sql, what] : steps) {
        // Stops at the first failure, since each step needs the one before it: dropping Products
        // after a failed copy would lose the rows.
        if (!SchemaSteps::executeQuery(connection, sql)) {
            qCWarning(lcProductDb, "Failed to %s.", what);
            success = false;
            break;
        }
        qCInfo(lcProductDb, "%s update process has been completed successfully.", what);
    }
    // Undoes the steps already done, the DROP included, so the old table and its rows are back.
    if (!success)
        SchemaSteps::executeQuery(connection, QStringLiteral("ROLLBACK TO products_rebuild"));
    // Needed on both paths: ROLLBACK TO undoes the changes but leaves the savepoint open, and
    // RELEASE closes it. After a success it keeps the changes, and commits them when no outer
    // transaction is open.
    SchemaSteps::executeQuery(connection, QStringLiteral("RELEASE products_rebuild"));
    if (success)
        qCInfo(lcProductDb, "data updateSQL to DB : Products Table");
    return success;
}

bool runSteps(Sqlite::Connection &connection, qint64 storedVersion)
{
    // The category is passed along so that the chain's messages appear under the product
    // database's name.
    return SchemaSteps::runChain(connection, storedVersion, chain(), lcProductDb());
}

} // namespace ProductDbUpgrade
