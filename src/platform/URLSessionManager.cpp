/*
 * Runs HTTP requests on one transfer thread that drives a curl multi handle, and reports back on
 * the main queue. A request becomes an entry queued under the core's mutex; the transfer thread
 * takes it over, runs it and hands the finished reply to a worker, which reads it as JSON and
 * posts the completion. Cancelling takes the same road: a task changes its state, queues its
 * identifier and wakes the thread, which alone adds and removes curl handles. Shutdown must end
 * the transfer thread before the workers, because its last act is to give them the cancelled
 * entries.
 */
#include "platform/URLSessionManager.h"

#include "platform/CrashReporter.h"
#include "platform/CurlTransfer.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <curl/curl.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <condition_variable>
#include <deque>
#include <map>
#include <thread>
#include <vector>

namespace {

// A small pool of threads that read finished replies, at most `limit` at once.
class EventWorkers
{
public:
    // A limit below 1 is raised to 1, since with 0 no thread would ever be made and posted jobs
    // would stay queued.
    explicit EventWorkers(int limit) : m_limit(std::max(1, limit)) {}
    ~EventWorkers() { shutdown(); }

    int limit() const { return m_limit; }

    // A thread made here first blocks on the mutex held by this call. It cannot miss the job even
    // if the notify comes before it waits, because its wait tests the queue first.
    void post(std::function<void()> job)
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        // Threads are made as work needs them, up to the limit.
        if (m_idle == 0 && int(m_threads.size()) < m_limit)
            m_threads.emplace_back([this] { run(); });
        m_wake.notify_one();
    }

    // Runs what is queued, then ends the threads.
    void shutdown()
    {
        {
            // The flag is set under the mutex so that a worker cannot test it, find it false and
            // then go to sleep after the notify has passed.
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        // Joined without holding the mutex, which the workers need to finish the queue. A second
        // call finds the list empty and does nothing more, so the destructor may follow an
        // explicit shutdown.
        for (auto &thread : m_threads) {
            if (thread.joinable())
                thread.join();
        }
        m_threads.clear();
    }

private:
    // The lock is held except while waiting and while a job runs, so the idle count and the queue
    // change together. When stopping, a worker leaves only once the queue is empty; jobs already
    // posted still run.
    void run()
    {
        CrashReporter::prepareThread();
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_idle;
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            --m_idle;
            if (m_jobs.empty())
                return; // stopping with nothing left
            auto job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            job();
            // Destroys what the job captured while the mutex is free. Otherwise those destructors
            // would run under the lock at the next assignment or at the end of the scope.
            job = nullptr;
            lock.lock();
        }
    }

    const int m_limit;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_threads;
    int m_idle = 0;
    bool m_stopping = false;
};

bool isJsonContentType(const QByteArray &contentType)
{
    // Parameters and letter case are ignored: "Application/JSON; charset=utf-8" becomes
    // "application/json". A missing header gives an empty name, which matches nothing.
    const QByteArray media = contentType.split(';').value(0).trimmed().toLower();
    return media == "application/json" || media == "text/json" || media == "text/javascript";
}

int errorCodeOf(const HttpResponse &reply)
{
    // The time-out flag is tested before the curl code and wins over it. Codes without a case of
    // their own become Unknown.
    if (reply.timedOut)
        return URLSessionErrorCode::TimedOut;
    switch (CURLcode(reply.curlCode)) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return URLSessionErrorCode::CannotFindHost;
    case CURLE_COULDNT_CONNECT:
        return URLSessionErrorCode::CannotConnectToHost;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
        return URLSessionErrorCode::NetworkConnectionLost;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        return URLSessionErrorCode::SecureConnectionFailed;
    default:
        return URLSessionErrorCode::Unknown;
    }
}

