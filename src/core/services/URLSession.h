#pragma once

#include "platform/HttpClient.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The HTTP reply of an exchange: status and headers.
struct URLResponse
{
    int statusCode = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
};

// Why an exchange did not end with a complete reply.
struct URLError
{
    QString message;
    bool timedOut = false;
};

// Outcome of one synchronous data request. A member is empty exactly when the
// exchange did not deliver it: a 404 carries data and response and no error;
// a refused connection carries only an error.
struct ServiceResponseInformation
{
    std::optional<QByteArray> data;      // "Data"
    std::optional<URLResponse> response; // "Response"
    std::optional<URLError> error;       // "Error"

    // The HTTP status, 0 without a response.
    int statusCode() const { return response ? response->statusCode : 0; }
};

// Outcome of one synchronous download into a temporary file.
struct DownloadResponseInformation
{
    std::optional<QString> location;     // "Location": the temporary file, the caller takes it over
    std::optional<URLResponse> response; // "Response"
    std::optional<URLError> error;       // "Error"
};

// One session per request: a service makes it, sends its one request on it and
// drops it. Sending blocks the calling thread until the exchange has ended, so
// it belongs on a serial queue, not on the main queue.
class URLSession
{
public:
    static constexpr int kDefaultTimeoutMs = 30000;

    // A new session with the 30-second request time-out.
    static URLSession defaultSessionConfigurationWithDelegate();

    // A request without a time-out of its own gets the session's; one that
    // sets its own (the catalogue's 120 seconds) keeps it.
    ServiceResponseInformation sendSynchronousRequest(const HttpRequest &request) const;
    DownloadResponseInformation sendSynchronousDownloadRequest(const HttpRequest &request) const;

    int timeoutIntervalForRequest() const { return m_timeoutMs; }

private:
    explicit URLSession(int timeoutMs) : m_timeoutMs(timeoutMs) {}
    HttpResponse exchange(const HttpRequest &request) const;

    int m_timeoutMs;
};
