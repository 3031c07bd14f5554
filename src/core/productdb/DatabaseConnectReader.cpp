// Reader engine versions, reader themes and the stored thumbnail version.
#include "core/productdb/DatabaseConnect.h"

#include "core/productdb/ProductDbLog.h"
#include "core/productdb/ProductDbSupport.h"
#include "platform/Sqlite.h"

#include <cmath>

using namespace ProductDb;

namespace {

// Theme ids are decimal as a rule (compared like SQLite compared the number);
// any other id is compared as the exact text.
QString themeIdText(const QVariant &id)
{
    // A missing or null id comes back from textForm as the text "(null)" and is then compared like
    // any other text.
    const QString text = textForm(id);
    // A digit text of up to 19 characters loses its leading zeros, so "007" and "7" name one
    // theme; "dark-1" or a longer number has no canonical form and stays as it is. Writing and
    // lookup both pass through here, so they agree on the form.
    return canonicalProductId(text).value_or(text);
}

} // namespace

// --- reader engine versions -------------------------------------------------------------

std::optional<QString> DatabaseConnect::getReaderVersionFromDatabase(const QString &readerName)
{
    Sqlite::Connection connection;
    if (!openDatabase(connection, Sqlite::OpenMode::ReadOnly))
        return std::nullopt;
    Sqlite::Statement statement =
        connection.prepare(QStringLiteral("SELECT Reader_Version_Update FROM Reader_Types WHERE Reader_Name = ?"));
    if (!statement.isValid() || !statement.bindText(1, readerName))
        return std::nullopt;
    std::optional<QString> version;
    // Every row is read and the last non-NULL version wins: rows "1.0", NULL, "1.2" give "1.2".
    // The query has no ORDER BY, so with several rows of one name the order is SQLite's choice.
    while (statement.next()) {
        const QString value = statement.text(0);
        if (!value.isNull())
            version = value;
    }
    return version;
}

std::optional<QStringList> DatabaseConnect::getReaderNameFromDatabase()
{
    Sqlite::Connection connection;
    if (!openDatabase(connection, Sqlite::OpenMode::ReadOnly))
        return std::nullopt;
    const QStringList names = readColumn(connection, QStringLiteral("Select Reader_Name from Reader_Types"), {});
    // readColumn also returns an empty list when its query cannot be prepared, so no value here
    // means a failure or a table without names. A returned list has at least one name.
    if (names.isEmpty())
        return std::nullopt;
    return names;
}

bool DatabaseConnect::updateReaderVersionToDatabase(const QString &readerName, const QString &readerVersion)
{
    static const char *operation = "DatabaseConnect::updateReaderVersionToDatabase:ReaderVersion:";
    Sqlite::Connection connection;
    // Declared after the connection, so it is destroyed first, while the connection it was made
    // with still exists. It begins only in beginWrite, once the connection is open.
    Sqlite::Transaction transaction(connection);
    if (!beginWrite(connection, transaction, operation))
        return false;
    // Stored by engine name: the row of that name is updated, or made.
    Sqlite::Statement count =
        connection.prepare(QStringLiteral("SELECT count(*) FROM Reader_Types WHERE Reader_Name = ?"));
    // count(*) yields a row even for an unknown name, so a false next() is a failure and not a
    // missing reader.
    if (!count.isValid() || !count.bindText(1, readerName) || !count.next())
        return false;
    const bool exists = count.intValue(0) > 0;
    // Ends the SELECT here, so that it is no longer open on this connection during the write and
    // the commit.
    count.finalize();
    // The values follow the placeholders of each statement: the UPDATE takes the version first,
    // the INSERT the name first.
    const bool ok =
        exists ? runWrite(operation, connection,
                          QStringLiteral("UPDATE Reader_Types SET Reader_Version_Update = ? WHERE Reader_Name=? "),
                          {readerVersion, readerName})
               : runWrite(operation, connection,
                          QStringLiteral(
                              "INSERT OR IGNORE INTO Reader_Types(Reader_Name,Reader_Version_Update) VALUES(?,?)"),
                          {readerName, readerVersion});
    // The commit is tried only after a successful write.
    return ok && transaction.commit();
}