// The reply read as JSON, as the session's users expect it.
URLSessionTaskResult resultOf(const HttpResponse &reply, bool cancelled)
{
    URLSessionTaskResult result;
    // Cancellation hides whatever had arrived: no status, headers or data are passed on.
    if (cancelled) {
        result.error = URLSessionError{URLSessionErrorCode::Cancelled, QStringLiteral("cancelled")};
        return result;
    }
    // A status line can arrive before the transfer breaks. With status 200 and a body cut short,
    // the result has a response with status 200 and also an error, but no data.
    result.hasResponse = reply.delivered || reply.statusCode > 0;
    result.statusCode = result.hasResponse ? reply.statusCode : 0;
    result.headers = reply.headers;
    if (!reply.delivered) {
        result.error = URLSessionError{errorCodeOf(reply), reply.error};
        return result;
    }
    // Set before the status check, so the body of a 404, for example, is still there beside the
    // error.
    result.data = reply.body;
    if (reply.statusCode < 200 || reply.statusCode > 299) {
        result.error = URLSessionError{URLSessionErrorCode::BadServerResponse,
                                       QStringLiteral("Request failed: status %1").arg(reply.statusCode)};
        return result;
    }
    // An empty or blank body counts as success without a response object, whatever its content
    // type, as with a 204. This must come before the content type test, which would turn such
    // replies into errors.
    if (reply.body.trimmed().isEmpty())
        return result;
    if (!isJsonContentType(reply.header("Content-Type"))) {
        result.error = URLSessionError{URLSessionErrorCode::CannotDecodeContentData,
                                       QStringLiteral("Request failed: unacceptable content type")};
        return result;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(reply.body, &parseError);
    if (document.isObject())
        result.responseObject = document.object().toVariantMap();
    else if (document.isArray())
        result.responseObject = document.array().toVariantList();
    else
        result.error = URLSessionError{URLSessionErrorCode::CannotDecodeContentData,
                                       QStringLiteral("reply is not JSON: ") + parseError.errorString()};
    return result;
}

} // namespace

// The state that the session, its transfer thread and its tasks share.
struct URLSessionCore
{
    // Carries progress from the transfer thread to the main queue. The atomics are what both sides
    // touch; the last values serve only to drop repeated reports.
    struct Progress
    {
        URLSessionManager::ProgressHandler handler;
        std::atomic<qint64> completed{0};
        std::atomic<qint64> total{0};
        std::atomic<bool> posted{false};
        qint64 lastCompleted = -1; // transfer thread only
        qint64 lastTotal = -1;

        static void report(const std::shared_ptr<Progress> &progress, qint64 done, qint64 expected)
        {
            if (!progress->handler || (done == progress->lastCompleted && expected == progress->lastTotal))
                return;
            progress->lastCompleted = done;
            progress->lastTotal = expected;
            // Stored before the posted flag is tested, so that a delivery already waiting picks up
            // these values and this call can return without posting another.
            progress->completed.store(done);
            progress->total.store(expected);
            // One report waits on the main queue at a time; it shows the latest values.
            if (progress->posted.exchange(true))
                return;
            // Moved along, so that the report's reference is dropped on the main queue.
            MainQueue::Task deliver = [progress] {
                // Cleared before the values are read. A report that comes in between then posts a
                // new delivery; clearing afterwards could lose the final values. If 100, 200 and
                // 300 bytes are reported before the main queue runs, the handler is called once,
                // with 300.
                progress->posted.store(false);
                progress->handler(progress->completed.load(), progress->total.load());
            };
            MainQueue::async(std::move(deliver));
        }
    };

    // One request from start() to its completion. The transfer exists until complete() resets it;
    // the handlers live on with the entry until the main queue has run the completion.
    struct Entry
    {
        URLSessionTaskPtr task;
        std::unique_ptr<CurlTransfer> transfer;
        URLSessionManager::Completion completion;
        std::shared_ptr<Progress> upload;
        std::shared_ptr<Progress> download;
    };
    using EntryPtr = std::shared_ptr<Entry>;

    // The thread starts in the body, not in the initializer list: run() uses the multi handle, and
    // also the mutex and lists, which are declared after the thread and so constructed later.
    explicit URLSessionCore(int workers, int timeout) : eventWorkers(workers), timeoutMs(timeout)
    {
        CurlTransfer::ensureGlobalInit();
        multi = curl_multi_init();
        thread = std::thread([this] { run(); });
    }
    // The multi handle may go only after the transfer thread has been joined and has removed its
    // handles from it.
    ~URLSessionCore()
    {
        shutdown();
        curl_multi_cleanup(multi);
    }

    // The one multi call here made while another thread may be polling; curl permits that. A
    // wake-up that comes before the poll makes the next poll return at once, so it is not lost.
    void wake() { curl_multi_wakeup(multi); }

