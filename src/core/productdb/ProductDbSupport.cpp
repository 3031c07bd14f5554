/*
 * Turns record values and ids into the texts the product database stores and compares, and runs
 * its SQL with shared connection settings and failure messages. A write goes through beginWrite,
 * which opens the connection and starts the transaction, then one or more runWrite calls on that
 * connection, then a commit. Both forms of runWrite end in runPrepared, which checks, binds and
 * steps the statement. Failures come back as false, an empty list or no value, so callers must
 * test the result before they commit or use it.
 */
#include "core/productdb/ProductDbSupport.h"

#include "core/util/ValueText.h"

#include "core/productdb/DatabaseConnect.h"
#include "core/productdb/ProductDbLog.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/NumberText.h"

#include <QDateTime>

#include <array>

namespace ProductDb {

QString textForm(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("(null)");
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    // QVariant's own text for a bool would be "true" or "false"; the database texts use "1" and
    // "0".
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toString();
    // A type with no conversion to text, such as a map, is treated like a missing value.
    default:
        return value.canConvert<QString>() ? value.toString() : QStringLiteral("(null)");
    }
}

QString textForm(const QVariantMap &record, const QString &key, bool emptyWhenMissing)
{
    const auto it = record.constFind(key);
    // A key that is present with a null value counts as missing too, so emptyWhenMissing covers
    // both cases.
    if (it == record.constEnd() || !it->isValid() || it->isNull())
        return emptyWhenMissing ? QString(QLatin1String("")) : QStringLiteral("(null)");
    return textForm(*it);
}

std::optional<QString> canonicalProductId(const QString &id)
{
    // The length is tested before the zeros are dropped, so a text of 20 digits is refused even
    // when it starts with zeros.
    if (id.isEmpty() || id.size() > 19)
        return std::nullopt;
    // Only the ASCII digits pass; a sign, a blank or a digit of another script makes the whole id
    // invalid.
    for (const QChar c : id) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    qsizetype first = 0;
    // Stops before the last character, so "000" gives "0" and not an empty text; "0042" gives
    // "42".
    while (first < id.size() - 1 && id.at(first) == QLatin1Char('0'))
        ++first;
    return id.mid(first);
}

QString idListJson(const QStringList &ids)
{
    // Canonical ids are digits only, so they need no escaping inside the JSON text.
    QString json;
    json.reserve(ids.size() * 8 + 2);
    json += QLatin1Char('[');
    bool first = true;
    // Invalid ids are skipped, while order and duplicates stay: "007", "x", "7" give ["7","7"].
    // With no valid id the result is [], which matches no row.
    for (const QString &id : ids) {
        const auto canonical = canonicalProductId(id);
        if (!canonical)
            continue;
        // The comma depends on what was written so far and not on the list position, because the
        // first ids may have been skipped.
        if (!first)
            json += QLatin1Char(',');
        first = false;
        json += QLatin1Char('"') + *canonical + QLatin1Char('"');
    }
    json += QLatin1Char(']');
    return json;
}

bool readsAsTrue(const QString &text)
{
    return ValueText::truth(text);
}

int integerValue(const QString &text)
{
    // The limits passed are those of int, since the result is narrowed to int.
    return int(leadingInteger(text, INT_MIN, INT_MAX));
}

