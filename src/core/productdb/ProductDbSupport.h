#pragma once

// Helpers shared by the product database operations (not for other areas).

#include "platform/Sqlite.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace ProductDb {

// Text form of a record value: a text itself, a number in decimal, "(null)"
// for a missing key. With emptyWhenMissing, a missing key gives "".
QString textForm(const QVariantMap &record, const QString &key, bool emptyWhenMissing = false);
QString textForm(const QVariant &value);

// A product id is a decimal integer; its canonical form has no sign and no
// leading zeros (the form SQLite's numeric comparison found). No value for
// anything else.
std::optional<QString> canonicalProductId(const QString &id);
// The valid ids of the list in canonical form, as a JSON array text for
// "IN (SELECT value FROM json_each(?))".
QString idListJson(const QStringList &ids);
// The id-list condition operand, bound as one JSON parameter.
inline QString idListOperand()
{
    return QStringLiteral("(SELECT value FROM json_each(?))");
}

// The valid ids of the list, for "in_decimal_set(ProductId, ?)": the same
// rows as "ProductId IN (canonical ids)", without a long list to parse.
Sqlite::DecimalSet idSet(const QStringList &ids);

// A text reads as true: after blanks, a sign and leading zeros its first
// character is Y, y, T, t or 1-9.
bool readsAsTrue(const QString &text);
// Leading decimal integer after blanks and an optional sign; 0 when none.
int integerValue(const QString &text);

// Current UTC time as "2024-03-05 14:07:09 +0000".
QString currentTimestamp();

// The facet column of ProductFilters named by a category id (letter case
// ignored), or no value for a name that is not a facet column.
std::optional<QString> facetColumn(const QString &name);

// Sort texts of the shelf.
QString sortRecentText();
QString sortTitleText();
QString sortThemeText();
inline QString sortLexileText()
{
    return QStringLiteral("Lexile Level");
}

// Opens the product database (never creating it), reusing an idle
// connection to it when there is one.
bool openDatabase(Sqlite::Connection &connection, Sqlite::OpenMode mode);
// Opens the database for writing and begins a transaction on the connection
// (which the transaction was made with); false, logged, when either fails.
bool beginWrite(Sqlite::Connection &connection, Sqlite::Transaction &transaction, const char *operation);
// Commits that transaction; false, logged, when the commit fails.
bool commitWrite(Sqlite::Transaction &transaction, const char *operation);

// Logs a failed writing statement by the shared rule.
void logPrepareFailure(const char *operation, Sqlite::Connection &connection);
void logBindFailure(const char *operation, int index, Sqlite::Connection &connection);
void logStepFailure(const char *operation, Sqlite::Connection &connection);

using StatementCache = Sqlite::StatementCache;

// Prepares, binds and steps one writing statement, logging its failure.
bool runWrite(const char *operation, Sqlite::Connection &connection, const QString &sql,
              const std::vector<Sqlite::Value> &values);
// The same with the statement taken from the cache (and reset after its step).
bool runWrite(const char *operation, StatementCache &cache, const QString &sql,
              const std::vector<Sqlite::Value> &values);
// Adds the comma-separated "productIds" of collection to the stored list of
// the collection named collectionName (the row is made when missing), on the
// caller's connection inside its transaction. False, having written nothing,
// for ids that are not product ids or when the stored row cannot be read.
bool addToCollection(const char *operation, Sqlite::Connection &connection, const QVariantMap &collection,
                     const QString &collectionName);
// Reads the first column of every row as non-NULL texts.
QStringList readColumn(Sqlite::Connection &connection, const QString &sql, const QStringList &values);

} // namespace ProductDb
