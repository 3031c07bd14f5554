#include "platform/HttpClient.h"

#include "platform/CurlTransfer.h"

#include <curl/curl.h>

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

// The connections, name look-ups and TLS sessions of the requests a thread
// sends one after another with reuseConnection, so a series of requests to one
// server (pictures of a catalogue) does not open a connection per request.
// Only its own thread uses it, so it needs no lock; libcurl reuses a
// connection only for a request with the same TLS settings, and the policy
// checks still run for every request.
class ThreadShare
{
public:
    ThreadShare() : m_share(curl_share_init())
    {
        if (!m_share)
            return;
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    ~ThreadShare()
    {
        if (m_share)
            curl_share_cleanup(m_share);
    }
    ThreadShare(const ThreadShare &) = delete;
    ThreadShare &operator=(const ThreadShare &) = delete;

    CURLSH *get() const { return m_share; }

private:
    CURLSH *m_share;
};

} // namespace

namespace HttpClient {

HttpResponse send(const HttpRequest &request)
{
    CurlTransfer transfer(request);
    if (!transfer.handle())
        return transfer.failed();
    if (request.reuseConnection) {
        thread_local ThreadShare share;
        if (share.get())
            curl_easy_setopt(transfer.handle(), CURLOPT_SHARE, share.get());
    }
    return transfer.finish(int(curl_easy_perform(transfer.handle())));
}

} // namespace HttpClient
