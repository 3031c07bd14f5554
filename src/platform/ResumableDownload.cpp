#include "platform/ResumableDownload.h"

#include "platform/CrashReporter.h"
#include "platform/CurlTransfer.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <curl/curl.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Bytes gathered before each write to the partial file, and curl's receive buffer.
constexpr size_t kWriteBufferBytes = 1024 * 1024;
constexpr long kReceiveBufferBytes = 100 * 1024;
// Least time between two progress events posted to the main queue.
constexpr qint64 kProgressIntervalMs = 25;

// The validator of a partial file lies beside it under this suffix.
const QString kValidatorSuffix = QStringLiteral(".validator");
// No real ETag or date comes near this.
constexpr qsizetype kMaxValidatorBytes = 512;

QString validatorPath(const QString &partialPath)
{
    return partialPath + kValidatorSuffix;
}

// Printable ASCII only: the text goes into a request header.
bool isHeaderSafe(const QByteArray &value)
{
    if (value.isEmpty() || value.size() > kMaxValidatorBytes)
        return false;
    for (const char c : value) {
        if (c < 0x20 || c > 0x7e)
            return false;
    }
    return true;
}

// The kept validator of a partial file; empty when there is none (or it is unusable).
QByteArray readValidator(const QString &partialPath)
{
    QFile file(validatorPath(partialPath));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray value = file.read(kMaxValidatorBytes + 1).trimmed();
    return isHeaderSafe(value) ? value : QByteArray();
}

// Keeps the validator of the reply that starts a partial file anew; none removes an older one.
void writeValidator(const QString &partialPath, const QByteArray &value)
{
    const QString path = validatorPath(partialPath);
    if (!isHeaderSafe(value)) {
        QFile::remove(path);
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(value) != value.size()) {
        file.close();
        QFile::remove(path); // a resume then asks without one, as before
    }
}

qint64 fileSize(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile() ? info.size() : 0;
}

// "bytes a-b/t" → first a, last b, whole t (-1 when "*"); false when not of that form.
bool parseContentRange(const QByteArray &value, qint64 &first, qint64 &last, qint64 &whole)
{
    long long a = 0, b = 0, t = 0;
    const QByteArray text = value.trimmed();
    if (std::sscanf(text.constData(), "bytes %lld-%lld/%lld", &a, &b, &t) == 3) {
        first = a, last = b, whole = t;
        return b >= a;
    }
    if (std::sscanf(text.constData(), "bytes %lld-%lld/*", &a, &b) == 2) {
        first = a, last = b, whole = -1;
        return b >= a;
    }
    return false;
}

} // namespace

struct ResumableDownload::State
{
    Request request;
    ProgressHandler onProgress;
    FinishedHandler onFinished;
    FailedHandler onFailed;

    std::atomic<bool> started{false};
    std::atomic<bool> cancelled{false};
    // Whether the complete file lies on the target and whether its end was
    // reported; both under placeMutex. A cancel before the report takes the
    // file back to the partial path, so a stopped transfer leaves no target.
    std::mutex placeMutex;
    bool placed = false;
    bool done = false;
    std::atomic<int> httpStatus{0};

    // Figures shared with the main queue.
    std::mutex figuresMutex;
    Progress figures;
    int generation = 0; // raised when a transfer starts over from byte 0
    // Main thread only: what the last delivered event said.
    qint64 reportedTransferBytes = 0;
    int reportedGeneration = 0;
    std::atomic<bool> progressPending{false};
    QElapsedTimer sinceProgressPost;

    // The running multi handle, for a wake-up from cancel().
    std::mutex multiMutex;
    CURLM *multi = nullptr;
    std::thread thread;

    void wake()
    {
        std::lock_guard lock(multiMutex);
        if (multi)
            curl_multi_wakeup(multi);
    }

    // Moves a placed file back to the partial path; the caller holds placeMutex.
    void takeBackPlaced();
};

