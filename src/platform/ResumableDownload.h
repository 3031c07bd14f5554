#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// A file download on libcurl that continues an earlier, interrupted one.
//
// The bytes land in a partial file whose path the caller gives; when a partial
// file exists the request asks only for the rest ("Range: bytes=N-"). A 206
// that starts at N is appended, a 200 rewrites the file from the start, a 416
// or a 206 for another range deletes the partial file and asks once more from
// the start (at restartUrl when given). A complete file is renamed onto the
// target path. Redirects (at most 5) are followed over HTTP and HTTPS only,
// never from https down to http; TLS is always verified.
//
// The validator of the reply that began the partial file (a strong ETag, else
// Last-Modified) is kept beside it; a resume sends it as If-Range, so a file
// changed on the server comes whole (200) instead of being spliced.
//
// The transfer runs on a network thread of its own; every callback runs on the
// main queue. Progress is coalesced: at most one progress event waits on the
// main queue at a time, and it carries the figures of the moment it runs.
// After cancel() (or the object's destruction) no callback runs.
class ResumableDownload
{
public:
    struct Request
    {
        QUrl url;
        // Asked when the server refuses the saved part (416, another range);
        // empty: url again.
        QUrl restartUrl;
        QString partialPath;
        QString targetPath;
        // Off: any partial file is discarded and the whole file asked for.
        bool resume = true;
        QList<QPair<QByteArray, QByteArray>> headers;
        // Longest wait for the next bytes; the transfer ends with TimedOut after it.
        int idleTimeoutMs = 500 * 1000;
        // When set, every request of the transfer (the first and each redirect)
        // goes only to these hosts (see isHostListed); any other ends it with
        // HostNotAllowed before a byte is written.
        std::optional<QStringList> allowedHosts;
    };

    // The codes of a failed transfer.
    enum ErrorCode : int {
        NoError = 0,
        Cancelled = -999,
        TimedOut = -1001,
        UnsupportedUrl = -1002,
        CannotConnect = -1004,
        ConnectionLost = -1005,
        TooManyRedirects = -1007,
        BadServerResponse = -1011, // a status that is not 2xx
        InsecureRedirect = -1022,  // a redirect to another scheme or from https to http
        TlsFailure = -1200,
        HostNotAllowed = -1050, // a request to a host off allowedHosts
        FileExists = 516,       // the target path is taken and could not be replaced
        WriteFailed = 512,      // the partial file could not be written or moved
        OutOfSpace = 640,       // the disk is full
    };

    struct Progress
    {
        qint64 chunkBytes = 0;        // bytes since the previous progress event
        qint64 transferBytes = 0;     // bytes received by this transfer
        qint64 transferExpected = -1; // bytes this transfer expects; -1 unknown (no Content-Length)
        qint64 fileBytes = 0;         // bytes of the file so far, an earlier part included
        qint64 fileExpected = -1;     // bytes of the whole file; -1 unknown
        int httpStatus = 0;           // status of the reply being received
    };

    struct Error
    {
        int code = NoError;
        int httpStatus = 0; // the last reply's status, 0 when none arrived
        QString text;       // for logs; never holds the address's query
    };

    using ProgressHandler = std::function<void(const Progress &)>;
    // Any 2xx reply; the file is on the target path only for 200 and 206.
    using FinishedHandler = std::function<void(int httpStatus)>;
    using FailedHandler = std::function<void(const Error &)>;

    explicit ResumableDownload(Request request);
    // Cancels a running transfer (the partial file stays) and waits for its thread.
    ~ResumableDownload();
    ResumableDownload(const ResumableDownload &) = delete;
    ResumableDownload &operator=(const ResumableDownload &) = delete;

    // Set before start(), on the main thread.
    void setProgressHandler(ProgressHandler handler);
    void setFinishedHandler(FinishedHandler handler);
    void setFailedHandler(FailedHandler handler);

    // Starts the transfer once; later calls do nothing.
    void start();
    // Stops the transfer at once and keeps the partial file; no callback runs afterwards.
    // A complete file placed on the target before its end was reported goes back to
    // the partial file: a stopped transfer leaves nothing on the target.
    void cancel();

    const Request &request() const { return m_request; }
    bool isStarted() const;
    bool isCancelled() const;
    // True once the finished or failed callback has run.
    bool isDone() const;
    // The status of the last reply seen, 0 before any; read on the main thread.
    int httpStatus() const;

    // Whether the address's host is one of hosts: names compared without
    // regard to case, ports not looked at.
    static bool isHostListed(const QUrl &url, const QStringList &hosts);
    // Deletes a partial file and the validator kept beside it.
    static void discardPartial(const QString &partialPath);

    // The state shared with the network thread (ResumableDownload.cpp).
    struct State;

private:
    Request m_request;
    std::shared_ptr<State> m_state;
};
