/*
 * Wraps SQLite connections, prepared statements, transactions and file copies in objects that
 * release what they hold when they go. A connection is opened afresh or taken from a process-wide
 * pool of idle handles, and closing it gives the handle back when no transaction or statement is
 * left on it. Opening, executing and preparing pass a check that reports use of the main thread
 * after start-up. Failures come back as false, a Status or an SQLite result code. Pool and test
 * hooks each have a mutex, and neither is held while a handle is closed or a hook runs.
 */
#include "platform/Sqlite.h"

#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace Sqlite {

namespace {

// Guards the four hooks below. Each user copies its hook under the lock and calls the copy after
// releasing it, so a hook may itself install or remove a hook without a deadlock.
std::mutex hookMutex;
std::function<void()> busyObserver;
std::function<bool()> commitVeto;
std::function<void(const QString &)> openObserver;
std::function<void(const char *, const QString &)> mainThreadUseObserver;

std::atomic<bool> startupDone{false};
// A count rather than a flag, so allowances can nest or overlap: the check resumes when the last
// one is gone.
std::atomic<int> mainThreadAllowances{0};

// A connection on the main thread after start-up, without an allowance; what
// is the file opened or the statement.
void checkThread(const char *use, const QString &what)
{
    if (!startupDone.load() || mainThreadAllowances.load() > 0 || !MainQueue::isMainThread())
        return;
    qCWarning(lcPlatform) << "SQLite on the main thread after start-up blocks the window:" << use << what;
    std::function<void(const char *, const QString &)> observer;
    {
        std::lock_guard lock(hookMutex);
        observer = mainThreadUseObserver;
    }
    if (observer)
        observer(use, what);
    Q_ASSERT_X(false, use, "SQLite on the main thread after start-up");
}

void notifyOpen(const QString &path)
{
    std::function<void(const QString &)> observer;
    {
        std::lock_guard lock(hookMutex);
        observer = openObserver;
    }
    if (observer)
        observer(path);
}

// Allocated on the heap, one for each connection opened here. SQLite keeps its address as the busy
// handler's context, so it has to stay in place when the Connection object moves and live as long
// as the handle.
struct BusyState
{
    int timeoutMs = kDefaultBusyTimeoutMs;
    std::chrono::steady_clock::time_point firstWait;
};

// Waits with a short back-off until the lock is released or the timeout has
// passed (what sqlite3_busy_timeout does, plus the test observer).
int busyHandler(void *context, int count)
{
    auto *state = static_cast<BusyState *>(context);
    const auto now = std::chrono::steady_clock::now();
    // SQLite counts from 0 for each new wait on a lock, so the clock starts again there. Returning
    // 0 gives up, and the waiting call then fails with SQLITE_BUSY.
    if (count == 0)
        state->firstWait = now;
    else if (now - state->firstWait >= std::chrono::milliseconds(state->timeoutMs))
        return 0;
    std::function<void()> observer;
    {
        std::lock_guard lock(hookMutex);
        observer = busyObserver;
    }
    if (observer)
        observer();
    // The sleeps are 1 ms, 2 ms, 3 ms and so on, and stay at 20 ms from count 19. The timeout is
    // looked at only between sleeps, so a wait can outlast it by about one sleep.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(1 + count, 20)));
    return 1;
}

// SQLite hands a bound pointer out only to a reader that names the same type string, so binding
// and reading both use this constant.
const char *const kDecimalSetType = "Sqlite::DecimalSet";

void inDecimalSet(sqlite3_context *context, int, sqlite3_value **argv)
{
    // Null when the argument was not bound through bindDecimalSet or was bound with a null set;
    // the answer is then 0. The function never returns NULL, so NOT in_decimal_set(...) is true
    // for a NULL column, unlike NOT IN with a list of texts.
    const auto *set = static_cast<const DecimalSet *>(sqlite3_value_pointer(argv[1], kDecimalSetType));
    // Only a text equals a text in an IN list of texts (a number, blob or NULL never does).
    if (!set || sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
        sqlite3_result_int(context, 0);
        return;
    }
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    // The text is fetched before its size, because sqlite3_value_text may convert the value and
    // the byte count has to be that of the converted text.
    sqlite3_result_int(context, bytes && set->containsText(bytes, sqlite3_value_bytes(argv[0])) ? 1 : 0);
}

// Idle connections of openPooled, most recently given back last.
struct PooledHandle
{
    sqlite3 *db = nullptr;
    BusyState *busy = nullptr;
    QString path;
    OpenMode mode = OpenMode::ReadOnly;
};

// Enough for the product and reader databases' writer and reader, and one
// nested call each of the product database's.
constexpr size_t kPoolLimit = 6;

void closeHandle(sqlite3 *db, BusyState *busy)
{
    // The handle goes first, because the busy handler registered on it still points at the state.
    sqlite3_close_v2(db);
    delete busy;
}

struct Pool
{
    std::mutex mutex;
    std::vector<PooledHandle> idle;
    ~Pool()
    {
        // At exit: the last close of a WAL database checkpoints it and removes the WAL.
        for (const PooledHandle &handle : idle)
            closeHandle(handle.db, handle.busy);
    }
};

Pool &pool()
{
    // Made on first use and destroyed at exit, when the handles still idle are closed.
    static Pool instance;
    return instance;
}

// True when the file at the connection's path is no longer the one it has open.
bool hasMoved(sqlite3 *db)
{
    // A failed query counts as moved too: the cost is one fresh open, while the other choice could
    // keep reading a deleted file.
    int moved = 0;
    return sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || moved != 0;
}

int commitHook(void *)
{
    std::function<bool()> veto;
    {
        std::lock_guard lock(hookMutex);
        veto = commitVeto;
    }
    // A result other than 0 makes SQLite turn the COMMIT into a rollback.
    return veto && veto() ? 1 : 0;
}

} // namespace