namespace {

using State = ResumableDownload::State;

void deliverProgress(const std::shared_ptr<State> &state)
{
    if (state->cancelled.load() || !state->onProgress)
        return;
    ResumableDownload::Progress progress;
    int generation = 0;
    {
        std::lock_guard lock(state->figuresMutex);
        progress = state->figures;
        generation = state->generation;
    }
    if (generation != state->reportedGeneration) {
        state->reportedGeneration = generation;
        state->reportedTransferBytes = 0;
    }
    progress.chunkBytes = progress.transferBytes - state->reportedTransferBytes;
    if (progress.chunkBytes <= 0)
        return;
    state->reportedTransferBytes = progress.transferBytes;
    state->onProgress(progress);
}

// One request of the transfer (curl may follow redirects within it).
class Attempt
{
public:
    Attempt(std::shared_ptr<State> state, QUrl url, qint64 offset)
        : m_state(std::move(state)), m_url(std::move(url)), m_offset(offset)
    {
    }
    ~Attempt() { closeFile(); }

    enum class Outcome { Done, Restart, Cancelled, WriteError, TimedOut, HostRefused };

    Outcome run(CURLcode &code);
    int status() const { return m_status; }
    int writeErrno() const { return m_writeErrno; }

private:
    static size_t onHeader(char *data, size_t size, size_t count, void *user);
    static size_t onBody(char *data, size_t size, size_t count, void *user);
    static int onPrerequest(void *user, char *, char *, int, int);
    bool beginBody();
    bool appendBody(const char *data, size_t bytes);
    bool flush();
    void closeFile();
    void postProgress(bool force);

    std::shared_ptr<State> m_state;
    QUrl m_url;
    qint64 m_offset; // bytes of the partial file asked to be kept
    int m_status = 0;
    QByteArray m_contentRange;
    qint64 m_contentLength = -1;
    QByteArray m_etag;
    QByteArray m_lastModified;
    CURL *m_handle = nullptr;
    bool m_hostRefused = false;
    bool m_bodyStarted = false;
    bool m_writing = false; // the body goes to the partial file
    bool m_restart = false;
    int m_writeErrno = 0;
    int m_fd = -1;
    std::vector<char> m_buffer;
    QElapsedTimer m_sinceActivity;
};

size_t Attempt::onHeader(char *data, size_t size, size_t count, void *user)
{
    auto *self = static_cast<Attempt *>(user);
    const size_t bytes = size * count;
    self->m_sinceActivity.restart();
    const QByteArray line = QByteArray(data, qsizetype(bytes)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new reply (after a redirect or a 100-continue).
        const QList<QByteArray> parts = line.split(' ');
        self->m_status = parts.size() > 1 ? parts.at(1).toInt() : 0;
        self->m_state->httpStatus.store(self->m_status);
        self->m_contentRange.clear();
        self->m_contentLength = -1;
        self->m_etag.clear();
        self->m_lastModified.clear();
        self->m_bodyStarted = false;
        return bytes;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon > 0) {
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-range") {
            self->m_contentRange = value;
        } else if (name == "content-length") {
            bool ok = false;
            const qint64 length = value.toLongLong(&ok);
            self->m_contentLength = ok && length >= 0 ? length : -1;
        } else if (name == "etag") {
            self->m_etag = value;
        } else if (name == "last-modified") {
            self->m_lastModified = value;
        }
    }
    return bytes;
}

