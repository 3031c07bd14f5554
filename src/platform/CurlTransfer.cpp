/*
 * Turns one HTTP request into a configured libcurl easy handle, and the ended transfer into a
 * response. The constructor checks the address, sets the options and points the callbacks at a
 * heap-held state; the caller runs the handle, then calls finish() to collect what the callbacks
 * gathered. When the set-up fails the handle stays null, so a caller must test handle() and take
 * failed() instead. libcurl keeps raw pointers into the state, so the object must outlive the
 * transfer.
 */
#include "platform/CurlTransfer.h"

#include "platform/Log.h"

#include <curl/curl.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <algorithm>
#include <mutex>

namespace {

size_t writeBody(char *data, size_t size, size_t count, void *user);
size_t writeHeader(char *data, size_t size, size_t count, void *user);
int onProgress(void *user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow);
int onPrerequest(void *user, char *, char *, int, int);

// Without a list, or for a scheme other than https, the answer is yes; a list that is set but
// empty refuses every https address. The whole host must match, so a listed domain does not admit
// its subdomains. QUrl gives hosts in lower case, so the entries must be in lower case too.
bool hostAllowed(const HttpRequest &request, const QUrl &url)
{
    if (!request.tlsHosts || url.scheme().toLower() != QLatin1String("https"))
        return true;
    return request.tlsHosts->contains(url.host(QUrl::FullyEncoded), Qt::CaseSensitive);
}

} // namespace

struct CurlTransfer::State
{
    HttpRequest request;
    ProgressHook hook;
    CURL *curl = nullptr;
    bool ownsHandle = true;
    curl_slist *headerList = nullptr;
    curl_mime *mime = nullptr;
    QByteArray url;
    QByteArray method;
    QString setupError;

    HttpResponse response;
    // The callbacks set these flags just before they stop the transfer, because libcurl's own code
    // then says only that a write failed or a callback aborted. finish() turns them into the real
    // reason.
    bool overflow = false;
    bool hostRefused = false;

    // The time-out is the longest wait for the next bytes in either direction,
    // so a long transfer that keeps moving is never cut off while a stalled
    // reply is.
    QElapsedTimer sinceActivity;
    curl_off_t lastDown = 0;
    curl_off_t lastUp = 0;
    qint64 limitMs = 30000;
    bool expired = false;

    ~State()
    {
        // The handle goes first, since it still refers to the form and the header list. A reused
        // handle stays open after these are freed, so the next request must reset it before
        // anything else, as the constructor does.
        if (curl && ownsHandle)
            curl_easy_cleanup(curl);
        if (mime)
            curl_mime_free(mime);
        if (headerList)
            curl_slist_free_all(headerList);
    }
};