void setBusyObserverForTesting(std::function<void()> observer)
{
    std::lock_guard lock(hookMutex);
    busyObserver = std::move(observer);
}

void setCommitVetoForTesting(std::function<bool()> veto)
{
    std::lock_guard lock(hookMutex);
    commitVeto = std::move(veto);
}

void setOpenObserverForTesting(std::function<void(const QString &path)> observer)
{
    std::lock_guard lock(hookMutex);
    openObserver = std::move(observer);
}

std::function<void(const char *use, const QString &what)>
setMainThreadUseObserverForTesting(std::function<void(const char *use, const QString &what)> observer)
{
    std::lock_guard lock(hookMutex);
    // Hands back the observer that was set before, so the caller can put it back afterwards.
    return std::exchange(mainThreadUseObserver, std::move(observer));
}

void setStartupDone(bool done)
{
    startupDone.store(done);
}

bool isStartupDone()
{
    return startupDone.load();
}

MainThreadAllowance::MainThreadAllowance()
{
    mainThreadAllowances.fetch_add(1);
}

MainThreadAllowance::~MainThreadAllowance()
{
    mainThreadAllowances.fetch_sub(1);
}

// --- DecimalSet -----------------------------------------------------------------

bool DecimalSet::insert(QStringView digits)
{
    // 19 digits always fit in 64 bits.
    if (digits.isEmpty() || digits.size() > 19)
        return false;
    // The largest input, nineteen nines, is below 2^64 - 1 = 18446744073709551615, so the
    // multiplication below cannot overflow.
    quint64 value = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        value = value * 10 + (c.unicode() - '0');
    }
    m_values.push_back(value);
    // Sorting waits for the first lookup or bind, so filling a set of n values costs one sort and
    // not n ordered insertions.
    m_sorted = false;
    return true;
}

// Puts the values in order and drops duplicates: 5, 3, 5 becomes 3, 5. It changes the set although
// it is const and takes no lock, so a set that several threads will read has to be sorted before
// they share it.
void DecimalSet::sort() const
{
    if (m_sorted)
        return;
    std::sort(m_values.begin(), m_values.end());
    m_values.erase(std::unique(m_values.begin(), m_values.end()), m_values.end());
    m_sorted = true;
}

