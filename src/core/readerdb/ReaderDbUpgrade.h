#pragma once

#include "platform/Sqlite.h"

// The version steps of the reader and annotation-files databases in the
// start-up migration, run on its connection inside its transaction.
namespace ReaderDbUpgrade {

// Adds the later AssignmentDetails columns (stored versions 1 to 3).
bool runReaderSteps(Sqlite::Connection &connection, qint64 storedVersion);
// Creates the teacher-submission table (stored versions 1, 2, 180 to 182, 190).
bool runAnnotationFilesSteps(Sqlite::Connection &connection, qint64 storedVersion);

} // namespace ReaderDbUpgrade
