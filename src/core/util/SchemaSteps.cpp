/*
 * Brings a database schema forward by entering a list of rows at the stored version and working
 * through the rest. Each guard is checked against the live database just before its row, so it
 * sees what earlier rows changed, and a repeated run skips guarded work that is already done.
 */
#include "core/util/SchemaSteps.h"

#include <algorithm>

#include <sqlite3.h>

namespace SchemaSteps {

bool executeQuery(Sqlite::Connection &connection, const QString &sql)
{
    Sqlite::Statement statement = connection.prepare(sql);
    // One step is enough for schema changes and other statements that return no rows.
    return statement.isValid() && statement.step() == SQLITE_DONE;
}

bool columnMissing(Sqlite::Connection &connection, const QString &column, const QString &table)
{
    // Identifiers cannot be bound as parameters, so they are put into the text. Any prepare error
    // counts as missing.
    return !connection.prepare(QStringLiteral("SELECT %1 FROM %2").arg(column, table)).isValid();
}

bool tableExists(Sqlite::Connection &connection, const QString &table)
{
    Sqlite::Statement statement =
        connection.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?"));
    return statement.isValid() && statement.bindText(1, table) && statement.next();
}

bool runChain(Sqlite::Connection &connection, qint64 storedVersion, const std::vector<Row> &rows,
              const QLoggingCategory &category)
{
    // With rows entered by {1}, {2, 3} and {}, stored version 3 starts at the second row and goes
    // on to the third.
    const auto entry = std::find_if(rows.begin(), rows.end(), [&](const Row &row) {
        return std::find(row.entries.begin(), row.entries.end(), storedVersion) != row.entries.end();
    });
    bool success = true;
    for (auto row = entry; row != rows.end(); ++row) {
        bool due = true;
        if (!row->column.isEmpty())
            due = columnMissing(connection, row->column, row->table);
        else if (!row->table.isEmpty())
            due = !tableExists(connection, row->table);
        if (!due)
            continue;
        if (!row->statement.isEmpty() && !executeQuery(connection, row->statement)) {
            qCWarning(category, "%s", row->failureLog);
            success = false;
        }
        if (row->action && !row->action(connection))
            success = false;
    }
    return success;
}

} // namespace SchemaSteps