QString currentTimestamp()
{
    // The fixed " +0000" is right only because the time is taken in UTC. All parts have a fixed
    // width, largest unit first, so comparing two such texts compares their times.
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

std::optional<QString> facetColumn(const QString &name)
{
    // A facet column added to ProductFilters needs an entry here too, or its name is not
    // recognised.
    static const std::array<const char *, 11> columns = {"grade",
                                                         "subjects",
                                                         "readinglevel",
                                                         "theme",
                                                         "dralevel",
                                                         "readingearly",
                                                         "readingguided",
                                                         "contentgroup",
                                                         "popularcat",
                                                         "productmetalanguage",
                                                         "productmetapublisher"};
    for (const char *column : columns) {
        const QString text = QString::fromLatin1(column);
        // Returns the spelling of the list and not the caller's, so "Grade" gives "grade" and only
        // names from this list come out.
        if (name.compare(text, Qt::CaseInsensitive) == 0)
            return text;
    }
    return std::nullopt;
}

QString sortRecentText()
{
    return CustomLocalizedString("ID_LABEL_OPTIONS_MENU_RECENT");
}

QString sortTitleText()
{
    return CustomLocalizedString("ID_LABEL_OPTIONS_MENU_TITLE");
}

QString sortThemeText()
{
    return CustomLocalizedString("ID_LABEL_OPTIONS_MENU_THEME");
}

bool openDatabase(Sqlite::Connection &connection, Sqlite::OpenMode mode)
{
    // WAL with synchronous=NORMAL: a commit is one append to the WAL and no
    // fsync, and readers never wait for the writer. Every committed row
    // survives any crash of the application (the WAL is in the file system);
    // a power loss or system crash may lose the last commits before the next
    // checkpoint, never the file's consistency. The WAL survives only while a
    // connection is open, which the pooled connections guarantee; anything
    // that copies or replaces the file first runs DatabaseConnect::checkpoint().
    // A larger cache keeps a large library's rows and indexes in memory between calls.
    static const QStringList writerSetup = {
        QStringLiteral("PRAGMA journal_mode=WAL"), QStringLiteral("PRAGMA synchronous=NORMAL"),
        QStringLiteral("PRAGMA cache_size=-16000"), QStringLiteral("PRAGMA temp_store=MEMORY")};
    // Readers leave out the journal mode: WAL is recorded in the database file itself, so it holds
    // for them once a writer has set it. A negative cache_size counts KiB, here 16000 KiB, about
    // 16 MB for each connection.
    static const QStringList readerSetup = {QStringLiteral("PRAGMA cache_size=-16000"),
                                            QStringLiteral("PRAGMA temp_store=MEMORY")};
    return connection.openPooled(DatabaseConnect::connectToDatabase(), mode,
                                 mode == Sqlite::OpenMode::ReadWrite ? writerSetup : readerSetup);
}

bool beginWrite(Sqlite::Connection &connection, Sqlite::Transaction &transaction, const char *operation)
{
    // The open must come first: the transaction was made with this connection before it was opened
    // and can begin only on an open one.
    if (!openDatabase(connection, Sqlite::OpenMode::ReadWrite))
        return false;
    if (const Status begun = transaction.begin(); !begun) {
        qCWarning(lcProductDb, "%s: cannot begin: %s", operation, qUtf8Printable(begun.message()));
        return false;
    }
    return true;
}

bool commitWrite(Sqlite::Transaction &transaction, const char *operation)
{
    if (const Status committed = transaction.commit(); !committed) {
        qCWarning(lcProductDb, "%s: commit failed: %s", operation, qUtf8Printable(committed.message()));
        return false;
    }
    return true;
}

Sqlite::DecimalSet idSet(const QStringList &ids)
{
    // The ids canonicalProductId accepts: up to 19 digits, leading zeros allowed.
    Sqlite::DecimalSet set;
    for (const QString &id : ids)
        set.insert(id);
    return set;
}

void logPrepareFailure(const char *operation, Sqlite::Connection &connection)
{
    // The text and code are the connection's latest error, so this must be called right after the
    // failure, before another call on the connection replaces them.
    qCWarning(lcProductDb, "%s: prepare failure '%s' (%d)", operation, qUtf8Printable(connection.errorMessage()),
              connection.errorCode());
}

void logBindFailure(const char *operation, int index, Sqlite::Connection &connection)
{
    qCWarning(lcProductDb, "%s: bind #%d failure '%s' (%d)", operation, index,
              qUtf8Printable(connection.errorMessage()), connection.errorCode());
}

void logStepFailure(const char *operation, Sqlite::Connection &connection)
{
    qCWarning(lcProductDb, "%s: step failure: '%s'", operation, qUtf8Printable(connection.errorMessage()));
}

namespace {

// Shared by both runWrite forms. It stops at the first step that fails and logs that step only, so
// one failed write gives one message.
bool runPrepared(const char *operation, Sqlite::Connection &connection, Sqlite::Statement &statement,
                 const std::vector<Sqlite::Value> &values)
{
    if (!statement.isValid()) {
        logPrepareFailure(operation, connection);
        return false;
    }
    // bindAll reports through this variable which parameter it could not bind, for the log
    // message.
    int failed = 0;
    if (!statement.bindAll(values, &failed)) {
        logBindFailure(operation, failed, connection);
        return false;
    }
    if (!statement.run()) {
        logStepFailure(operation, connection);
        return false;
    }
    return true;
}

} // namespace

bool runWrite(const char *operation, Sqlite::Connection &connection, const QString &sql,
              const std::vector<Sqlite::Value> &values)
{
    // The statement is local, so it ends with this call and is not left open on the connection
    // when the caller commits.
    Sqlite::Statement statement = connection.prepare(sql);
    return runPrepared(operation, connection, statement, values);
}

bool runWrite(const char *operation, StatementCache &cache, const QString &sql,
              const std::vector<Sqlite::Value> &values)
{
    // A reference: the statement belongs to the cache and stays there for the next call with the
    // same SQL.
    Sqlite::Statement &statement = cache.prepared(sql);
    // The failure is logged inside this call, before the reset below, while the error is still
    // there to read.
    const bool ok = runPrepared(operation, cache.connection(), statement, values);
    // A failed step leaves its error in the statement until the reset.
    statement.reset();
    return ok;
}

QStringList readColumn(Sqlite::Connection &connection, const QString &sql, const QStringList &values)
{
    QStringList result;
    Sqlite::Statement statement = connection.prepare(sql);
    // A failure is not logged and gives the same empty list as a query without rows.
    if (!statement.isValid() || !statement.bindAll(values))
        return result;
    while (statement.next()) {
        const QString value = statement.text(0);
        // NULL values are left out, so the list can be shorter than the number of rows and its
        // positions do not match row numbers.
        if (!value.isNull())
            result.append(value);
    }
    return result;
}

} // namespace ProductDb
