#include "platform/HttpClient.h"

#include "platform/Log.h"

#include <curl/curl.h>

#include <QElapsedTimer>

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

void ensureGlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink
{
    QByteArray *body;
    qint64 limit;
    bool overflow = false;
};

size_t writeBody(char *data, size_t size, size_t count, void *user)
{
    auto *sink = static_cast<Sink *>(user);
    const size_t bytes = size * count;
    if (sink->body->size() + qint64(bytes) > sink->limit) {
        sink->overflow = true;
        return 0;
    }
    sink->body->append(data, qsizetype(bytes));
    return bytes;
}

size_t writeHeader(char *data, size_t size, size_t count, void *user)
{
    auto *headers = static_cast<QList<QPair<QByteArray, QByteArray>> *>(user);
    const size_t bytes = size * count;
    const QByteArray line = QByteArray(data, qsizetype(bytes)).trimmed();
    if (line.startsWith("HTTP/"))
        headers->clear(); // a new reply after a redirect or 100-continue
    const qsizetype colon = line.indexOf(':');
    if (colon > 0)
        headers->append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    return bytes;
}

// The time-out is the longest wait for the next bytes in either direction
// (as the platform's request time-out is), so a long download that keeps
// moving is never cut off while a stalled reply is.
struct IdleWatch
{
    QElapsedTimer sinceActivity;
    curl_off_t lastDown = 0;
    curl_off_t lastUp = 0;
    qint64 limitMs = 30000;
    bool expired = false;
};

int onProgress(void *user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow)
{
    auto *watch = static_cast<IdleWatch *>(user);
    if (dlnow != watch->lastDown || ulnow != watch->lastUp) {
        watch->lastDown = dlnow;
        watch->lastUp = ulnow;
        watch->sinceActivity.restart();
        return 0;
    }
    if (watch->sinceActivity.elapsed() > watch->limitMs) {
        watch->expired = true;
        return 1; // abort the transfer
    }
    return 0;
}

struct CurlDeleter
{
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter
{
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

} // namespace

QByteArray HttpResponse::header(const QByteArray &name) const
{
    const QByteArray lower = name.toLower();
    for (const auto &pair : headers) {
        if (pair.first == lower)
            return pair.second;
    }
    return {};
}

namespace HttpClient {

HttpResponse send(const HttpRequest &request)
{
    ensureGlobalInit();
    HttpResponse response;
    const QString scheme = request.url.scheme().toLower();
    if (!request.url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        response.error = QStringLiteral("unsupported URL");
        return response;
    }
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        response.error = QStringLiteral("no HTTP handle");
        return response;
    }
    const QByteArray url = request.url.toEncoded();
    CURL *h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    // Never follow a redirect from https down to http or to another scheme.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, scheme == QLatin1String("https") ? "https" : "http,https");
    const int timeoutMs = std::max(1, request.timeoutMs);
    const int connectMs = request.connectTimeoutMs > 0 ? request.connectTimeoutMs : std::min(timeoutMs, 30000);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(connectMs));
    IdleWatch watch;
    watch.limitMs = timeoutMs;
    watch.sinceActivity.start();
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &watch);
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");

    Sink sink{&response.body, request.maxBodyBytes};
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, writeHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &response.headers);

    std::unique_ptr<curl_slist, SlistDeleter> headerList;
    for (const auto &pair : request.headers) {
        const QByteArray line = pair.first + ": " + pair.second;
        headerList.reset(curl_slist_append(headerList.release(), line.constData()));
    }
    if (headerList)
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList.get());

    const QByteArray method = request.method.toUpper();
    if (method == "POST" || !request.body.isEmpty()) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.constData());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    }
    if (method == "HEAD")
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L); // a HEAD reply has no body to wait for
    else if (method != "GET" && method != "POST")
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.constData());

    const CURLcode code = curl_easy_perform(h);
    response.curlCode = int(code);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    response.statusCode = int(status);
    if (code == CURLE_OK) {
        response.delivered = true;
    } else {
        response.timedOut = code == CURLE_OPERATION_TIMEDOUT || watch.expired;
        if (sink.overflow)
            response.error = QStringLiteral("reply too large");
        else if (watch.expired)
            response.error = QStringLiteral("timed out waiting for the reply");
        else
            response.error = QString::fromUtf8(curl_easy_strerror(code));
        response.body.clear();
        qCInfo(lcHttp).noquote() << request.method << redactedUrl(QString::fromUtf8(url))
                                 << "failed:" << response.error;
    }
    return response;
}

} // namespace HttpClient