bool DecimalSet::contains(quint64 value) const
{
    sort();
    return std::binary_search(m_values.begin(), m_values.end(), value);
}

bool DecimalSet::containsText(const char *bytes, int size) const
{
    // Only the plain spelling of a number can match, as in a comparison of texts: "0" and "70" are
    // looked up, while "007", "+7" and an empty text are refused.
    if (size < 1 || size > 19 || (size > 1 && bytes[0] == '0'))
        return false;
    quint64 value = 0;
    for (int i = 0; i < size; ++i) {
        if (bytes[i] < '0' || bytes[i] > '9')
            return false;
        value = value * 10 + quint64(bytes[i] - '0');
    }
    return contains(value);
}

// --- Connection ---------------------------------------------------------------

Connection::~Connection()
{
    close();
}

// The source is left without a handle or a busy state, so its destructor closes nothing. The busy
// state itself stays at its address, which SQLite still holds.
Connection::Connection(Connection &&other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_owned(std::exchange(other.m_owned, false)),
      m_busyState(std::exchange(other.m_busyState, nullptr)), m_pooled(std::exchange(other.m_pooled, false)),
      m_mode(other.m_mode), m_path(std::move(other.m_path))
{
}

Connection &Connection::operator=(Connection &&other) noexcept
{
    // Without this test a self-move would close the very connection it is meant to keep.
    if (this != &other) {
        close();
        m_db = std::exchange(other.m_db, nullptr);
        m_owned = std::exchange(other.m_owned, false);
        m_busyState = std::exchange(other.m_busyState, nullptr);
        m_pooled = std::exchange(other.m_pooled, false);
        m_mode = other.m_mode;
        m_path = std::move(other.m_path);
    }
    return *this;
}

bool Connection::open(const QString &path, OpenMode mode, int busyTimeoutMs)
{
    close();
    // SQLite would take an empty name as a request for a private temporary database and report
    // success.
    if (path.isEmpty())
        return false;
    checkThread("open", path);
    notifyOpen(path);
    // SQLITE_OPEN_CREATE is left out, so a missing file is a failure in both modes. NOMUTEX turns
    // off SQLite's own lock on the connection: two threads must not use one connection at the same
    // time.
    const int flags = (mode == OpenMode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    sqlite3 *db = nullptr;
    // Success does not prove that the file is a database: SQLite reads its header only when a
    // statement first needs it.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr) != SQLITE_OK) {
        // The handle of a failed open must be closed too.
        sqlite3_close(db);
        return false;
    }
    m_db = db;
    m_owned = true;
    auto *state = new BusyState;
    state->timeoutMs = busyTimeoutMs;
    m_busyState = state;
    sqlite3_busy_handler(m_db, &busyHandler, state);
    sqlite3_commit_hook(m_db, &commitHook, nullptr);
    // SQL functions belong to the connection they are registered on, so every handle opened here
    // gets its own registration, and a pooled one keeps it.
    sqlite3_create_function_v2(m_db, "in_decimal_set", 2, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr, &inDecimalSet,
                               nullptr, nullptr, nullptr);
    return true;
}

// Reuses an idle handle with the same path and mode, or opens a new one. The setup statements run
// on a new handle only and play no part in the match, so callers that share a path and mode should
// pass the same ones. A setup statement that fails does not fail the open.
bool Connection::openPooled(const QString &path, OpenMode mode, const QStringList &setupStatements)
{
    close();
    if (path.isEmpty())
        return false;
    for (;;) {
        PooledHandle handle;
        {
            std::lock_guard lock(pool().mutex);
            auto &idle = pool().idle;
            // Searched from the back, so the handle given back last is reused first and the others
            // age towards eviction.
            const auto it = std::find_if(idle.rbegin(), idle.rend(), [&](const PooledHandle &candidate) {
                return candidate.mode == mode && candidate.path == path;
            });
            if (it == idle.rend())
                break;
            handle = *it;
            // A reverse iterator's base() is one place past its element, hence the step: with
            // three handles and a match on the last, it.base() is the end and next(it).base() is
            // index 2, the match. The handle leaves the list under the lock, so no other thread
            // can take it.
            idle.erase(std::next(it).base());
        }
        // A deleted or replaced file: that connection still reads the old one.
        if (hasMoved(handle.db)) {
            closeHandle(handle.db, handle.busy);
            continue;
        }
        // A reused handle is checked and reported like a new one, so the pool does not hide an
        // open on the main thread.
        checkThread("open", path);
        notifyOpen(path);
        m_db = handle.db;
        m_busyState = handle.busy;
        m_owned = true;
        m_pooled = true;
        m_mode = mode;
        m_path = path;
        return true;
    }
    if (!open(path, mode))
        return false;
    for (const QString &statement : setupStatements)
        (void)execute(statement);
    m_pooled = true;
    m_mode = mode;
    m_path = path;
    return true;
}

// Closes the idle handles of one path, or all of them when the path is empty. Connections in use
// are not touched and can still enter the pool when they close later.
void Connection::closePooled(const QString &path)
{
    std::vector<PooledHandle> closing;
    {
        std::lock_guard lock(pool().mutex);
        auto &idle = pool().idle;
        // Handles to keep move to the front: for the paths a, b, a and a call for a, b stays and
        // both a are closed. The closing waits until the lock is released, since it can mean disk
        // work.
        const auto split = std::stable_partition(idle.begin(), idle.end(), [&](const PooledHandle &handle) {
            return !path.isEmpty() && handle.path != path;
        });
        closing.assign(split, idle.end());
        idle.erase(split, idle.end());
    }
    for (const PooledHandle &handle : closing)
        closeHandle(handle.db, handle.busy);
}

Connection Connection::borrow(sqlite3 *handle)
{
    Connection c;
    c.m_db = handle;
    // Not owned: close() and the destructor only forget the handle and leave closing it to its
    // owner.
    c.m_owned = false;
    return c;
}

void Connection::close()
{
    // Given back only when nothing of this caller's work is still open on it.
    if (m_db && m_owned && m_pooled && sqlite3_get_autocommit(m_db) && !sqlite3_next_stmt(m_db, nullptr)) {
        PooledHandle evicted;
        {
            std::lock_guard lock(pool().mutex);
            auto &idle = pool().idle;
            idle.push_back({m_db, static_cast<BusyState *>(m_busyState), m_path, m_mode});
            // The list is ordered by time of return, so when a seventh handle arrives the front
            // one, idle the longest, is closed.
            if (idle.size() > kPoolLimit) {
                evicted = idle.front();
                idle.erase(idle.begin());
            }
        }
        if (evicted.db)
            closeHandle(evicted.db, evicted.busy);
        m_db = nullptr;
        m_busyState = nullptr;
        m_owned = false;
        m_pooled = false;
        m_path.clear();
        return;
    }
    // close_v2 accepts a handle whose statements are not finalized yet and frees it after the last
    // of them is.
    if (m_db && m_owned)
        sqlite3_close_v2(m_db);
    m_pooled = false;
    m_path.clear();
    delete static_cast<BusyState *>(m_busyState);
    m_busyState = nullptr;
    m_db = nullptr;
    m_owned = false;
}

QString Connection::errorMessage() const
{
    // SQLite describes the latest call on the handle, so the text has to be read before another
    // call replaces it.
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("not open");
}

int Connection::errorCode() const
{
    return m_db ? sqlite3_errcode(m_db) : SQLITE_CANTOPEN;
}

Status Connection::execute(const QString &sql)
{
    checkThread("execute", sql);
    if (!m_db)
        return Status::failure(SQLITE_CANTOPEN, QStringLiteral("not open"));
    char *message = nullptr;
    // Runs every statement in the text and discards rows. It stops at the first error, and what
    // the statements before it did is not undone by that.
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    const QString text = rc == SQLITE_OK ? QString()
                         : message       ? QString::fromUtf8(message)
                                         : QString::fromUtf8(sqlite3_errstr(rc));
    // The message is SQLite's own allocation and was copied into text above; freeing a null
    // pointer does nothing.
    sqlite3_free(message);
    return rc == SQLITE_OK ? Status::success() : Status::failure(rc, text);
}

Statement Connection::prepare(const QString &sql)
{
    checkThread("prepare", sql);
    Statement s;
    if (!m_db) {
        // The reason for a failed prepare travels in the returned statement, whose binds then
        // return false and whose step returns SQLITE_MISUSE.
        s.m_prepareResult = SQLITE_MISUSE;
        return s;
    }
    const QByteArray utf8 = sql.toUtf8();
    // Only the first statement of the text is compiled; whatever follows it is ignored, unlike in
    // execute().
    s.m_prepareResult = sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &s.m_stmt, nullptr);
    if (s.m_prepareResult != SQLITE_OK) {
        sqlite3_finalize(s.m_stmt);
        s.m_stmt = nullptr;
    }
    return s;
}