    // The transfer thread is joined first because it completes all remaining entries as cancelled,
    // which posts jobs to the workers; they then drain their queue. It may be called again: the
    // manager's destructor calls it, and so does this struct's.
    void shutdown()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake();
        if (thread.joinable())
            thread.join();
        eventWorkers.shutdown();
    }

    // Only queues the identifier. If the task has completed by the time the transfer thread looks,
    // nothing matches and the request is dropped.
    void requestCancel(quint64 identifier)
    {
        {
            std::lock_guard lock(mutex);
            toCancel.push_back(identifier);
        }
        wake();
    }

    // Hands the outcome to an event worker, which reads it and posts the
    // completion. The entry is moved along, never copied: its last reference
    // (and with it the completion and whatever that holds, maybe this very
    // session) is dropped on the main queue, not on a thread of the session.
    void complete(EntryPtr entry, HttpResponse reply, bool cancelled)
    {
        {
            // From here tasks() no longer lists the task, although its completion has yet to run
            // on the main queue.
            std::lock_guard lock(mutex);
            entries.erase(entry->task->taskIdentifier());
        }
        // Later calls of cancel() have no effect now, so a reply being read by a worker is still
        // delivered as it is.
        entry->task->m_state.store(URLSessionTask::State::Completed);
        // Destroyed on the transfer thread, not with the entry. Callers must have removed its
        // handle from the multi handle, or never have added it, and must have taken the reply out
        // of it.
        entry->transfer.reset();
        eventWorkers.post([entry = std::move(entry), reply = std::move(reply), cancelled]() mutable {
            URLSessionTaskResult result = resultOf(reply, cancelled);
            MainQueue::Task deliver = [entry = std::move(entry), result = std::move(result)] {
                if (entry->completion)
                    entry->completion(result);
            };
            MainQueue::async(std::move(deliver));
        });
    }

    void run()
    {
        CrashReporter::prepareThread();
        // Owns the entries whose handles are in the multi handle. Only this thread uses it, so it
        // needs no lock.
        std::map<CURL *, EntryPtr> running;
        for (;;) {
            std::deque<EntryPtr> adds;
            std::vector<quint64> cancels;
            bool stop = false;
            {
                // The lists are swapped out so that the mutex is free during the work below;
                // complete() locks it again.
                std::lock_guard lock(mutex);
                adds.swap(toAdd);
                cancels.swap(toCancel);
                stop = stopping;
            }
            for (EntryPtr &entry : adds) {
                // A task cancelled before its transfer began never reaches curl. One cancelled
                // just after this test queues its identifier after the swap above, so the next
                // round finds it among the running ones.
                if (stop || entry->task->state() != URLSessionTask::State::Running) {
                    complete(std::move(entry), {}, true);
                    continue;
                }
                CURL *handle = entry->transfer->handle();
                // Without a handle there is nothing to run, so the transfer's own failure reply is
                // delivered the usual way and the completion still gets called.
                if (!handle) {
                    HttpResponse failed = entry->transfer->failed();
                    complete(std::move(entry), std::move(failed), false);
                    continue;
                }
                curl_multi_add_handle(multi, handle);
                running.emplace(handle, std::move(entry));
            }
            adds.clear();
            if (stop) {
                // Each entry is moved out and leaves a null pointer in the map, which is harmless
                // because the thread returns right after the loop.
                for (auto &[handle, entry] : running) {
                    curl_multi_remove_handle(multi, handle);
                    complete(std::move(entry), {}, true);
                }
                return;
            }
            for (quint64 identifier : cancels) {
                for (auto it = running.begin(); it != running.end(); ++it) {
                    if (it->second->task->taskIdentifier() != identifier)
                        continue;
                    // The handle leaves the multi handle before complete() destroys the transfer
                    // that owns it. Erasing makes the iterator invalid, hence the break.
                    curl_multi_remove_handle(multi, it->first);
                    EntryPtr entry = std::move(it->second);
                    running.erase(it);
                    complete(std::move(entry), {}, true);
                    break;
                }
            }
            int active = 0;
            curl_multi_perform(multi, &active);
            int left = 0;
            while (CURLMsg *message = curl_multi_info_read(multi, &left)) {
                if (message->msg != CURLMSG_DONE)
                    continue;
                // Handle and code are copied first: curl's message does not survive the removal of
                // its handle.
                CURL *handle = message->easy_handle;
                const CURLcode code = message->data.result;
                curl_multi_remove_handle(multi, handle);
                auto it = running.find(handle);
                if (it == running.end())
                    continue;
                EntryPtr entry = std::move(it->second);
                running.erase(it);
                // The reply must be taken before complete(), which destroys the transfer.
                HttpResponse reply = entry->transfer->finish(int(code));
                complete(std::move(entry), std::move(reply), false);
            }
            // Curl answers -1 when it has no timer of its own. The wait is thus 200 ms for -1 or
            // 1500, 30 ms for 30, and none for 0.
            long waitMs = -1;
            curl_multi_timeout(multi, &waitMs);
            // Wake at least every 200 ms, so that idle transfers meet their time-out.
            if (waitMs < 0 || waitMs > 200)
                waitMs = 200;
            // Returns early on socket activity or on wake(), so new and cancelled tasks need not
            // wait out the interval.
            curl_multi_poll(multi, nullptr, 0, int(waitMs), nullptr);
        }
    }

    EventWorkers eventWorkers;
    const int timeoutMs;
    CURLM *multi = nullptr;
    std::thread thread;
    // Atomic because start() takes a number before it locks the mutex.
    std::atomic<quint64> nextIdentifier{1};

    // Guards the members below it: the entries, both queues and the stopping flag.
    mutable std::mutex mutex;
    std::map<quint64, EntryPtr> entries; // not completed, by identifier (oldest first)
    std::deque<EntryPtr> toAdd;
    std::vector<quint64> toCancel;
    bool stopping = false;
};

