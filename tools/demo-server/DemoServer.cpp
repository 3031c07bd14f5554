#include "DemoServer.h"

#include "DemoCertificate.h"

#include <httplib.h>

#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::pair<const char *, DemoRouteModule>> &registry()
{
    static std::vector<std::pair<const char *, DemoRouteModule>> modules;
    return modules;
}

// A fault that changes how the real reply is sent, taken from the queue before routing and applied after
// it. The server runs both steps of a request on one worker thread, one request at a time.
thread_local std::optional<DemoFault> pendingDeliveryFault;

// The path itself and every folder above it ("/a/b/c" → "/a/b/c", "/a/b/", "/a/").
QStringList inFlightKeys(const QString &path)
{
    QStringList keys{path};
    for (qsizetype slash = path.lastIndexOf(QLatin1Char('/'), -2); slash > 0;
         slash = path.lastIndexOf(QLatin1Char('/'), slash - 1))
        keys.append(path.left(slash + 1));
    return keys;
}

// A UDP socket of 127.0.0.1 that never blocks, bound to port (0: a free one); -1 on failure.
int boundUdpSocket(int port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int udpPort(int fd)
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

bool changesDelivery(const DemoFault &fault)
{
    return fault.truncateAt >= 0 || fault.trickleBytes > 0 || fault.chunked || fault.bytesPerSecond > 0 ||
           fault.announcedLength >= 0;
}

} // namespace

DemoRouteRegistrar::DemoRouteRegistrar(const char *name, DemoRouteModule module)
{
    registry().emplace_back(name, module);
}

QVariant DemoState::value(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return m_values.value(key);
}

void DemoState::setValue(const QString &key, const QVariant &value)
{
    std::lock_guard lock(m_mutex);
    m_values.insert(key, value);
}

DemoServer::DemoServer(const QString &dataDir) : m_dataDir(dataDir)
{
    if (m_dataDir.isEmpty()) {
        m_tempDir = std::make_unique<QTemporaryDir>();
        m_dataDir = m_tempDir->path();
    }
    QDir().mkpath(m_dataDir);
    m_server = std::make_unique<httplib::Server>();
    installRoutes(*m_server);
}

DemoServer::~DemoServer()
{
    stop();
}

QStringList DemoServer::udpDatagrams()
{
    std::lock_guard lock(m_mutex);
    char buffer[65536];
    for (ssize_t size = 0; m_udpSocket >= 0 && (size = ::recv(m_udpSocket, buffer, sizeof(buffer), 0)) >= 0;) {
        QByteArray shown(buffer, size);
        for (char &c : shown) {
            if (c < 0x20 || c > 0x7e)
                c = '.';
        }
        m_udpDatagrams.append(QString::fromLatin1(shown));
    }
    return m_udpDatagrams;
}

QString DemoServer::hostAndPort() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QString DemoServer::baseUrl() const
{
    return QStringLiteral("http://") + hostAndPort();
}

std::optional<DemoFault> DemoServer::takeDeliveryFault()
{
    std::optional<DemoFault> fault;
    fault.swap(pendingDeliveryFault);
    return fault;
}

QString DemoServer::secondBaseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_secondPort);
}

int DemoServer::startSecondPort()
{
    if (m_secondServer)
        return m_secondPort;
    m_secondServer = std::make_unique<httplib::Server>();
    installRoutes(*m_secondServer);
    const int port = m_secondServer->bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        m_secondServer.reset();
        return 0;
    }
    m_secondPort = port;
    m_secondThread = std::make_unique<std::thread>([this] { m_secondServer->listen_after_bind(); });
    for (int i = 0; i < 2000 && !m_secondServer->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_secondPort;
}