int Connection::changes() const
{
    return m_db ? sqlite3_changes(m_db) : 0;
}

// --- Statement ------------------------------------------------------------------

Statement::~Statement()
{
    finalize();
}

Statement::Statement(Statement &&other) noexcept
    : m_stmt(std::exchange(other.m_stmt, nullptr)), m_prepareResult(other.m_prepareResult),
      m_lastResult(other.m_lastResult)
{
}

Statement &Statement::operator=(Statement &&other) noexcept
{
    if (this != &other) {
        finalize();
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_prepareResult = other.m_prepareResult;
        m_lastResult = other.m_lastResult;
    }
    return *this;
}

// Binds a copy of the text, because the UTF-8 buffer is gone when this returns. Indexes start at
// 1. A null QString binds as empty text, not as NULL, since QByteArray::constData() never returns
// a null pointer; use bindNull for NULL.
bool Statement::bindText(int index, const QString &text)
{
    if (!m_stmt)
        return false;
    const QByteArray utf8 = text.toUtf8();
    m_lastResult = sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    return m_lastResult == SQLITE_OK;
}

bool Statement::bindInt(int index, int value)
{
    if (!m_stmt)
        return false;
    m_lastResult = sqlite3_bind_int(m_stmt, index, value);
    return m_lastResult == SQLITE_OK;
}

