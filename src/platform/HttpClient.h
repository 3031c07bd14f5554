#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

// Synchronous HTTP on libcurl: one easy handle per request, certificate and
// host verification on. It blocks the calling thread, so it is called from a
// serial queue, never from the main queue. URLs are never logged with their
// query (the token travels there).
struct HttpRequest
{
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Longest wait for the next bytes (connecting, sending or receiving); a
    // transfer that keeps moving is not cut off.
    int timeoutMs = 30000;
    // Longest wait for the connection; 0: timeoutMs, at most 30 s.
    int connectTimeoutMs = 0;
    // Limit on the body kept in memory; a larger reply fails.
    qint64 maxBodyBytes = 256LL * 1024 * 1024;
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

} // namespace HttpClient