// Decides, on the reply's first body bytes, where they go.
bool Attempt::beginBody()
{
    m_bodyStarted = true;
    m_writing = false;
    if (m_status == 416) {
        m_restart = true;
        return true; // the body is dropped
    }
    if (m_status != 200 && m_status != 206)
        return true; // the body of another reply never touches the partial file
    qint64 base = 0;
    qint64 expected = m_contentLength;
    qint64 whole = -1;
    if (m_status == 206) {
        qint64 first = 0, last = 0;
        if (!parseContentRange(m_contentRange, first, last, whole) || first != m_offset) {
            m_restart = true;
            return false; // another range than the one asked for
        }
        base = first;
        expected = last - first + 1;
        if (whole < 0)
            whole = base + expected;
    } else {
        whole = m_contentLength;
    }
    const QString path = m_state->request.partialPath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The file starts anew: keep this reply's validator (a weak ETag may not be sent in If-Range).
    if (m_status == 200)
        writeValidator(path, !m_etag.isEmpty() && !m_etag.startsWith("W/") ? m_etag : m_lastModified);
    m_fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0 || ::ftruncate(m_fd, base) != 0 || ::lseek(m_fd, base, SEEK_SET) < 0) {
        m_writeErrno = errno ? errno : EIO;
        return false;
    }
    m_writing = true;
    m_buffer.reserve(kWriteBufferBytes);
    {
        std::lock_guard lock(m_state->figuresMutex);
        m_state->generation += 1;
        m_state->figures.transferBytes = 0;
        m_state->figures.transferExpected = expected;
        m_state->figures.fileBytes = base;
        m_state->figures.fileExpected = whole;
        m_state->figures.httpStatus = m_status;
    }
    return true;
}

bool Attempt::flush()
{
    size_t done = 0;
    while (done < m_buffer.size()) {
        const ssize_t written = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            m_writeErrno = errno;
            return false;
        }
        done += size_t(written);
    }
    m_buffer.clear();
    return true;
}

void Attempt::closeFile()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void Attempt::postProgress(bool force)
{
    State &state = *m_state;
    if (!state.onProgress)
        return;
    if (!force && state.sinceProgressPost.isValid() && state.sinceProgressPost.elapsed() < kProgressIntervalMs)
        return;
    if (state.progressPending.exchange(true))
        return; // one event waits already; it reads the newest figures
    state.sinceProgressPost.start();
    MainQueue::async([keep = m_state] {
        keep->progressPending.store(false);
        deliverProgress(keep);
    });
}

bool Attempt::appendBody(const char *data, size_t bytes)
{
    if (m_buffer.size() + bytes > kWriteBufferBytes && !flush())
        return false;
    if (bytes >= kWriteBufferBytes) {
        m_buffer.assign(data, data + bytes);
        if (!flush())
            return false;
    } else {
        m_buffer.insert(m_buffer.end(), data, data + bytes);
    }
    {
        std::lock_guard lock(m_state->figuresMutex);
        m_state->figures.transferBytes += qint64(bytes);
        m_state->figures.fileBytes += qint64(bytes);
    }
    postProgress(false);
    return true;
}

size_t Attempt::onBody(char *data, size_t size, size_t count, void *user)
{
    auto *self = static_cast<Attempt *>(user);
    const size_t bytes = size * count;
    self->m_sinceActivity.restart();
    if (self->m_state->cancelled.load())
        return 0;
    if (!self->m_bodyStarted && !self->beginBody())
        return 0;
    if (!self->m_writing)
        return bytes;
    return self->appendBody(data, bytes) ? bytes : 0;
}

// Before each request is sent (the first and every redirect): the address
// actually about to be used must be on the host list.
int Attempt::onPrerequest(void *user, char *, char *, int, int)
{
    auto *self = static_cast<Attempt *>(user);
    char *effective = nullptr;
    curl_easy_getinfo(self->m_handle, CURLINFO_EFFECTIVE_URL, &effective);
    const QUrl url = effective ? QUrl(QString::fromUtf8(effective)) : QUrl();
    if (ResumableDownload::isHostListed(url, *self->m_state->request.allowedHosts))
        return CURL_PREREQFUNC_OK;
    self->m_hostRefused = true;
    return CURL_PREREQFUNC_ABORT;
}