bool Statement::bindNull(int index)
{
    if (!m_stmt)
        return false;
    m_lastResult = sqlite3_bind_null(m_stmt, index);
    return m_lastResult == SQLITE_OK;
}

// The statement keeps the bare pointer with no destructor, so the set has to outlive its use there
// and must not change meanwhile. Sorting it now spares the lookups made during step() from doing
// it.
bool Statement::bindDecimalSet(int index, const DecimalSet *set)
{
    if (!m_stmt)
        return false;
    if (set)
        set->sort();
    m_lastResult = sqlite3_bind_pointer(m_stmt, index, const_cast<DecimalSet *>(set), kDecimalSetType, nullptr);
    return m_lastResult == SQLITE_OK;
}

bool Statement::bind(int index, const Value &value)
{
    if (const auto *text = std::get_if<QString>(&value))
        return bindText(index, *text);
    if (const auto *number = std::get_if<int>(&value))
        return bindInt(index, *number);
    // Whatever is neither a text nor an int binds as NULL.
    return bindNull(index);
}

bool Statement::bindAll(const std::vector<Value> &values, int *failedIndex)
{
    for (size_t i = 0; i < values.size(); ++i) {
        // Parameters count from 1 and the vector from 0: a failure on values[2] reports index 3.
        // The parameters before it stay bound.
        if (!bind(int(i) + 1, values[i])) {
            if (failedIndex)
                *failedIndex = int(i) + 1;
            return false;
        }
    }
    return true;
}