QByteArray URLSessionTaskResult::header(const QByteArray &name) const
{
    // Only the wanted name is lowered, so a header is found only if it is stored in lower case.
    // The first match wins, and an absent header looks the same as an empty one.
    const QByteArray lower = name.toLower();
    for (const auto &pair : headers) {
        if (pair.first == lower)
            return pair.second;
    }
    return {};
}

QString URLSessionTask::taskDescription() const
{
    std::lock_guard lock(m_mutex);
    return m_description;
}

void URLSessionTask::setTaskDescription(const QString &description)
{
    std::lock_guard lock(m_mutex);
    m_description = description;
}

void URLSessionTask::cancel()
{
    // Only the first cancel of a running task gets through; repeated calls and completed tasks
    // stop here. The completion still runs, normally with the Cancelled error, but a transfer that
    // ends before the thread reads the identifier delivers its real reply.
    State expected = State::Running;
    if (!m_state.compare_exchange_strong(expected, State::Canceling))
        return;
    // The task does not keep the session's core alive, so once that is gone there is nothing left
    // to tell.
    if (const auto core = m_core.lock())
        core->requestCancel(m_identifier);
}

URLSessionManager::URLSessionManager(int eventWorkers, int timeoutMs)
    : m_core(std::make_shared<URLSessionCore>(eventWorkers, timeoutMs))
{
}

URLSessionManager::~URLSessionManager()
{
    // Blocks until the transfer thread and the workers have ended. Unfinished requests complete as
    // cancelled, and their completions may run on the main queue after the manager is gone.
    m_core->shutdown();
}

int URLSessionManager::eventWorkers() const
{
    return m_core->eventWorkers.limit();
}

QByteArray URLSessionManager::formEncoded(const QVariantMap &parameters)
{
    // The map yields its keys in sorted order, and a space becomes %20, not a plus sign: b = 2 and
    // a = "x y" give "a=x%20y&b=2".
    QByteArray out;
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(it.value().toString());
    }
    return out;
}

URLSessionTaskPtr URLSessionManager::GET(const QUrl &url, const QVariantMap &parameters, Completion completion,
                                         ProgressHandler downloadProgress)
{
    HttpRequest request;
    request.url = url;
    // Zero makes start() fill in the session's time-out.
    request.timeoutMs = 0;
    if (!parameters.isEmpty()) {
        // A query already in the URL is kept and the parameters follow it: "p=1" with q = "a b"
        // becomes "p=1&q=a%20b".
        const QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
        request.url.setQuery(
            QString::fromLatin1(query.isEmpty() ? formEncoded(parameters) : query + '&' + formEncoded(parameters)),
            QUrl::StrictMode);
    }
    return start(std::move(request), std::move(completion), {}, std::move(downloadProgress));
}

URLSessionTaskPtr URLSessionManager::POST(const QUrl &url, const QVariantMap &parameters, Completion completion,
                                          ProgressHandler uploadProgress)
{
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.timeoutMs = 0;
    request.body = formEncoded(parameters);
    request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")));
    return start(std::move(request), std::move(completion), std::move(uploadProgress), {});
}

URLSessionTaskPtr URLSessionManager::dataTask(const HttpRequest &request, Completion completion,
                                              ProgressHandler uploadProgress, ProgressHandler downloadProgress)
{
    return start(request, std::move(completion), std::move(uploadProgress), std::move(downloadProgress));
}

