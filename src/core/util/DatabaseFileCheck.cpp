/*
 * Decides before first use whether a SQLite file is fit for use, and moves a damaged one out of
 * the way. onFirstUse passes over paths already in the caller's set; for others setAsideIfDamaged
 * asks judge for a verdict and, on damage alone, has keepDamagedFile rename the file. Errors that
 * say nothing about the content end as Unknown, so a lock does not cost a good file its place.
 */
#include "core/util/DatabaseFileCheck.h"

#include "platform/Sqlite.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sqlite3.h>

bool DatabaseFileCheck::isDamageCode(int sqliteCode)
{
    // Extended result codes carry the primary code in their low byte: SQLITE_CORRUPT_INDEX is 779,
    // and 779 & 0xff is 11, SQLITE_CORRUPT.
    const int primary = sqliteCode & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

DatabaseFileCheck::Verdict DatabaseFileCheck::judge(const QString &path, const QStringList &expectedTables,
                                                    QString *problem)
{
    Sqlite::Connection connection;
    // A failed open counts as Unknown whatever its error code.
    if (!connection.open(path, Sqlite::OpenMode::ReadWrite)) {
        *problem = QStringLiteral("cannot be opened");
        return Verdict::Unknown;
    }
    // Reads the connection's latest error, so it must be called straight after the failing step,
    // before another statement runs.
    const auto failure = [&](const QString &what) {
        *problem = what + QStringLiteral(": ") + connection.errorMessage();
        return isDamageCode(connection.errorCode()) ? Verdict::Damaged : Verdict::Unknown;
    };
    {
        Sqlite::Statement check = connection.prepare(QStringLiteral("PRAGMA quick_check"));
        if (!check.isValid())
            return failure(QStringLiteral("quick_check not run"));
        if (check.step() != SQLITE_ROW)
            return failure(QStringLiteral("quick_check failed"));
        const QString first = check.text(0);
        // The check answers with the single row "ok" or with rows that describe the damage; the
        // first is enough, cut to 200 characters for the log.
        if (first != QLatin1String("ok")) {
            *problem = QStringLiteral("quick_check: ") + first.left(200);
            return Verdict::Damaged;
        }
    }
    Sqlite::Statement tables =
        connection.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name=?"));
    if (!tables.isValid())
        return failure(QStringLiteral("tables not read"));
    for (const QString &table : expectedTables) {
        // One prepared statement serves all the names; SQLite refuses to bind to a statement that
        // has been stepped and not reset.
        tables.reset();
        if (!tables.bindText(1, table) || !tables.next())
            return failure(QStringLiteral("tables not read"));
        // count(*) gives a row even for a missing table, so absence shows as 0 and a failed next()
        // is a real error.
        if (tables.intValue(0) != 1) {
            *problem = QStringLiteral("no table %1").arg(table);
            return Verdict::Damaged;
        }
    }
    return Verdict::Whole;
}

QString DatabaseFileCheck::keepDamagedFile(const QString &path)
{
    // Must come before the rename: an open connection would follow the file to its new name.
    Sqlite::Connection::closePooled(path);
    const QString copy = path + QStringLiteral(".damaged");
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(copy).constData()) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return {};
}

DatabaseFileCheck::Outcome DatabaseFileCheck::setAsideIfDamaged(const QString &path, const QStringList &expectedTables,
                                                                const QLoggingCategory &category, const char *name)
{
    QString problem;
    switch (judge(path, expectedTables, &problem)) {
    case Verdict::Whole:
        return Outcome::Whole;
    case Verdict::Unknown:
        qCWarning(category).noquote() << name << "not checked:" << problem;
        return Outcome::Unknown;
    case Verdict::Damaged:
        break;
    }
    if (const QString failed = keepDamagedFile(path); !failed.isEmpty()) {
        qCWarning(category).noquote() << QStringLiteral("%1 %2 is damaged (%3); not moved aside: %4")
                                             .arg(QLatin1String(name), path, problem, failed);
        return Outcome::NotMoved;
    }
    qCWarning(category).noquote() << QStringLiteral("%1 %2 is damaged (%3); kept as %2.damaged, the ready-made one "
                                                    "takes its place")
                                         .arg(QLatin1String(name), path, problem);
    return Outcome::SetAside;
}

DatabaseFileCheck::FirstUse DatabaseFileCheck::onFirstUse(const QString &path, QSet<QString> &checked,
                                                          const QStringList &expectedTables,
                                                          const QLoggingCategory &category, const char *name)
{
    if (checked.contains(path))
        return FirstUse::Use;
    switch (setAsideIfDamaged(path, expectedTables, category, name)) {
    case Outcome::Whole:
        checked.insert(path);
        return FirstUse::Use;
    case Outcome::Unknown:
        return FirstUse::Use;
    case Outcome::NotMoved:
        return FirstUse::Refuse;
    case Outcome::SetAside:
        break;
    }
    // The path is not added to checked, so the file put in its place is judged at its own first
    // use.
    return FirstUse::Replace;
}