bool Statement::bindAll(const QStringList &values, int *failedIndex)
{
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (!bindText(int(i) + 1, values.at(i))) {
            if (failedIndex)
                *failedIndex = int(i) + 1;
            return false;
        }
    }
    return true;
}

int Statement::step()
{
    if (!m_stmt)
        return SQLITE_MISUSE;
    m_lastResult = sqlite3_step(m_stmt);
    return m_lastResult;
}

bool Statement::next()
{
    // False means the end of the rows or an error alike; the code kept by step() tells them apart.
    return step() == SQLITE_ROW;
}

bool Statement::run()
{
    // A statement that yields a row is not done after one step, so this is false for a SELECT that
    // finds something.
    return step() == SQLITE_DONE;
}

// Prepares each SQL text once and hands out the same statement from then on, reset and with its
// bindings cleared. Asking for a text again while still stepping through its rows therefore starts
// it over for both users.
Statement &StatementCache::prepared(const QString &sql)
{
    auto found = m_statements.find(sql);
    if (found == m_statements.end())
        return m_statements.emplace(sql, m_connection.prepare(sql)).first->second;
    found->second.reset();
    return found->second;
}

bool StatementCache::execute(const QString &sql)
{
    Statement &statement = prepared(sql);
    const bool done = statement.isValid() && statement.run();
    // Reset right after the run, so a finished or failed statement does not stay active and hold a
    // lock until its next use. No parameters are bound here; those in the text count as NULL.
    statement.reset();
    return done;
}

bool Statement::reset()
{
    if (!m_stmt)
        return false;
    // The result is ignored because sqlite3_reset repeats the error of the last step, which says
    // nothing about the reset. It leaves bindings as they were, hence the separate call to clear
    // them.
    sqlite3_reset(m_stmt);
    return sqlite3_clear_bindings(m_stmt) == SQLITE_OK;
}

bool Statement::isNull(int column) const
{
    return !m_stmt || sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

// Returns a null string for NULL, for text that is not valid UTF-8 and without a statement, and an
// empty but not null one for empty text, so callers can tell NULL from "".
QString Statement::text(int column) const
{
    if (isNull(column))
        return {};
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    if (!bytes)
        return {};
    // Asked after the text, so that it counts the bytes of the UTF-8 form just fetched.
    const int size = sqlite3_column_bytes(m_stmt, column);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString result = decoder.decode(QByteArrayView(bytes, size));
    if (decoder.hasError())
        return {};
    if (result.isNull())
        result = QLatin1String("");
    return result;
}

int Statement::intValue(int column) const
{
    // SQLite keeps only the low 32 bits of a larger integer, so values that can exceed an int
    // belong in int64Value. NULL reads as 0.
    return m_stmt ? sqlite3_column_int(m_stmt, column) : 0;
}

qint64 Statement::int64Value(int column) const
{
    return m_stmt ? sqlite3_column_int64(m_stmt, column) : 0;
}

double Statement::doubleValue(int column) const
{
    return m_stmt ? sqlite3_column_double(m_stmt, column) : 0.0;
}

void Statement::finalize()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
}

// --- Transaction -------------------------------------------------------------------

Transaction::~Transaction()
{
    // Leaving the scope without a successful commit, on an early return for example, undoes the
    // work.
    if (m_active)
        rollback();
}

// IMMEDIATE takes the write lock at once, so a competing writer shows up here and not at the first
// write. Each attempt waits up to the connection's busy timeout, so 3 attempts can wait about
// three times as long. Zero or a negative count still makes one attempt.
Status Transaction::begin(int attempts)
{
    Status begun = Status::failure(QStringLiteral("no attempt"));
    for (int i = 0; i < std::max(1, attempts) && !begun; ++i)
        begun = m_connection.execute(QStringLiteral("BEGIN IMMEDIATE"));
    m_active = begun.ok();
    return begun;
}

