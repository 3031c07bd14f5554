#pragma once

#include "platform/Sqlite.h"

#include <QString>
#include <QStringList>

// The product database's version steps of the start-up migration, run on the
// migration's connection inside its transaction.
namespace ProductDbUpgrade {

// Runs the steps a database of the stored version needs; false when one
// failed (logged). A version no step names runs nothing.
bool runSteps(Sqlite::Connection &connection, qint64 storedVersion);
// Rebuilds Products with its 28 columns of the 2.0 schema (other columns
// dropped, defaults ''), in a savepoint: false, and Products as it was, when
// a statement failed.
bool rebuildProducts(Sqlite::Connection &connection);
// The rebuilt table's column definitions, in order.
QStringList rebuiltProductsColumns();

} // namespace ProductDbUpgrade
