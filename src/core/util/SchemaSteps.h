#pragma once

#include "platform/Sqlite.h"

#include <QLoggingCategory>
#include <QString>

#include <functional>
#include <vector>

// The start-up migration's version steps: a chain of schema rows, entered at
// the row that names the stored version and run from there to the end. Table
// and column names come only from the chains' own constants.
namespace SchemaSteps {

// True when the statement ran to completion (a statement yielding a row,
// or one that did not prepare, is false).
bool executeQuery(Sqlite::Connection &connection, const QString &sql);
// True when "SELECT column FROM table" does not prepare: the column (or the
// table) is missing.
bool columnMissing(Sqlite::Connection &connection, const QString &column, const QString &table);
// True when the database holds a table of that name.
bool tableExists(Sqlite::Connection &connection, const QString &table);

struct Row
{
    // The stored versions that enter the chain at this row (none: only reached
    // from an earlier one).
    std::vector<qint64> entries;
    // Guard: with a column, the statement runs when that column of the table
    // is missing; with only a table, when that table is missing; with neither,
    // always.
    QString table;
    QString column;
    QString statement;
    const char *failureLog = nullptr;
    // Runs after the statement (whatever became of it) when the guard called
    // for it; false fails the chain, logged by the action itself.
    std::function<bool(Sqlite::Connection &)> action = {};
};

// Runs the chain from the row the version enters at; every row runs, a failed
// one logs its text. False when any row failed; true (and nothing run) for a
// version no row names.
bool runChain(Sqlite::Connection &connection, qint64 storedVersion, const std::vector<Row> &rows,
              const QLoggingCategory &category);

} // namespace SchemaSteps
