#pragma once

#include <QLoggingCategory>
#include <QSet>
#include <QString>
#include <QStringList>

// Judges a database file before its first use, so that a damaged one is set
// aside and replaced rather than failing every read and write (or being taken
// for an old schema at start-up). Used by the product and the reader database.
class DatabaseFileCheck
{
public:
    enum class Verdict {
        Whole,   // SQLite's quick check passes and every expected table is there
        Damaged, // not a database, corrupt, or without an expected table
        Unknown, // not judged now (busy, locked, no permission, I/O)
    };

    // The file at path, expected to hold every table of expectedTables.
    // problem says why a file is not whole (no row content, safe to log).
    static Verdict judge(const QString &path, const QStringList &expectedTables, QString *problem);

    // SQLite's answer says the file's content is bad (as opposed to one that
    // could not be read now).
    static bool isDamageCode(int sqliteCode);

    // Sets the damaged file aside as "<path>.damaged" (replacing an earlier
    // one) so that it can still be looked at; our idle connections to it go
    // first. Empty on success, else why it could not be moved.
    static QString keepDamagedFile(const QString &path);

    enum class Outcome { Whole, Unknown, SetAside, NotMoved };
    // Judges the file at path and sets a damaged one aside, logging what it
    // found under category with name ("product database") as the subject.
    static Outcome setAsideIfDamaged(const QString &path, const QStringList &expectedTables,
                                     const QLoggingCategory &category, const char *name);

    enum class FirstUse { Use, Refuse, Replace };
    // An existing file at its first use in this run (checked: the files found whole so far). A whole file is
    // remembered and used; one not judged now is used and judged again next time; a damaged one is set aside
    // for the ready-made file to replace (Replace), or refused when it could not be moved.
    static FirstUse onFirstUse(const QString &path, QSet<QString> &checked, const QStringList &expectedTables,
                               const QLoggingCategory &category, const char *name);
};
