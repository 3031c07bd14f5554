#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// One part of a multipart/form-data body (RFC 7578): a plain field (data) or
// a file streamed from disk (filePath), never both.
struct MultipartPart
{
    QByteArray name;
    QByteArray data;
    QString filePath;
    QString fileName;
    QByteArray mimeType;

    static MultipartPart field(const QByteArray &name, const QByteArray &value);
    // A file part whose content type is the MIME type of the file's extension
    // ("application/octet-stream" when the type database knows none).
    static MultipartPart file(const QByteArray &name, const QString &filePath, const QString &fileName);
    static QByteArray mimeTypeForFile(const QString &filePath);
};

// Synchronous HTTP on libcurl: one easy handle per request (the calling
// thread's own, reset, with reuseConnection), certificate and host
// verification on. It blocks the calling thread, so it is called from a
// serial queue, never from the main queue. URLs are never logged with their
// query (the token travels there).
struct HttpRequest
{
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // When not empty the body is multipart/form-data made of these parts
    // (method POST, body unused); file parts are read while sending.
    QList<MultipartPart> multipart;
    // Longest wait for the next bytes (connecting, sending or receiving); a
    // transfer that keeps moving is not cut off.
    int timeoutMs = 30000;
    // Longest wait for the connection; 0: timeoutMs, at most 30 s.
    int connectTimeoutMs = 0;
    // Limit on the body kept in memory; a larger reply fails.
    qint64 maxBodyBytes = 256LL * 1024 * 1024;
    // When set, a TLS connection may go only to these hosts (compared exactly
    // with the host of each address, redirects included); certificates are
    // verified all the same. Plain http is not affected.
    std::optional<QStringList> tlsHosts;
    // Keep the connection and libcurl's handle for the calling thread's next
    // request with this set (a worker fetching many small files from one
    // server); they are closed when the thread ends. Nothing else of one
    // request carries over to the next. Otherwise each request connects anew.
    bool reuseConnection = false;
};

struct HttpResponse
{
    // True when an HTTP reply (any status) arrived.
    bool delivered = false;
    int statusCode = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool timedOut = false;
    // Transport failure text (connection refused, reset, timeout …), empty on delivery.
    QString error;
    int curlCode = 0;

    QByteArray header(const QByteArray &name) const;
};

namespace HttpClient {

HttpResponse send(const HttpRequest &request);
// Closes the calling thread's kept connection and handle (reuseConnection),
// at the end of a series of requests.
void closeReusedConnection();

} // namespace HttpClient
