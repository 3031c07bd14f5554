/*
 * Holds the schema changes of two databases as tables of rows, each pairing stored versions with
 * one SQL statement and the text for its failure. Both entry points build their rows once and hand
 * them, with the caller's connection and stored version, to the same chain runner, whose result
 * they return unchanged.
 */
#include "core/readerdb/ReaderDbUpgrade.h"

#include "core/readerdb/ReaderDbLog.h"
#include "core/util/SchemaSteps.h"

namespace ReaderDbUpgrade {

namespace {

using SchemaSteps::Row;

// Shared by all five column rows, so this text alone does not tell which column failed.
const char *const kReaderFailure = "Case:3--JavaScript Database update process has not been comeleted successfully.";

// The default is pasted into the SQL unquoted: "DueStatus" with "0" gives "ADD COLUMN DueStatus
// TEXT DEFAULT 0", and "null" gives a real NULL. SQLite has no IF NOT EXISTS for a column, so
// repeating such a statement on a table that has the column is an error.
Row assignmentColumn(std::vector<qint64> entries, const char *column, const char *defaultValue)
{
    return Row{std::move(entries), QStringLiteral("AssignmentDetails"), QString::fromLatin1(column),
               QStringLiteral("ALTER TABLE AssignmentDetails ADD COLUMN %1 TEXT DEFAULT %2")
                   .arg(QLatin1String(column), QLatin1String(defaultValue)),
               kReaderFailure};
}

} // namespace

bool runReaderSteps(Sqlite::Connection &connection, qint64 storedVersion)
{
    static const std::vector<Row> rows = {
        assignmentColumn({1, 2, 3}, "DueStatus", "0"),
        assignmentColumn({}, "TeacherProfileImageAdded", "null"),
        assignmentColumn({}, "TeacherProfileImagePath", "null"),
        assignmentColumn({}, "TeacherFirstName", "null"),
        assignmentColumn({}, "TeacherUserName", "null"),
    };
    return SchemaSteps::runChain(connection, storedVersion, rows, lcReaderDb());
}

bool runAnnotationFilesSteps(Sqlite::Connection &connection, qint64 storedVersion)
{
    // The column name stays empty because this row makes a whole table. The primary key leaves
    // transactionID out, so a user has one row per product, object and hot spot whatever the
    // transaction.
    static const std::vector<Row> rows = {
        Row{{1, 2, 180, 181, 182, 190},
            QStringLiteral("AnnotationFilesDataTeacherSubmission"),
            {},
            QStringLiteral("CREATE TABLE IF NOT EXISTS AnnotationFilesDataTeacherSubmission (userID TEXT NOT NULL, "
                           "productID\tTEXT NOT NULL, hotSpotID TEXT NOT NULL, transactionID TEXT, objectID TEXT "
                           "NOT NULL, pageTitle TEXT NOT NULL, fileDownloadPath TEXT, fileLocalPath TEXT, "
                           "fileChecksum TEXT, actionType TEXT, resourceStatus TEXT, isDirty TEXT NOT NULL DEFAULT "
                           "FALSE, resourceTitle TEXT, resourceDescription TEXT, resourceDuration TEXT, "
                           "visibilityToTeacher TEXT, resourceRecordingDataType TEXT, resourceRecordingType TEXT, "
                           "resourceType TEXT, PRIMARY KEY(userID,productID,objectID,hotSpotID))"),
            "Case:1110--AnnotationFilesData Database:AnnotationFilesDataTeacherSubmission Table Creation process "
            "has not been comeleted successfully."},
    };
    return SchemaSteps::runChain(connection, storedVersion, rows, lcReaderDb());
}

} // namespace ReaderDbUpgrade