Attempt::Outcome Attempt::run(CURLcode &code)
{
    code = CURLE_OK;
    const ResumableDownload::Request &request = m_state->request;
    // The shared set-up (verification, protocols, redirects, headers, idle time-out); the reply goes to the
    // partial file through this attempt's own callbacks.
    HttpRequest http;
    http.url = m_url;
    http.headers = request.headers;
    http.timeoutMs = request.idleTimeoutMs;
    if (m_offset > 0) {
        // The saved part is only good if the file has not changed since.
        const QByteArray validator = readValidator(request.partialPath);
        if (!validator.isEmpty())
            http.headers.append({QByteArrayLiteral("If-Range"), validator});
    }
    CurlTransfer transfer(http);
    CURL *h = transfer.handle();
    CURLM *multi = h ? curl_multi_init() : nullptr;
    if (!multi) {
        code = h ? CURLE_OUT_OF_MEMORY : CURLE_UNSUPPORTED_PROTOCOL;
        return Outcome::Done;
    }
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, nullptr); // the bytes as stored, so ranges and sizes hold
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Attempt::onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Attempt::onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    m_handle = h;
    if (request.allowedHosts) {
        curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &Attempt::onPrerequest);
        curl_easy_setopt(h, CURLOPT_PREREQDATA, this);
    }
    const QByteArray range = QByteArray::number(m_offset) + '-';
    if (m_offset > 0)
        curl_easy_setopt(h, CURLOPT_RANGE, range.constData());

    curl_multi_add_handle(multi, h);
    {
        std::lock_guard lock(m_state->multiMutex);
        m_state->multi = multi;
    }
    m_sinceActivity.start();
    Outcome outcome = Outcome::Done;
    int running = 1;
    while (true) {
        curl_multi_perform(multi, &running);
        if (m_state->cancelled.load()) {
            outcome = Outcome::Cancelled;
            break;
        }
        if (!running)
            break;
        if (m_sinceActivity.elapsed() > request.idleTimeoutMs) {
            outcome = Outcome::TimedOut;
            break;
        }
        curl_multi_poll(multi, nullptr, 0, 500, nullptr);
    }
    if (outcome == Outcome::Done) {
        int left = 0;
        while (CURLMsg *message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE)
                code = message->data.result;
        }
    }
    {
        std::lock_guard lock(m_state->multiMutex);
        m_state->multi = nullptr;
    }
    curl_multi_remove_handle(multi, h);
    curl_multi_cleanup(multi);

    // What arrived is kept, also on a cancel or a failure: a later transfer resumes it.
    if (m_writing && !flush() && outcome == Outcome::Done)
        outcome = Outcome::WriteError;
    if (outcome == Outcome::Done && m_writeErrno != 0)
        outcome = Outcome::WriteError;
    // A reply without a body is judged as one with: a 200 is an empty file, a 206 must name the asked range.
    if (outcome == Outcome::Done && code == CURLE_OK && (m_status == 200 || m_status == 206) && !m_bodyStarted) {
        if (!beginBody() && !m_restart)
            outcome = Outcome::WriteError;
    }
    closeFile();
    if (outcome == Outcome::Done && m_hostRefused)
        return Outcome::HostRefused;
    if (outcome == Outcome::Done && (m_restart || (code == CURLE_OK && m_status == 416)))
        outcome = Outcome::Restart;
    return outcome;
}

ResumableDownload::Error errorFor(CURLcode code, int status)
{
    ResumableDownload::Error error;
    error.httpStatus = status;
    error.text = QString::fromUtf8(curl_easy_strerror(code));
    switch (code) {
    case CURLE_TOO_MANY_REDIRECTS:
        error.code = ResumableDownload::TooManyRedirects;
        break;
    case CURLE_UNSUPPORTED_PROTOCOL:
        error.code =
            status >= 300 && status < 400 ? ResumableDownload::InsecureRedirect : ResumableDownload::UnsupportedUrl;
        break;
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_ABORTED_BY_CALLBACK: // the shared idle watch gave up waiting
        error.code = ResumableDownload::TimedOut;
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        error.code = ResumableDownload::CannotConnect;
        break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
        error.code = ResumableDownload::TlsFailure;
        break;
    default:
        error.code = ResumableDownload::ConnectionLost;
        break;
    }
    return error;
}

