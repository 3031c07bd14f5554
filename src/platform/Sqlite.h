#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A small RAII layer over the SQLite C API. A Connection owns its handle (or
// borrows one a caller holds open), a Statement owns its prepared statement,
// and a Transaction rolls back unless it was committed. Nothing here logs a
// failure: callers decide what it means for them.
namespace Sqlite {

enum class OpenMode { ReadOnly, ReadWrite };

// How long a statement that meets another connection's lock waits for it.
constexpr int kDefaultBusyTimeoutMs = 5000;

// A set of non-negative integers that a statement tests texts against with
// the SQL function in_decimal_set(value, ?), the set bound with
// Statement::bindDecimalSet. True exactly where "value IN (texts)" would be
// for a TEXT column and the members written as decimal texts without sign or
// leading zeros: the value is such a text and its number is a member. Much
// cheaper than a long bound list, which SQLite parses and indexes on every run.
class DecimalSet
{
public:
    // Takes a text of at most 19 decimal digits (leading zeros allowed); false
    // for anything else.
    bool insert(QStringView digits);
    bool contains(quint64 value) const;
    // A text in the canonical form (no sign, no leading zeros, 1 to 19 digits)
    // whose number is a member.
    bool containsText(const char *bytes, int size) const;
    qsizetype size() const { return qsizetype(m_values.size()); }

    // Sorts the members for look-ups; binding does it, so the steps only read.
    void sort() const;

private:
    mutable std::vector<quint64> m_values;
    mutable bool m_sorted = true;
};

class Statement;

class Connection
{
public:
    Connection() = default;
    ~Connection();
    Connection(Connection &&other) noexcept;
    Connection &operator=(Connection &&other) noexcept;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Opens an existing file; never creates one. Sets the busy timeout.
    bool open(const QString &path, OpenMode mode, int busyTimeoutMs = kDefaultBusyTimeoutMs);
    // As open(), but may hand out an idle connection to the same file that an
    // earlier caller closed, and close() gives it back instead of closing it
    // (when it holds no open transaction or statement). To the caller it is a
    // connection of its own until it closes it. Reuse keeps SQLite's page
    // cache and parsed schema between calls, and keeps a WAL file from being
    // checkpointed and deleted at every close. A connection whose file was
    // deleted or replaced is never handed out again. setupStatements run once,
    // on a newly opened connection (pragmas); a failing one is skipped.
    bool openPooled(const QString &path, OpenMode mode, const QStringList &setupStatements = {});
    // Closes the idle pooled connections to path (all files when empty).
    // Anything that copies, moves or replaces a database file calls this
    // first, so no connection of ours keeps the old file or its WAL open.
    static void closePooled(const QString &path = QString());
    // Wraps a handle that somebody else opened and will close.
    static Connection borrow(sqlite3 *handle);
    void close();

    bool isOpen() const { return m_db != nullptr; }
    sqlite3 *handle() const { return m_db; }
    QString errorMessage() const;
    int errorCode() const;

    // Runs one or more statements without results. A failure carries
    // SQLite's result code and message.
    Status execute(const QString &sql);
    Statement prepare(const QString &sql);
    // The number of rows the last write changed.
    int changes() const;

private:
    sqlite3 *m_db = nullptr;
    bool m_owned = false;
    void *m_busyState = nullptr;
    // Set for a connection of openPooled: where close() gives it back.
    bool m_pooled = false;
    OpenMode m_mode = OpenMode::ReadOnly;
    QString m_path;
};

using Value = std::variant<std::monostate, QString, int>;

class Statement
{
public:
    Statement() = default;
    ~Statement();
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool isValid() const { return m_stmt != nullptr; }
    // Result code of the prepare (SQLITE_OK when valid).
    int prepareResult() const { return m_prepareResult; }

    bool bindText(int index, const QString &text);
    bool bindInt(int index, int value);
    bool bindNull(int index);
    // Binds the set for in_decimal_set(); the set must outlive the statement's steps.
    bool bindDecimalSet(int index, const DecimalSet *set);
    bool bind(int index, const Value &value);
    // Binds the values to 1..n in order; on failure *failedIndex names the
    // parameter.
    bool bindAll(const std::vector<Value> &values, int *failedIndex = nullptr);
    bool bindAll(const QStringList &values, int *failedIndex = nullptr);
    // Result code of the last bind.
    int lastResult() const { return m_lastResult; }