namespace {

size_t writeBody(char *data, size_t size, size_t count, void *user)
{
    auto *state = static_cast<CurlTransfer::State *>(user);
    const size_t bytes = size * count;
    // Checked before the append, so the body never passes the limit: with a limit of 10 and 8
    // bytes held, 2 more are kept but 3 more are refused. Returning fewer bytes than offered makes
    // libcurl end the transfer.
    if (state->response.body.size() + qint64(bytes) > state->request.maxBodyBytes) {
        state->overflow = true;
        return 0;
    }
    state->response.body.append(data, qsizetype(bytes));
    return bytes;
}

size_t writeHeader(char *data, size_t size, size_t count, void *user)
{
    auto *headers = static_cast<QList<QPair<QByteArray, QByteArray>> *>(user);
    const size_t bytes = size * count;
    const QByteArray line = QByteArray(data, qsizetype(bytes)).trimmed();
    if (line.startsWith("HTTP/"))
        headers->clear(); // a new reply after a redirect or 100-continue
    // Split at the first colon, so a value may hold others: "Content-Type: text/html" gives
    // "content-type" and "text/html". Names are kept in lower case because HttpResponse::header()
    // looks them up that way. A repeated header keeps each of its entries.
    const qsizetype colon = line.indexOf(':');
    if (colon > 0)
        headers->append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    return bytes;
}

int onProgress(void *user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow)
{
    auto *state = static_cast<CurlTransfer::State *>(user);
    if (state->hook)
        state->hook(qint64(dlnow), qint64(dltotal), qint64(ulnow), qint64(ultotal));
    // A change in either count restarts the clock. libcurl also calls here while nothing moves,
    // about once a second, so an idle transfer ends at the first call after the limit, not at the
    // exact millisecond.
    if (dlnow != state->lastDown || ulnow != state->lastUp) {
        state->lastDown = dlnow;
        state->lastUp = ulnow;
        state->sinceActivity.restart();
        return 0;
    }
    if (state->sinceActivity.elapsed() > state->limitMs) {
        state->expired = true;
        return 1; // abort the transfer
    }
    return 0;
}

// Before each request is sent (the first and every redirect): the TLS host
// policy looks at the address actually about to be used.
int onPrerequest(void *user, char *, char *, int, int)
{
    auto *state = static_cast<CurlTransfer::State *>(user);
    char *effective = nullptr;
    curl_easy_getinfo(state->curl, CURLINFO_EFFECTIVE_URL, &effective);
    // The constructor has already checked the first address before connecting; what this adds is
    // the target of each redirect, refused before the request is sent to it.
    if (effective && !hostAllowed(state->request, QUrl(QString::fromUtf8(effective)))) {
        state->hostRefused = true;
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

} // namespace

MultipartPart MultipartPart::field(const QByteArray &name, const QByteArray &value)
{
    MultipartPart part;
    part.name = name;
    part.data = value;
    return part;
}

MultipartPart MultipartPart::file(const QByteArray &name, const QString &filePath, const QString &fileName)
{
    MultipartPart part;
    part.name = name;
    part.filePath = filePath;
    part.fileName = fileName;
    // The type comes from the path on disk, not from fileName, so a file sent under another name
    // keeps the type of its own extension.
    part.mimeType = mimeTypeForFile(filePath);
    return part;
}

QByteArray MultipartPart::mimeTypeForFile(const QString &filePath)
{
    // By the extension alone, as the type registry answers for a file name.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(filePath, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return QByteArrayLiteral("application/octet-stream");
    return type.name().toUtf8();
}

void CurlTransfer::ensureGlobalInit()
{
    static std::once_flag once;
    // Global init must come before the first easy handle; call_once also makes other threads wait
    // until it has finished.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlTransfer::CurlTransfer(const HttpRequest &request, ProgressHook hook) : CurlTransfer(request, nullptr)
{
    // The hook can be set this late because onProgress reads it from the state at each call and no
    // transfer runs during construction.
    d->hook = std::move(hook);
}

CurlTransfer::CurlTransfer(const HttpRequest &request, CURL *reused) : d(std::make_unique<State>())
{
    ensureGlobalInit();
    // A copy, because the transfer runs after the constructor returns, when the caller's request
    // may be gone.
    d->request = request;
    const QString scheme = request.url.scheme().toLower();
    if (!request.url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        d->setupError = QStringLiteral("unsupported URL");
        return;
    }
    if (!hostAllowed(request, request.url)) {
        d->setupError = QStringLiteral("TLS host not trusted");
        return;
    }
    if (reused) {
        // Nothing of the previous request's set-up (headers, body, policy
        // callback) carries over.
        curl_easy_reset(reused);
        d->ownsHandle = false;
    }
    d->curl = reused ? reused : curl_easy_init();
    if (!d->curl) {
        d->setupError = QStringLiteral("no HTTP handle");
        return;
    }
    d->url = request.url.toEncoded();
    CURL *h = d->curl;
    curl_easy_setopt(h, CURLOPT_URL, d->url.constData());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    // Never follow a redirect from https down to http or to another scheme.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, scheme == QLatin1String("https") ? "https" : "http,https");
    if (request.tlsHosts) {
        curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, onPrerequest);
        curl_easy_setopt(h, CURLOPT_PREREQDATA, d.get());
    }
    // With timeoutMs 60000 and no connect limit, connecting may take 30000 and idleness 60000;
    // with 5000 both get 5000. Zero or a negative time-out becomes 1 ms.
    const int timeoutMs = std::max(1, request.timeoutMs);
    const int connectMs = request.connectTimeoutMs > 0 ? request.connectTimeoutMs : std::min(timeoutMs, 30000);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(connectMs));
    d->limitMs = timeoutMs;
    d->sinceActivity.start();
    // Progress calls are off by default; without this line onProgress would not run and a stalled
    // transfer would not reach its idle limit.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, d.get());
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");

    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, d.get());
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, writeHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &d->response.headers);

    for (const auto &pair : request.headers) {
        const QByteArray line = pair.first + ": " + pair.second;
        d->headerList = curl_slist_append(d->headerList, line.constData());
    }
    if (d->headerList)
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, d->headerList);

    d->method = request.method.toUpper();
    // A form ends the set-up here: CURLOPT_MIMEPOST makes the request a POST by itself, so the
    // method and body are not looked at.
    if (!request.multipart.isEmpty()) {
        d->mime = curl_mime_init(h);
        for (const MultipartPart &part : request.multipart) {
            curl_mimepart *field = curl_mime_addpart(d->mime);
            curl_mime_name(field, part.name.constData());
            if (!part.filePath.isEmpty()) {
                // Streamed from disk while sending, never read whole.
                curl_mime_filedata(field, QFile::encodeName(part.filePath).constData());
                const QString fileName = part.fileName.isEmpty() ? QFileInfo(part.filePath).fileName() : part.fileName;
                // Must follow curl_mime_filedata, which sets a file name from the path; this one
                // replaces it.
                curl_mime_filename(field, fileName.toUtf8().constData());
            } else {
                curl_mime_data(field, part.data.constData(), size_t(part.data.size()));
            }
            if (!part.mimeType.isEmpty())
                curl_mime_type(field, part.mimeType.constData());
        }
        curl_easy_setopt(h, CURLOPT_MIMEPOST, d->mime);
        return;
    }
    if (d->method == "POST" || !request.body.isEmpty()) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        // libcurl does not copy this body, so the pointer goes to the state's own request. The
        // size is given separately, so zero bytes inside the body do not cut it short.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, d->request.body.constData());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    }
    // A PUT with a body uses the POST options above and has only its method word replaced; a
    // DELETE without a body is sent like a GET under its own name.
    if (d->method == "HEAD")
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L); // a HEAD reply has no body to wait for
    else if (d->method != "GET" && d->method != "POST")
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, d->method.constData());
}