// A failed COMMIT ends the transaction as well: what is still open is rolled back, and the caller
// gets the error of the COMMIT, not that of the rollback.
Status Transaction::commit()
{
    if (!m_active)
        return Status::failure(QStringLiteral("no open transaction"));
    Status committed = m_connection.execute(QStringLiteral("COMMIT"));
    if (committed)
        m_active = false;
    else
        rollback();
    return committed;
}

void Transaction::rollback()
{
    if (!m_active)
        return;
    // A COMMIT turned down by a hook has already rolled back; a busy one has not.
    if (m_connection.handle() && !sqlite3_get_autocommit(m_connection.handle()))
        (void)m_connection.execute(QStringLiteral("ROLLBACK"));
    // Cleared even if ROLLBACK failed, so the destructor does not try again.
    m_active = false;
}

// --- Backup ------------------------------------------------------------------------

void removeJournalFiles(const QString &path)
{
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

// Copies page by page through SQLite's backup interface, which also sees rows still in the
// source's WAL. Every failure after this point deletes the destination and its journal files,
// including a file that was there before the call.
Status backupFile(const QString &source, const QString &destination)
{
    const auto fail = [&](const QString &message) {
        QFile::remove(destination);
        removeJournalFiles(destination);
        return Status::failure(message);
    };
    Connection from;
    if (!from.open(source, OpenMode::ReadOnly))
        return fail(QStringLiteral("cannot open %1").arg(source));
    QFile::remove(destination);
    removeJournalFiles(destination);
    sqlite3 *to = nullptr;
    if (sqlite3_open_v2(destination.toUtf8().constData(), &to,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(to));
        // Closed before fail() deletes the file, and after the message was copied, because the
        // message belongs to the handle.
        sqlite3_close(to);
        return fail(message);
    }
    sqlite3_busy_timeout(to, kDefaultBusyTimeoutMs);
    // A copy that a crash interrupts is made again from the source: no
    // journal and no syncs while it is written.
    sqlite3_exec(to, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    sqlite3_backup *backup = sqlite3_backup_init(to, "main", from.handle(), "main");
    // The backup interface reports its errors on the destination handle, so the message is read
    // from there.
    if (!backup) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(to));
        sqlite3_close(to);
        return fail(message);
    }
    // All pages at once; a busy source is waited for by its busy handler.
    int rc = sqlite3_backup_step(backup, -1);
    // Has to run after a failed step too, since it frees the backup and its locks. It returns
    // SQLITE_OK after a step that ended as busy, so its result replaces the step's only when that
    // was SQLITE_DONE.
    const int finished = sqlite3_backup_finish(backup);
    if (rc == SQLITE_DONE)
        rc = finished;
    const QString message = rc == SQLITE_OK ? QString() : QString::fromUtf8(sqlite3_errstr(rc));
    // A close that fails after a good copy counts as a failure; after a bad copy the earlier error
    // is the one reported.
    if (sqlite3_close(to) != SQLITE_OK && rc == SQLITE_OK)
        return fail(QStringLiteral("cannot close %1").arg(destination));
    if (rc != SQLITE_OK)
        return fail(message);
    return Status::success();
}

// Copies the plain bytes when the main file holds everything, and goes through backupFile when it
// does not.
Status copyDatabaseFile(const QString &source, const QString &destination)
{
    // Rows still in a WAL, or a hot journal, are not in the file's bytes.
    for (const char *suffix : {"-wal", "-journal"}) {
        // QFileInfo gives size 0 for a missing file, so an absent and an empty journal both lead
        // on to the plain copy.
        if (QFileInfo(source + QLatin1String(suffix)).size() > 0)
            return backupFile(source, destination);
    }
    if (!QFileInfo(source).isFile())
        return Status::failure(QStringLiteral("cannot open %1").arg(source));
    // A WAL left beside an earlier copy would be replayed onto this one.
    removeJournalFiles(destination);
    // Unsynced: a copy is synced by the commit that changes it, and one that a
    // crash cuts short is made again from the source.
    return AtomicFile::copy(source, destination, AtomicFile::Durability::Unsynced);
}

} // namespace Sqlite