    // One step; returns SQLite's result code.
    int step();
    // True while a step yields a row.
    bool next();
    // One step that must report done (a write).
    bool run();
    bool reset();

    bool isNull(int column) const;
    // The column as text; a null QString for NULL and for text that is not
    // valid UTF-8.
    QString text(int column) const;
    int intValue(int column) const;
    qint64 int64Value(int column) const;
    double doubleValue(int column) const;

    void finalize();

private:
    friend class Connection;
    sqlite3_stmt *m_stmt = nullptr;
    int m_prepareResult = 0;
    int m_lastResult = 0;
};

// BEGIN IMMEDIATE … COMMIT. Destroyed without a successful commit, it rolls
// back, so nothing half-written stays in the file.
class Transaction
{
public:
    explicit Transaction(Connection &connection) : m_connection(connection) {}
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // Tries up to attempts times; fails when every attempt failed.
    Status begin(int attempts = 3);
    // Fails when COMMIT failed; the transaction is then rolled back.
    Status commit();
    void rollback();
    bool isActive() const { return m_active; }

private:
    Connection &m_connection;
    bool m_active = false;
};

// Statements of one connection prepared once per SQL text and run again and
// again, as the many rows of a batch written in one transaction: preparing
// each row's statements afresh was a tenth of a catalogue's store. Each use
// gets its statement reset with the bindings cleared. The cache goes before
// its connection (a connection holding statements is not pooled again).
class StatementCache
{
public:
    explicit StatementCache(Connection &connection) : m_connection(connection) {}
    StatementCache(const StatementCache &) = delete;
    StatementCache &operator=(const StatementCache &) = delete;

    Connection &connection() const { return m_connection; }
    // The statement of sql, ready to bind; not valid when it cannot be prepared.
    Statement &prepared(const QString &sql);
    // Runs the statement of sql (without bindings or results) once and resets
    // it; false when it cannot be prepared or fails.
    bool execute(const QString &sql);

private:
    Connection &m_connection;
    std::unordered_map<QString, Statement> m_statements;
};

// Copies the database at source to destination with SQLite's backup API: a
// consistent copy that includes what the source's WAL still holds. A file
// (and its journal files) at destination is replaced; the source is opened
// read-only and never created. A failure carries SQLite's message; no partial
// destination stays.
Status backupFile(const QString &source, const QString &destination);

// Copies a database file that no connection writes to (at start-up, after a
// WAL checkpoint and closePooled): as plain bytes at about the speed of cp when
// nothing of it is left in a WAL or rollback journal beside it, otherwise by
// backupFile, which reads through them. Replaces destination and removes its
// journal files; no partial destination stays. The copy is private (0600).
Status copyDatabaseFile(const QString &source, const QString &destination);

// Removes the journal files ("-wal", "-shm", "-journal") beside path.
void removeJournalFiles(const QString &path);

// SQLite work belongs on the serial queues: once start-up is over, a
// connection opened, handed out or used on the main thread is reported as a
// fault (a warning; an assertion in debug builds), so that such work cannot
// come back unseen. Start-up (until the main window shows) may use them.
void setStartupDone(bool done);
bool isStartupDone();

// While one lives, the main thread may use connections after start-up: the
// start-up sequence run again by a test, and tests that read or prepare a
// database on their main thread on purpose.
class MainThreadAllowance
{
public:
    MainThreadAllowance();
    ~MainThreadAllowance();
    MainThreadAllowance(const MainThreadAllowance &) = delete;
    MainThreadAllowance &operator=(const MainThreadAllowance &) = delete;
};

// Test hooks. The main-thread observer is called with the use ("open",
// "execute", "prepare") and the file or statement each time such a fault is
// reported. The busy observer is called each time a connection waits
// for a lock; the commit veto, when it answers true, turns a COMMIT into a failure; the open observer is called with
// the file's path, on the caller's thread, each time a connection is opened or handed out by the pool.
void setBusyObserverForTesting(std::function<void()> observer);
void setCommitVetoForTesting(std::function<bool()> veto);
void setOpenObserverForTesting(std::function<void(const QString &path)> observer);
// Returns the observer it replaces.
std::function<void(const char *use, const QString &what)>
setMainThreadUseObserverForTesting(std::function<void(const char *use, const QString &what)> observer);

} // namespace Sqlite