void DatabaseConnect::insertReaderDataToTable(const QVariantMap &versionsByName)
{
    // Each entry is written on its own, with no transaction around the loop: a failed one does not
    // undo the others, and the loop goes on to the next.
    for (auto it = versionsByName.constBegin(); it != versionsByName.constEnd(); ++it) {
        Sqlite::Connection connection;
        if (!openDatabase(connection, Sqlite::OpenMode::ReadWrite))
            continue;
        // OR IGNORE skips a row that would break a uniqueness rule instead of replacing the stored
        // one. A null version in the map is written as the text "(null)".
        runWrite("DatabaseConnect::insertReaderDataToTable:", connection,
                 QStringLiteral("INSERT OR IGNORE INTO Reader_Types(Reader_Name,Reader_Version_Update) VALUES(?,?)"),
                 {it.key(), textForm(*it)});
    }
}

QString DatabaseConnect::readerVersionText(double storedVersion)
{
    // Narrowed as the stored single-precision value, at most two fraction
    // digits, always with a dot: the text must not depend on the user's locale.
    const double value = std::round(double(float(storedVersion)) * 100.0) / 100.0;
    // Two fixed digits first, then trimming: 2.0 goes "2.00", "2.", "2", and 1.1 goes "1.10",
    // "1.1".
    QString text = QString::number(value, 'f', 2);
    // The dot is still in the text and stops this loop, so the zero of 10 survives: "10.00"
    // becomes "10." and then "10", not "1".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // A small negative value such as -0.004 rounds to negative zero, whose trimmed text can be
    // "-0".
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

void DatabaseConnect::updateReaderVersionColumn(const QString &columnName, Sqlite::Connection &connection)
{
    Sqlite::Statement statement =
        connection.prepare(QStringLiteral("SELECT Reader_Name,Reader_Version FROM Reader_Types"));
    if (!statement.isValid())
        return;
    // Gathered first: the updates run on the same connection.
    QList<std::pair<QString, QString>> rows;
    // Reader_Version is read as a number and turned into text here, so a stored 1.10 is written as
    // "1.1".
    while (statement.next())
        rows.append({statement.text(0), readerVersionText(statement.doubleValue(1))});
    statement.finalize();
    // Results are not collected: a row that fails is logged by runWrite and the remaining rows are
    // still updated.
    for (const auto &[name, version] : rows)
        updateReaderVersionColumn(columnName, version, connection, name);
}

// Writes one version text into the given column for every row with that reader name;
// oldReaderVersion is the new content of the column, not a condition on the old one.
bool DatabaseConnect::updateReaderVersionColumn(const QString &columnName, const QString &oldReaderVersion,
                                                Sqlite::Connection &connection, const QString &readerName)
{
    static const char *operation =
        "DatabaseConnect::updateReaderVersionColumn:oldReaderVersion:databaseHandle:readerName:";
    // Only the version columns of the table may be named.
    if (columnName != QLatin1String("Reader_Version_Update") && columnName != QLatin1String("Reader_Version")) {
        qCWarning(lcProductDb, "%s: refused column '%s'", operation, qUtf8Printable(columnName));
        return false;
    }
    // A null name is bound as SQL NULL. "Reader_Name = NULL" is true for no row, so the statement
    // then runs without changing anything.
    const Sqlite::Value name = readerName.isNull() ? Sqlite::Value() : Sqlite::Value(readerName);
    // A column name cannot be a bound parameter, so it is put into the SQL text; the check above
    // is what limits it to the two known names.
    return runWrite(operation, connection,
                    QStringLiteral("UPDATE Reader_Types SET %1 = ? WHERE Reader_Name = ?").arg(columnName),
                    {oldReaderVersion, name});
}

// --- reader themes -----------------------------------------------------------------------------

bool DatabaseConnect::insertOrUpdateReaderThemeInfoToTable(const QVariantMap &themeInfo)
{
    static const char *operation = "DatabaseConnect::insertOrUpdateReaderThemeInfoToTable:";
    const QString id = themeIdText(themeInfo.value(QStringLiteral("readerThemeId")));
    // A missing version is stored as an empty text, unlike a missing id, which becomes "(null)".
    const QString version = textForm(themeInfo, QStringLiteral("readerThemeVersion"), true);
    Sqlite::Connection connection;
    Sqlite::Transaction transaction(connection);
    if (!beginWrite(connection, transaction, operation))
        return false;
    int count = 0;
    {
        // The inner block ends the count statement before the write runs on the same connection.
        Sqlite::Statement statement =
            connection.prepare(QStringLiteral("Select count(ReaderThemeId) from ReaderTheme where ReaderThemeId = ?"));
        if (statement.isValid() && statement.bindText(1, id) && statement.next())
            count = statement.intValue(0);
    }
    // Both statements name the version before the id, so one value list serves either; keep that
    // order when changing them.
    const bool ok =
        runWrite(operation, connection,
                 count != 0 ? QStringLiteral("Update ReaderTheme SET ReaderThemeVersion = ? WHERE ReaderThemeId = ?")
                            : QStringLiteral("INSERT INTO ReaderTheme(ReaderThemeVersion, ReaderThemeId) VALUES(?,?)"),
                 {version, id});
    return ok && transaction.commit();
}

namespace {

QVariantMap themeFromRow(const Sqlite::Statement &statement)
{
    QVariantMap theme;
    const QString id = statement.text(0);
    const QString version = statement.text(1);
    // A NULL column leaves its key out of the map, so callers can tell it from a stored text.
    if (!id.isNull())
        theme.insert(QStringLiteral("readerThemeId"), id);
    if (!version.isNull())
        theme.insert(QStringLiteral("readerThemeVersion"), version);
    return theme;
}

} // namespace

QVariantList DatabaseConnect::getAllReaderThemesData()
{
    QVariantList themes;
    Sqlite::Connection connection;
    if (!openDatabase(connection, Sqlite::OpenMode::ReadOnly))
        return themes;
    Sqlite::Statement statement =
        connection.prepare(QStringLiteral("SELECT ReaderThemeId, ReaderThemeVersion FROM ReaderTheme"));
    // A statement that could not be prepared ends the loop at once, so a failure looks the same as
    // an empty table.
    while (statement.isValid() && statement.next())
        themes.append(themeFromRow(statement));
    return themes;
}

QVariantMap DatabaseConnect::getReaderThemeDataForReaderThemeWithId(const QVariant &themeId)
{
    Sqlite::Connection connection;
    if (!openDatabase(connection, Sqlite::OpenMode::ReadOnly))
        return {};
    Sqlite::Statement statement = connection.prepare(
        QStringLiteral("SELECT ReaderThemeId, ReaderThemeVersion FROM ReaderTheme WHERE ReaderThemeId = ?"));
    // Only the first matching row is used. No match and a failed query both give an empty map.
    if (!statement.isValid() || !statement.bindText(1, themeIdText(themeId)) || !statement.next())
        return {};
    return themeFromRow(statement);
}

QString DatabaseConnect::getthubmailVersionForProductWithId(const QString &productId)
{
    // One product's read is the many products' read of one.
    const QString none(QLatin1String(""));
    const auto id = canonicalProductId(productId);
    // The canonical id is both the request and the lookup key: "0042" asks for "42" and looks up
    // "42". An invalid id or an absent product gives an empty text that is not null.
    return id ? getThumbnailVersionsForProductIds({*id}).value(*id, none) : none;
}

QHash<QString, QString> DatabaseConnect::getThumbnailVersionsForProductIds(const QStringList &productIds)
{
    QHash<QString, QString> versions;
    const Sqlite::DecimalSet ids = idSet(productIds);
    // With no valid id the answer is already known, so the database is not opened.
    if (ids.size() == 0)
        return versions;
    Sqlite::Connection connection;
    if (!openDatabase(connection, Sqlite::OpenMode::ReadOnly))
        return versions;
    Sqlite::Statement statement = connection.prepare(
        QStringLiteral("SELECT ProductId, thumbnailVersion FROM Products WHERE in_decimal_set(ProductId, ?)"));
    // The set is bound by its address. It is declared before the statement and therefore outlives
    // it; keep that order.
    if (!statement.isValid() || !statement.bindDecimalSet(1, &ids))
        return versions;
    versions.reserve(ids.size());
    // The first row of an id counts, as the one-product read takes it.
    while (statement.next()) {
        const QString id = statement.text(0);
        // A first row whose version is NULL also counts: it stores an empty text, and a later row
        // of the same id does not replace it. Ids without a row get no entry.
        if (!id.isNull() && !versions.contains(id)) {
            const QString value = statement.text(1);
            versions.insert(id, value.isNull() ? QString(QLatin1String("")) : value);
        }
    }
    return versions;
}
