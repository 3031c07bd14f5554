#pragma once

#include "platform/HttpClient.h"

#include <functional>
#include <memory>

typedef void CURL; // as <curl/curl.h> declares it

// The libcurl set-up of one request, shared by the synchronous client and the
// asynchronous session: peer and host verification, protocols and redirects,
// the time-out by idleness, headers, body or multipart form, the TLS host
// policy, and the collection of the reply. Platform-internal.
class CurlTransfer
{
public:
    // Called from libcurl's progress callback with the bytes received and
    // expected, sent and to send (0 when unknown).
    using ProgressHook = std::function<void(qint64 received, qint64 expected, qint64 sent, qint64 toSend)>;

    explicit CurlTransfer(const HttpRequest &request, ProgressHook hook = {});
    // On a handle of the caller's, reset to libcurl's defaults first and left
    // open afterwards, so its connections and its own transfer state serve
    // the caller's next request.
    CurlTransfer(const HttpRequest &request, CURL *reused);
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer &) = delete;
    CurlTransfer &operator=(const CurlTransfer &) = delete;

    // The prepared easy handle; null when the request cannot be sent (see failed()).
    CURL *handle() const;
    // The outcome once libcurl has ended the transfer with the given CURLcode.
    HttpResponse finish(int curlCode);
    // The outcome of a request that could not be prepared.
    HttpResponse failed() const;
    const HttpRequest &request() const;

    static void ensureGlobalInit();

    struct State; // the handle, its lists and the reply, at a fixed address for libcurl's callbacks

private:
    std::unique_ptr<State> d;
};