void DemoServer::installRoutes(httplib::Server &server)
{
    server.set_keep_alive_max_count(100);
    // An idle kept-alive connection holds its worker until the keep-alive
    // timeout (5 s): with only a few workers, a client's burst of side-by-side
    // requests waits that long for a free one.
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    // As web servers do on kept-alive connections: the library writes a reply's
    // head and body separately, and without this the body waits for the
    // client's delayed acknowledgement (tens of milliseconds) on a reused
    // connection.
    server.set_tcp_nodelay(true);
    const auto prefixRoutes = std::make_shared<PrefixRoutes>();
    {
        std::lock_guard lock(m_mutex);
        m_prefixRoutes[&server] = prefixRoutes;
    }
    server.set_pre_routing_handler([this, prefixRoutes](const httplib::Request &req, httplib::Response &res) {
        pendingDeliveryFault.reset();
        // The library compresses with brotli at its slowest quality (about
        // 100 ms for a catalogue batch), which would make this server the
        // slowest part of every measurement: gzip and deflate are offered
        // instead. The request is the server's own object, handed in as const.
        if (req.has_header("Accept-Encoding")) {
            auto &headers = const_cast<httplib::Request &>(req).headers;
            auto range = headers.equal_range("Accept-Encoding");
            for (auto it = range.first; it != range.second; ++it) {
                std::string offered;
                for (const char *coding : {"gzip", "deflate"}) {
                    if (it->second.find(coding) != std::string::npos)
                        offered += offered.empty() ? std::string(coding) : std::string(", ") + coding;
                }
                it->second = offered;
            }
        }
        {
            std::lock_guard lock(m_mutex);
            const QString path = QString::fromStdString(req.path);
            m_counts[path] += 1;
            ++m_total;
            QMap<QString, QString> query;
            for (const auto &param : req.params)
                query.insert(QString::fromStdString(param.first), QString::fromStdString(param.second));
            m_lastQuery.insert(path, query);
            if (req.has_header("Range"))
                m_ranges[path].append(QString::fromStdString(req.get_header_value("Range")));
            for (const QString &key : inFlightKeys(path))
                m_maxInFlight[key] = std::max(m_maxInFlight.value(key), ++m_inFlight[key]);
        }
        if (applyFault(req, res)) {
            // A reply made here leaves the request's body unread on the
            // connection, where it would be taken for the next request's head:
            // the connection ends with this reply.
            const bool hasBody = req.has_header("Transfer-Encoding") ||
                                 (req.has_header("Content-Length") && req.get_header_value("Content-Length") != "0");
            if (hasBody)
                res.set_header("Connection", "close");
            return httplib::Server::HandlerResponse::Handled;
        }
        // Complete before the server listens, so read without the lock.
        if (req.method == "GET" || req.method == "HEAD") {
            for (const auto &[prefix, handler] : *prefixRoutes) {
                if (req.path.size() > prefix.size() && req.path.compare(0, prefix.size(), prefix) == 0) {
                    handler(req, res);
                    return httplib::Server::HandlerResponse::Handled;
                }
            }
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Called once the reply has been written (or its writing failed).
    server.set_logger([this](const httplib::Request &req, const httplib::Response &) {
        std::lock_guard lock(m_mutex);
        for (const QString &key : inFlightKeys(QString::fromStdString(req.path)))
            m_inFlight[key] = std::max(0, m_inFlight.value(key) - 1);
    });
    server.set_post_routing_handler([](const httplib::Request &req, httplib::Response &res) {
        if (pendingDeliveryFault) {
            applyDeliveryFault(*pendingDeliveryFault, req, res);
            pendingDeliveryFault.reset();
        }
    });

    // Fault switch for a running server (the in-process API is addFault).
    server.Post("/__demo/fault", [this](const httplib::Request &req, httplib::Response &res) {
        const QJsonObject body = parseJsonBody(req);
        DemoFault fault;
        fault.path = body.value(QStringLiteral("path")).toString();
        fault.query = body.value(QStringLiteral("query")).toString();
        if (body.contains(QStringLiteral("body")))
            fault.body = body.value(QStringLiteral("body")).toString().toUtf8();
        fault.status = body.value(QStringLiteral("status")).toInt();
        fault.malformed = body.value(QStringLiteral("malformed")).toBool();
        fault.emptyBody = body.value(QStringLiteral("emptyBody")).toBool();
        fault.drop = body.value(QStringLiteral("drop")).toBool();
        fault.delayMs = body.value(QStringLiteral("delayMs")).toInt();
        fault.count = std::max(1, body.value(QStringLiteral("count")).toInt(1));
        fault.truncateAt = body.value(QStringLiteral("truncateAt")).toInt(-1);
        fault.trickleBytes = body.value(QStringLiteral("trickleBytes")).toInt();
        fault.tricklePauseMs = body.value(QStringLiteral("tricklePauseMs")).toInt();
        fault.chunked = body.value(QStringLiteral("chunked")).toBool();
        fault.bytesPerSecond = body.value(QStringLiteral("bytesPerSecond")).toInt();
        fault.location = body.value(QStringLiteral("location")).toString();
        addFault(fault);
        replyJson(res, {{QStringLiteral("queued"), true}});
    });
    server.Post("/__demo/clearFaults", [this](const httplib::Request &, httplib::Response &res) {
        clearFaults();
        replyJson(res, {{QStringLiteral("cleared"), true}});
    });

    for (const auto &[name, module] : registry())
        module(server, *this);
}

void DemoServer::getUnder(httplib::Server &server, const std::string &prefix, Handler handler)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_prefixRoutes.find(&server);
    if (found != m_prefixRoutes.end())
        found->second->emplace_back(prefix, std::move(handler));
}

bool DemoServer::applyFault(const httplib::Request &req, httplib::Response &res)
{
    const QString path = QString::fromStdString(req.path);
    if (path.startsWith(QLatin1String("/__demo/")))
        return false;
    const size_t mark = req.target.find('?');
    const QString query = mark == std::string::npos
                              ? QString()
                              : QUrl::fromPercentEncoding(QByteArray::fromStdString(req.target.substr(mark + 1)));
    DemoFault fault;
    {
        std::lock_guard lock(m_mutex);
        auto it = std::find_if(m_faults.begin(), m_faults.end(), [&](const DemoFault &f) {
            return (f.path.isEmpty() || f.path == path) && (f.query.isEmpty() || query.contains(f.query));
        });
        if (it == m_faults.end())
            return false;
        fault = *it;
        if (--it->count <= 0)
            m_faults.erase(it);
    }
    if (fault.delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(fault.delayMs));
    if (changesDelivery(fault)) {
        pendingDeliveryFault = fault;
        return false;
    }
    if (fault.drop) {
        // Headers promise a body that never comes: the client sees the
        // connection close mid-reply.
        res.set_content_provider(4096, "application/json", [](size_t, size_t, httplib::DataSink &) { return false; });
        return true;
    }
    if (!fault.body.isNull()) {
        res.status = fault.status ? fault.status : 200;
        res.set_content(fault.body.toStdString(), "application/json");
        return true;
    }
    if (fault.status) {
        res.status = fault.status;
        if (!fault.location.isEmpty())
            res.set_header("Location", fault.location.toStdString());
        // A 204 or 304 has no body; nor has a reply to a range request (the server would cut the body to the
        // range and answer 416 instead).
        if (fault.status != 204 && fault.status != 304 && req.ranges.empty())
            res.set_content("{\"error\":\"injected\"}", "application/json");
        return true;
    }
    if (fault.malformed) {
        res.status = 200;
        res.set_content("{\"object\": {\"code\": 200, ", "application/json");
        return true;
    }
    if (fault.emptyBody) {
        res.status = 200;
        res.set_content("", "application/json");
        return true;
    }
    // A pure delay: let the real handler answer.
    return false;
}

void DemoServer::applyDeliveryFault(const DemoFault &fault, const httplib::Request &req, httplib::Response &res)
{
    // Only a reply with its body in hand can be cut or slowed, and not one of several ranges.
    if (res.body.empty() || req.ranges.size() > 1)
        return;
    // The body is already cut to a requested range; the server writes a provider's bytes by their offsets in
    // the whole resource, so the provider answers those offsets from the cut body.
    size_t first = 0;
    size_t whole = res.body.size();
    unsigned long long rangeFirst = 0, rangeLast = 0, rangeWhole = 0;
    if (req.ranges.size() == 1 && std::sscanf(res.get_header_value("Content-Range").c_str(), "bytes %llu-%llu/%llu",
                                              &rangeFirst, &rangeLast, &rangeWhole) == 3) {
        first = rangeFirst;
        whole = rangeWhole;
    }
    // The provider is set on the reply directly: set_content_provider() would add a second Content-Type.
    auto body = std::make_shared<std::string>(std::move(res.body));
    res.body.clear();
    res.headers.erase("Content-Length");
    res.set_header("Content-Length", std::to_string(body->size()));
    res.content_length_ = whole;
    if (fault.truncateAt >= 0) {
        const size_t sent = std::min(body->size(), static_cast<size_t>(fault.truncateAt));
        // The provider's failure makes the server close the connection.
        res.content_provider_ = [body, sent](size_t, size_t, httplib::DataSink &sink) {
            sink.write(body->data(), sent);
            return false;
        };
    } else {
        const size_t piece = static_cast<size_t>(fault.trickleBytes);
        const auto pause = std::chrono::milliseconds(fault.tricklePauseMs);
        res.content_provider_ = [body, first, piece, pause](size_t offset, size_t length, httplib::DataSink &sink) {
            // The offsets asked for are the server's; nothing outside the cut body is ever read.
            if (offset < first || offset - first >= body->size())
                return false;
            const size_t at = offset - first;
            std::this_thread::sleep_for(pause);
            return sink.write(body->data() + at, std::min({piece, length, body->size() - at}));
        };
    }
}

int DemoServer::start(int port)
{
    if (port == 0) {
        // A free UDP port first, then the listener on the same number: a page given only the server's
        // address can aim datagrams at it.
        for (int attempt = 0; attempt < 100 && port == 0; ++attempt) {
            const int udp = boundUdpSocket(0);
            const int free = udp < 0 ? 0 : udpPort(udp);
            if (free > 0 && m_server->bind_to_port("127.0.0.1", free)) {
                m_udpSocket = udp;
                port = free;
            } else if (udp >= 0) {
                ::close(udp);
            }
        }
        if (port == 0)
            port = m_server->bind_to_any_port("127.0.0.1");
        if (port <= 0)
            return 0;
    } else if (!m_server->bind_to_port("127.0.0.1", port)) {
        return 0;
    }
    m_port = port;
    // The socket already listens after bind, so clients may connect at once.
    m_thread = std::make_unique<std::thread>([this] { m_server->listen_after_bind(); });
    // stop() only reaches a server that has entered its accept loop; wait for
    // it so that a stop right after start can't leave the loop running.
    for (int i = 0; i < 2000 && !m_server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_port;
}

void DemoServer::listenBlocking(int port)
{
    m_port = port;
    m_server->listen("127.0.0.1", port);
}

void DemoServer::stop()
{
    if (m_secondServer)
        m_secondServer->stop();
    if (m_secondThread && m_secondThread->joinable())
        m_secondThread->join();
    m_secondThread.reset();
    if (m_server)
        m_server->stop();
    if (m_thread && m_thread->joinable())
        m_thread->join();
    m_thread.reset();
    if (m_tlsServer)
        m_tlsServer->stop();
    if (m_tlsThread && m_tlsThread->joinable())
        m_tlsThread->join();
    m_tlsThread.reset();
    std::lock_guard lock(m_mutex);
    if (m_udpSocket >= 0)
        ::close(m_udpSocket);
    m_udpSocket = -1;
}

QString DemoServer::tlsBaseUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(m_tlsPort);
}

int DemoServer::startTls(int port)
{
    if (m_tlsThread)
        return m_tlsPort;
    const DemoCertificate certificate = DemoCertificate::selfSigned();
    if (!certificate.valid())
        return 0;
    auto server = std::make_unique<httplib::SSLServer>(certificate.certificate(), certificate.key());
    if (!server->is_valid())
        return 0;
    m_tlsCertificatePem = certificate.pem();
    installRoutes(*server);
    if (port == 0) {
        port = server->bind_to_any_port("127.0.0.1");
        if (port <= 0)
            return 0;
    } else if (!server->bind_to_port("127.0.0.1", port)) {
        return 0;
    }
    m_tlsServer = std::move(server);
    m_tlsPort = port;
    m_tlsThread = std::make_unique<std::thread>([this] { m_tlsServer->listen_after_bind(); });
    for (int i = 0; i < 2000 && !m_tlsServer->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_tlsPort;
}

void DemoServer::addFault(const DemoFault &fault)
{
    std::lock_guard lock(m_mutex);
    m_faults.append(fault);
}

void DemoServer::clearFaults()
{
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

int DemoServer::requestCount(const QString &path) const
{
    std::lock_guard lock(m_mutex);
    return path.isEmpty() ? m_total : m_counts.value(path);
}

void DemoServer::resetRequestCounts()
{
    std::lock_guard lock(m_mutex);
    m_counts.clear();
    m_total = 0;
    m_ranges.clear();
    m_maxInFlight.clear();
}

int DemoServer::maxInFlight(const QString &path) const
{
    std::lock_guard lock(m_mutex);
    return m_maxInFlight.value(path);
}

QMap<QString, QString> DemoServer::lastQuery(const QString &path) const
{
    std::lock_guard lock(m_mutex);
    return m_lastQuery.value(path);
}

QStringList DemoServer::rangeHeaders(const QString &path) const
{
    std::lock_guard lock(m_mutex);
    return m_ranges.value(path);
}

void DemoServer::replyJson(httplib::Response &res, const QJsonObject &object, int status)
{
    res.status = status;
    res.set_content(QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString(), "application/json");
}

QJsonObject DemoServer::parseJsonBody(const httplib::Request &req)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
}