// Renames the complete file onto the target; false with errno kept otherwise.
bool placeFile(const QString &from, const QString &to, int &errorNumber)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::rename(source.constData(), target.constData()) == 0)
        return true;
    errorNumber = errno;
    if (errorNumber != EXDEV)
        return false;
    // Another file system: copy beside the target, then rename over it.
    const QString beside = to + QStringLiteral(".moving");
    QFile::remove(beside);
    if (!QFile::copy(from, beside) || ::rename(QFile::encodeName(beside).constData(), target.constData()) != 0) {
        errorNumber = errno ? errno : EIO;
        QFile::remove(beside);
        return false;
    }
    QFile::remove(from);
    return true;
}

} // namespace

void ResumableDownload::State::takeBackPlaced()
{
    if (!placed)
        return;
    placed = false;
    int number = 0;
    if (placeFile(request.targetPath, request.partialPath, number))
        return;
    qCWarning(lcHttp).noquote() << "Download: a stopped transfer's file could not be taken back:"
                                << QString::fromLocal8Bit(std::strerror(number));
    QFile::remove(request.targetPath);
}

namespace {

void runTransfer(const std::shared_ptr<State> &state)
{
    CrashReporter::prepareThread();
    const ResumableDownload::Request &request = state->request;
    QUrl url = request.url;
    if (!request.resume)
        ResumableDownload::discardPartial(request.partialPath);

    std::optional<ResumableDownload::Error> failure;
    int finishedStatus = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const qint64 offset = request.resume ? fileSize(request.partialPath) : 0;
        Attempt transfer(state, url, offset);
        CURLcode code = CURLE_OK;
        const Attempt::Outcome outcome = transfer.run(code);
        const int status = transfer.status();
        if (outcome == Attempt::Outcome::Cancelled)
            return;
        if (outcome == Attempt::Outcome::Restart && offset > 0 && attempt == 0) {
            // The server refuses the saved part: drop it and ask for the whole file.
            qCInfo(lcHttp).noquote() << "Download: saved part refused by" << url.host() << "status" << status
                                     << "- starting again";
            ResumableDownload::discardPartial(request.partialPath);
            if (!request.restartUrl.isEmpty())
                url = request.restartUrl;
            continue;
        }
        if (outcome == Attempt::Outcome::HostRefused) {
            failure =
                ResumableDownload::Error{ResumableDownload::HostNotAllowed, status, QStringLiteral("host not allowed")};
        } else if (outcome == Attempt::Outcome::Restart) {
            failure = ResumableDownload::Error{ResumableDownload::BadServerResponse, status,
                                               QStringLiteral("range not satisfiable")};
        } else if (outcome == Attempt::Outcome::WriteError) {
            const int number = transfer.writeErrno();
            failure = ResumableDownload::Error{number == ENOSPC ? ResumableDownload::OutOfSpace
                                                                : ResumableDownload::WriteFailed,
                                               status, QString::fromLocal8Bit(std::strerror(number))};
        } else if (outcome == Attempt::Outcome::TimedOut) {
            failure = ResumableDownload::Error{ResumableDownload::TimedOut, status,
                                               QStringLiteral("no data within the time-out")};
        } else if (code != CURLE_OK) {
            failure = errorFor(code, status);
        } else if (status < 200 || status > 299) {
            failure = ResumableDownload::Error{ResumableDownload::BadServerResponse, status,
                                               QStringLiteral("status %1").arg(status)};
        } else {
            finishedStatus = status;
            if (status == 200 || status == 206) {
                // A stopped transfer places nothing; one stopped while it placed takes its file back.
                if (state->cancelled.load())
                    return;
                int number = 0;
                if (placeFile(request.partialPath, request.targetPath, number)) {
                    std::lock_guard lock(state->placeMutex);
                    state->placed = true;
                    if (state->cancelled.load()) {
                        state->takeBackPlaced();
                        return;
                    }
                    QFile::remove(validatorPath(request.partialPath));
                } else {
                    failure = ResumableDownload::Error{number == ENOSPC ? ResumableDownload::OutOfSpace
                                                       : number == EISDIR || number == ENOTEMPTY || number == EEXIST
                                                           ? ResumableDownload::FileExists
                                                           : ResumableDownload::WriteFailed,
                                                       status, QString::fromLocal8Bit(std::strerror(number))};
                }
            }
        }
        break;
    }
    if (failure)
        qCInfo(lcHttp).noquote() << "Download from" << url.host() << "failed: status" << failure->httpStatus << "code"
                                 << failure->code << failure->text;

