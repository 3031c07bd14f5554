#pragma once

#include "platform/HttpClient.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Error codes of a task that did not end with an accepted reply (the values
// the platform's URL loading system gives them).
namespace URLSessionErrorCode {
constexpr int Unknown = -1;
constexpr int Cancelled = -999;
constexpr int TimedOut = -1001;
constexpr int CannotFindHost = -1003;
constexpr int CannotConnectToHost = -1004;
constexpr int NetworkConnectionLost = -1005;
constexpr int BadServerResponse = -1011;       // a status outside 200 to 299
constexpr int CannotDecodeContentData = -1016; // a content type or body that is not JSON
constexpr int SecureConnectionFailed = -1200;  // TLS failed, the certificate included
} // namespace URLSessionErrorCode

struct URLSessionError
{
    int code = URLSessionErrorCode::Unknown;
    QString message;

    bool isCancelled() const { return code == URLSessionErrorCode::Cancelled; }
};

// What a task ends with, on the main queue. The reply is read as JSON:
// a status from 200 to 299 with a JSON object or array (content type
// "application/json", "text/json" or "text/javascript") gives responseObject;
// an empty body with such a status gives no object and no error; anything
// else gives an error (the status and body are still there when a reply came).
struct URLSessionTaskResult
{
    bool hasResponse = false;
    int statusCode = 0; // 0 without a response
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray data;
    QVariant responseObject; // QVariantMap or QVariantList; invalid when none
    std::optional<URLSessionError> error;

    QByteArray header(const QByteArray &name) const;
};

class URLSessionManager;
struct URLSessionCore;

// One request of a session. Shared between the session and whoever keeps it;
// every member may be used from any thread.
class URLSessionTask
{
public:
    enum class State { Running, Canceling, Completed };

    quint64 taskIdentifier() const { return m_identifier; }
    // The request the task was made with.
    const HttpRequest &originalRequest() const { return m_request; }
    QString taskDescription() const;
    void setTaskDescription(const QString &description);
    State state() const { return m_state.load(); }

    // Stops the task; its completion follows on the main queue with the error
    // code Cancelled, unless it had already ended. A second call does nothing.
    void cancel();

private:
    friend class URLSessionManager;
    friend struct URLSessionCore;
    URLSessionTask(quint64 identifier, HttpRequest request, std::weak_ptr<URLSessionCore> core)
        : m_identifier(identifier), m_request(std::move(request)), m_core(std::move(core))
    {
    }

    const quint64 m_identifier;
    const HttpRequest m_request;
    std::weak_ptr<URLSessionCore> m_core;
    mutable std::mutex m_mutex;
    QString m_description;
    std::atomic<State> m_state{State::Running};
};

using URLSessionTaskPtr = std::shared_ptr<URLSessionTask>;

// The asynchronous HTTP client session: tasks run side by side on one
// transfer thread (libcurl multi, with the set-up of HttpClient: certificate
// and host verification always on), their replies are read as JSON on the
// session's event workers, and completions and progress are delivered on the
// main queue. A task starts as soon as it is made. Running tasks are listed
// with their requests, so a caller can find one by its address and cancel it.
class URLSessionManager
{
public:
    // Bytes done and expected (0 when not known yet).
    using ProgressHandler = std::function<void(qint64 completed, qint64 total)>;
    using Completion = std::function<void(const URLSessionTaskResult &result)>;

    // eventWorkers: how many replies may be read (JSON decoding) at once, 1 by
    // default (in task order). timeoutMs: a task's request time-out when its
    // request sets none (0 or less).
    explicit URLSessionManager(int eventWorkers = 1, int timeoutMs = 30000);
    // Cancels what still runs (completions with Cancelled follow on the main queue).
    ~URLSessionManager();
    URLSessionManager(const URLSessionManager &) = delete;
    URLSessionManager &operator=(const URLSessionManager &) = delete;

    int eventWorkers() const;

    // GET with the parameters appended to the query (form-encoded).
    URLSessionTaskPtr GET(const QUrl &url, const QVariantMap &parameters, Completion completion,
                          ProgressHandler downloadProgress = {});
    // POST with the parameters form-encoded in the body.
    URLSessionTaskPtr POST(const QUrl &url, const QVariantMap &parameters, Completion completion,
                           ProgressHandler uploadProgress = {});
    // Any request as it is.
    URLSessionTaskPtr dataTask(const HttpRequest &request, Completion completion, ProgressHandler uploadProgress = {},
                               ProgressHandler downloadProgress = {});
    // A multipart/form-data POST to the request's address: the plain fields of
    // the form, then one file part streamed from filePath under the field name
    // and file name given, its content type the MIME type of its extension.
    URLSessionTaskPtr uploadTask(const HttpRequest &request, const QVariantMap &fields, const QByteArray &fileFieldName,
                                 const QString &filePath, const QString &fileName, Completion completion,
                                 ProgressHandler uploadProgress = {});

    // Tasks that have not completed, oldest first.
    QList<URLSessionTaskPtr> tasks() const;
    // Those of them whose request's address equals address (both read as URLs,
    // compared in their fully encoded form).
    QList<URLSessionTaskPtr> tasksWithAddress(const QString &address) const;
    // Cancels them; returns how many were cancelled.
    int cancelTasksWithAddress(const QString &address);
    void cancelAllTasks();

    // Form encoding of parameters (keys sorted, values as text).
    static QByteArray formEncoded(const QVariantMap &parameters);

private:
    URLSessionTaskPtr start(HttpRequest request, Completion completion, ProgressHandler uploadProgress,
                            ProgressHandler downloadProgress);

    std::shared_ptr<URLSessionCore> m_core;
};
