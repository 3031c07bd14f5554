// The product database file, its first copy from the bundle and the schema
// operations.
#include "core/productdb/DatabaseConnect.h"

#include "core/productdb/ProductDbLog.h"
#include "core/productdb/ProductDbSupport.h"
#include "core/util/DatabaseFileCheck.h"
#include "platform/AtomicFile.h"
#include "platform/Bundle.h"
#include "platform/Sqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <mutex>

namespace {

std::mutex copyMutex;
// The database files found whole or made from the ready-made one; each is
// checked once, at its first use. A new folder source starts afresh.
QSet<QString> checkedFiles;

std::mutex folderMutex;
std::function<QString()> folderSource;

// The data folder as its source says now; empty without one.
QString dataFolder()
{
    std::function<QString()> source;
    {
        std::lock_guard lock(folderMutex);
        source = folderSource;
    }
    return source ? source() : QString();
}

bool isIdentifier(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return pattern.match(text).hasMatch();
}

// A default value the ALTER statement may carry: a number, NULL, or a quoted
// text without quotes inside.
bool isDefaultLiteral(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^(-?[0-9]+(\\.[0-9]+)?|NULL|null|'[^']*')$"));
    return pattern.match(text).hasMatch();
}

// The tables of the ready-made database; a file without one of them is no
// product database.
const QStringList kExpectedTables = {QStringLiteral("Products"),          QStringLiteral("ProductFilters"),
                                     QStringLiteral("PurchasedProducts"), QStringLiteral("Product_Collection"),
                                     QStringLiteral("Reader_Types"),      QStringLiteral("ReaderTheme"),
                                     QStringLiteral("User_Notifications")};

} // namespace

void DatabaseConnect::setDataFolderSource(std::function<QString()> source)
{
    {
        std::lock_guard lock(folderMutex);
        folderSource = std::move(source);
    }
    std::lock_guard lock(copyMutex);
    checkedFiles.clear();
}

QString DatabaseConnect::connectToDatabase()
{
    const QString folder = dataFolder();
    if (folder.isEmpty())
        return {};
    const QString path = QDir(folder).filePath(QStringLiteral("Dodizi") + QLatin1Char('.') + QStringLiteral("sqlite"));

    std::lock_guard lock(copyMutex);
    if (QFileInfo::exists(path)) {
        // First use of this file: a damaged one would leave the shelf empty
        // and fail every write, so it is replaced by the ready-made one.
        switch (DatabaseFileCheck::onFirstUse(path, checkedFiles, kExpectedTables, lcProductDb(), "product database")) {
        case DatabaseFileCheck::FirstUse::Use:
            return path;
        case DatabaseFileCheck::FirstUse::Refuse:
            return {};
        case DatabaseFileCheck::FirstUse::Replace:
            break;
        }
    }

    // Journal files left by a deleted database belong to no file any more;
    // opened beside the fresh copy they would be taken as its own and
    // corrupt it. Connections still holding the deleted file go first.
    Sqlite::Connection::closePooled(path);
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));

    QString error;
    const QString source = Bundle::pathForResource(QStringLiteral("Dodizi"), QStringLiteral("sqlite"));
    if (source.isEmpty()) {
        error = QStringLiteral("The bundle has no ready-made database.");
    } else {
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly)) {
            error = in.errorString();
        } else {
            // Written through a temporary file and renamed, so a crash never
            // leaves half a database where the next call would take it as whole.
            if (const Status written = AtomicFile::write(path, in.readAll()); !written)
                error = written.message();
        }
    }
    if (!error.isEmpty()) {
        qCWarning(lcProductDb, "Failed to create writable database file with message '%s'.", qUtf8Printable(error));
        // No path: a caller that could create files must not make an empty
        // database in its place.
        return {};
    }
    // Our own copy of the ready-made file needs no check.
    checkedFiles.insert(path);
    return path;
}

bool DatabaseConnect::alterSQLTable(const QString &tableName, const QString &columnName, const QString &dataType,
                                    const QString &defaultValue)
{
    if (!isIdentifier(tableName) || !isIdentifier(columnName) || !isIdentifier(dataType) ||
        !isDefaultLiteral(defaultValue)) {
        qCWarning(lcProductDb, "alterSQLTable: refused column %s.%s", qUtf8Printable(tableName),
                  qUtf8Printable(columnName));
        return false;
    }
    // Opened read-write without the create flag: a missing file stays missing.
    Sqlite::Connection connection;
    if (!ProductDb::openDatabase(connection, Sqlite::OpenMode::ReadWrite))
        return false;
    const QString sql =
        QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3 DEFAULT %4").arg(tableName, columnName, dataType, defaultValue);
    Sqlite::Statement statement = connection.prepare(sql);
    return statement.isValid() && statement.run();
}

void DatabaseConnect::updateDatabaseSchema()
{
    alterSQLTable(QStringLiteral("Products"), QStringLiteral("ProductOrder"), QStringLiteral("INTEGER"),
                  QStringLiteral("0"));
}

bool DatabaseConnect::createIndexes(Sqlite::Connection &connection)
{
    QString sql = QStringLiteral("CREATE INDEX IF NOT EXISTS Products_ProductId ON Products(ProductId);"
                                 "CREATE INDEX IF NOT EXISTS ProductFilters_ProductId ON ProductFilters(ProductId);");
    for (const char *column :
         {"grade", "subjects", "readinglevel", "theme", "dralevel", "readingearly", "readingguided", "contentgroup",
          "popularcat", "productmetalanguage", "productmetapublisher"}) {
        // Replaces the earlier full index of the column by the one of its filled rows.
        sql += QStringLiteral("DROP INDEX IF EXISTS ProductFilters_%1;"
                              "CREATE INDEX IF NOT EXISTS ProductFilters_%1_set ON ProductFilters(%1, ProductId) "
                              "WHERE %1 <> '';")
                   .arg(QLatin1String(column));
    }
    if (const Status made = connection.execute(sql); !made) {
        qCWarning(lcProductDb, "createIndexes: %s", qUtf8Printable(made.message()));
        return false;
    }
    return true;
}

bool DatabaseConnect::checkpoint()
{
    const QString folder = dataFolder();
    if (folder.isEmpty())
        return false;
    const QString path = QDir(folder).filePath(QStringLiteral("Dodizi.sqlite"));
    if (!QFileInfo::exists(path))
        return true; // nothing to copy, nothing lost
    bool done = false;
    {
        Sqlite::Connection connection;
        if (!connection.open(path, Sqlite::OpenMode::ReadWrite))
            return false;
        // Columns: busy (0 when it completed), WAL frames, frames checkpointed.
        Sqlite::Statement statement = connection.prepare(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        done = statement.isValid() && statement.next() && statement.intValue(0) == 0;
    }
    // No connection of ours may keep the file or its WAL open across a copy or swap.
    Sqlite::Connection::closePooled(path);
    if (!done)
        qCWarning(lcProductDb, "checkpoint: the database is in use; the file alone may lack recent rows");
    return done;
}