URLSessionTaskPtr URLSessionManager::uploadTask(const HttpRequest &request, const QVariantMap &fields,
                                                const QByteArray &fileFieldName, const QString &filePath,
                                                const QString &fileName, Completion completion,
                                                ProgressHandler uploadProgress)
{
    // Works on a copy. URL, headers and time-out of the caller's request are kept, while its
    // method, body and parts are replaced. The fields go before the file, in key order.
    HttpRequest upload = request;
    upload.method = "POST";
    upload.body.clear();
    upload.multipart.clear();
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        upload.multipart.append(MultipartPart::field(it.key().toUtf8(), it.value().toString().toUtf8()));
    upload.multipart.append(MultipartPart::file(fileFieldName, filePath, fileName));
    return start(std::move(upload), std::move(completion), std::move(uploadProgress), {});
}

URLSessionTaskPtr URLSessionManager::start(HttpRequest request, Completion completion, ProgressHandler uploadProgress,
                                           ProgressHandler downloadProgress)
{
    URLSessionCore &core = *m_core;
    // Done before the task and the transfer are made, so both get the request with its effective
    // time-out.
    if (request.timeoutMs <= 0)
        request.timeoutMs = core.timeoutMs;
    auto entry = std::make_shared<URLSessionCore::Entry>();
    entry->task = URLSessionTaskPtr(new URLSessionTask(core.nextIdentifier++, request, m_core));
    entry->completion = std::move(completion);
    auto makeProgress = [](ProgressHandler handler) {
        auto progress = std::make_shared<URLSessionCore::Progress>();
        progress->handler = std::move(handler);
        return progress;
    };
    entry->upload = makeProgress(std::move(uploadProgress));
    entry->download = makeProgress(std::move(downloadProgress));
    // The transfer's callback does not share ownership of the progress objects; the entry and any
    // posted report do. Once those are gone, the handlers are released and further reports are
    // ignored.
    std::weak_ptr<URLSessionCore::Progress> up = entry->upload, down = entry->download;
    entry->transfer = std::make_unique<CurlTransfer>(
        request, [up, down](qint64 received, qint64 expected, qint64 sent, qint64 toSend) {
            if (const auto progress = up.lock())
                URLSessionCore::Progress::report(progress, sent, toSend);
            if (const auto progress = down.lock())
                URLSessionCore::Progress::report(progress, received, expected);
        });
    {
        // Both lists are filled under one lock. If the transfer thread could see the entry in
        // toAdd first, it might complete it before it was listed, and the finished task would then
        // stay in tasks().
        std::lock_guard lock(core.mutex);
        core.entries.emplace(entry->task->taskIdentifier(), entry);
        core.toAdd.push_back(entry);
    }
    core.wake();
    return entry->task;
}

QList<URLSessionTaskPtr> URLSessionManager::tasks() const
{
    // Gives a snapshot in order of starting. Callers cancel from this copy after the lock is
    // released; cancel() takes the same mutex, so doing it under the lock would deadlock.
    std::lock_guard lock(m_core->mutex);
    QList<URLSessionTaskPtr> list;
    for (const auto &[identifier, entry] : m_core->entries)
        list.append(entry->task);
    return list;
}

QList<URLSessionTaskPtr> URLSessionManager::tasksWithAddress(const QString &address) const
{
    // Both addresses are compared fully encoded, so a path written with a space matches one with
    // %20. The parameters of a GET are part of its URL and must be in the address too.
    const QString wanted = QUrl(address).toString(QUrl::FullyEncoded);
    QList<URLSessionTaskPtr> found;
    for (const URLSessionTaskPtr &task : tasks()) {
        if (task->originalRequest().url.toString(QUrl::FullyEncoded) == wanted)
            found.append(task);
    }
    return found;
}

int URLSessionManager::cancelTasksWithAddress(const QString &address)
{
    const QList<URLSessionTaskPtr> found = tasksWithAddress(address);
    for (const URLSessionTaskPtr &task : found) {
        qCInfo(lcHttp).noquote() << "cancelled" << redactedUrl(address);
        task->cancel();
    }
    // Counts the tasks found, including any that were already being cancelled or completed in the
    // meantime.
    return int(found.size());
}

void URLSessionManager::cancelAllTasks()
{
    // Works on the snapshot, so a task started during the loop is not cancelled.
    for (const URLSessionTaskPtr &task : tasks())
        task->cancel();
}
