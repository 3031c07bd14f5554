/*
 * Runs one blocking HTTP exchange and sorts the reply into optional parts, so a caller can tell a
 * server's answer from a failed transfer. Both send methods go through exchange, which settles the
 * time-out, and share the helpers for status and error. The download also writes the body to disk,
 * so it can still fail after a complete reply.
 */
#include "core/services/URLSession.h"

#include <QDir>
#include <QTemporaryFile>

namespace {

std::optional<URLResponse> responseOf(const HttpResponse &reply)
{
    // A status means the server answered, also when the transfer broke off later.
    if (!reply.delivered && reply.statusCode <= 0)
        return std::nullopt;
    return URLResponse{reply.statusCode, reply.headers};
}

std::optional<URLError> errorOf(const HttpResponse &reply)
{
    if (reply.delivered)
        return std::nullopt;
    return URLError{reply.error.isEmpty() ? QStringLiteral("request failed") : reply.error, reply.timedOut};
}

} // namespace

URLSession URLSession::defaultSessionConfigurationWithDelegate()
{
    return URLSession(kDefaultTimeoutMs);
}

HttpResponse URLSession::exchange(const HttpRequest &request) const
{
    HttpRequest copy = request;
    if (copy.timeoutMs <= 0)
        copy.timeoutMs = m_timeoutMs;
    return HttpClient::send(copy);
}

ServiceResponseInformation URLSession::sendSynchronousRequest(const HttpRequest &request) const
{
    const HttpResponse reply = exchange(request);
    ServiceResponseInformation info;
    // A transfer that broke off after status 200 yields response and error together, but no data.
    if (reply.delivered)
        info.data = reply.body;
    info.response = responseOf(reply);
    info.error = errorOf(reply);
    return info;
}

DownloadResponseInformation URLSession::sendSynchronousDownloadRequest(const HttpRequest &request) const
{
    const HttpResponse reply = exchange(request);
    DownloadResponseInformation info;
    info.response = responseOf(reply);
    info.error = errorOf(reply);
    if (!reply.delivered)
        return info;
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/download-XXXXXX"));
    // Otherwise the file would vanish with the local object on return, before the caller could
    // open it.
    file.setAutoRemove(false);
    if (!file.open() || file.write(reply.body) != reply.body.size() || !file.flush()) {
        // The body arrived but cannot be kept: report it as a failed download.
        const QString why = file.errorString();
        // With auto-remove off, a partial file has to be deleted by hand; the error text is read
        // first because remove can reset it.
        file.remove();
        info.error = URLError{QStringLiteral("download could not be stored: ") + why, false};
        return info;
    }
    info.location = file.fileName();
    return info;
}