    MainQueue::async([state, failure, finishedStatus] {
        // The last report (none once stopped) may stop the transfer, a full disk: then its end is not reported.
        deliverProgress(state);
        {
            std::lock_guard lock(state->placeMutex);
            if (state->cancelled.load())
                return;
            state->done = true;
        }
        if (failure) {
            if (state->onFailed)
                state->onFailed(*failure);
        } else if (state->onFinished) {
            state->onFinished(finishedStatus);
        }
    });
}

} // namespace

ResumableDownload::ResumableDownload(Request request)
    : m_request(std::move(request)), m_state(std::make_shared<State>())
{
    m_state->request = m_request;
}

ResumableDownload::~ResumableDownload()
{
    cancel();
    if (m_state->thread.joinable())
        m_state->thread.join();
}

void ResumableDownload::setProgressHandler(ProgressHandler handler)
{
    m_state->onProgress = std::move(handler);
}

void ResumableDownload::setFinishedHandler(FinishedHandler handler)
{
    m_state->onFinished = std::move(handler);
}

void ResumableDownload::setFailedHandler(FailedHandler handler)
{
    m_state->onFailed = std::move(handler);
}

void ResumableDownload::start()
{
    if (m_state->started.exchange(true))
        return;
    CurlTransfer::ensureGlobalInit();
    const QString scheme = m_request.url.scheme().toLower();
    std::optional<Error> refused;
    if (!m_request.url.isValid() || m_request.url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        refused = Error{UnsupportedUrl, 0, QStringLiteral("unsupported address")};
    else if (m_request.allowedHosts && !isHostListed(m_request.url, *m_request.allowedHosts))
        refused = Error{HostNotAllowed, 0, QStringLiteral("host not allowed")};
    if (refused) {
        MainQueue::async([state = m_state, error = *refused] {
            {
                std::lock_guard lock(state->placeMutex);
                if (state->cancelled.load())
                    return;
                state->done = true;
            }
            if (state->onFailed)
                state->onFailed(error);
        });
        return;
    }
    m_state->thread = std::thread([state = m_state] { runTransfer(state); });
}

void ResumableDownload::cancel()
{
    if (m_state->cancelled.exchange(true))
        return;
    m_state->wake();
    std::lock_guard lock(m_state->placeMutex);
    if (!m_state->done)
        m_state->takeBackPlaced();
}

bool ResumableDownload::isStarted() const
{
    return m_state->started.load();
}

bool ResumableDownload::isCancelled() const
{
    return m_state->cancelled.load();
}

bool ResumableDownload::isDone() const
{
    std::lock_guard lock(m_state->placeMutex);
    return m_state->done;
}

int ResumableDownload::httpStatus() const
{
    return m_state->httpStatus.load();
}

bool ResumableDownload::isHostListed(const QUrl &url, const QStringList &hosts)
{
    const QString host = url.host(QUrl::FullyEncoded);
    if (host.isEmpty())
        return false;
    for (const QString &listed : hosts) {
        if (host.compare(listed.trimmed(), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void ResumableDownload::discardPartial(const QString &partialPath)
{
    QFile::remove(partialPath);
    QFile::remove(validatorPath(partialPath));
}