CurlTransfer::~CurlTransfer() = default;

CURL *CurlTransfer::handle() const
{
    return d->curl;
}

const HttpRequest &CurlTransfer::request() const
{
    return d->request;
}

HttpResponse CurlTransfer::failed() const
{
    HttpResponse response;
    response.error = d->setupError.isEmpty() ? QStringLiteral("request failed") : d->setupError;
    qCInfo(lcHttp).noquote() << d->request.method << redactedUrl(d->request.url.toString())
                             << "not sent:" << response.error;
    return response;
}

HttpResponse CurlTransfer::finish(int curlCode)
{
    const auto code = CURLcode(curlCode);
    // The reply is moved out and a fresh one put in the same place, so the header pointer given to
    // libcurl stays valid.
    HttpResponse response = std::move(d->response);
    d->response = HttpResponse{};
    response.curlCode = curlCode;
    long status = 0;
    curl_easy_getinfo(d->curl, CURLINFO_RESPONSE_CODE, &status);
    response.statusCode = int(status);
    // Any HTTP status counts as delivered, a 404 as well; callers must look at statusCode
    // themselves.
    if (code == CURLE_OK) {
        response.delivered = true;
        return response;
    }
    response.timedOut = code == CURLE_OPERATION_TIMEDOUT || d->expired;
    if (d->overflow)
        response.error = QStringLiteral("reply too large");
    else if (d->expired)
        response.error = QStringLiteral("timed out waiting for the reply");
    else if (d->hostRefused)
        response.error = QStringLiteral("TLS host not trusted");
    else
        response.error = QString::fromUtf8(curl_easy_strerror(code));
    // A partial body is dropped, while the status and the headers received so far stay in the
    // response.
    response.body.clear();
    qCInfo(lcHttp).noquote() << d->request.method << redactedUrl(QString::fromUtf8(d->url))
                             << "failed:" << response.error;
    return response;
}
