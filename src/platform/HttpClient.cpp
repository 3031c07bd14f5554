#include "platform/HttpClient.h"

#include "platform/CurlTransfer.h"

#include <curl/curl.h>

#include <memory>

QByteArray HttpResponse::header(const QByteArray &name) const
{
    const QByteArray lower = name.toLower();
    for (const auto &pair : headers) {
        if (pair.first == lower)
            return pair.second;
    }
    return {};
}

namespace {

// The easy handle that a thread's requests with reuseConnection take one
// after another: it keeps their connections, name look-ups, TLS sessions and
// libcurl's transfer state, so a series of requests to one server (pictures
// of a catalogue) neither connects nor sets libcurl up anew for each. Only its
// own thread uses it, so it needs no lock; each request resets its options
// first, libcurl reuses a connection only for a request with the same TLS
// settings, and the policy checks still run for every request.
class ThreadHandle
{
public:
    ThreadHandle()
    {
        CurlTransfer::ensureGlobalInit();
        m_handle = curl_easy_init();
    }
    ~ThreadHandle()
    {
        if (m_handle)
            curl_easy_cleanup(m_handle);
    }
    ThreadHandle(const ThreadHandle &) = delete;
    ThreadHandle &operator=(const ThreadHandle &) = delete;

    CURL *get() const { return m_handle; }

private:
    CURL *m_handle = nullptr;
};

thread_local std::unique_ptr<ThreadHandle> threadHandle;

} // namespace

namespace HttpClient {

void closeReusedConnection()
{
    threadHandle.reset();
}

HttpResponse send(const HttpRequest &request)
{
    CURL *reused = nullptr;
    if (request.reuseConnection) {
        if (!threadHandle)
            threadHandle = std::make_unique<ThreadHandle>();
        reused = threadHandle->get();
    }
    CurlTransfer transfer(request, reused);
    if (!transfer.handle())
        return transfer.failed();
    return transfer.finish(int(curl_easy_perform(transfer.handle())));
}

} // namespace HttpClient
