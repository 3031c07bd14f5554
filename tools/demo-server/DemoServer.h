#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// A fault for the next matching reply. Path empty = any path; query empty =
// any query, otherwise the request's query (percent-decoded) must contain it.
struct DemoFault
{
    QString path;
    int status = 0;         // reply with this status instead
    bool malformed = false; // reply 200 with a body that is not JSON
    bool emptyBody = false; // reply 200 with an empty body
    bool drop = false;      // close the connection mid-reply
    int delayMs = 0;        // wait before replying (a stalled reply)
    int count = 1;          // how many replies it applies to
    QString query{};        // match only requests whose query contains this text
    QByteArray body{};      // reply with this literal body (status 200 unless status is set)
    // The faults below change how the real reply is sent (after any Range is applied to it).
    int truncateAt = -1;    // promise the whole body, send only its first truncateAt bytes, then close
    int trickleBytes = 0;   // send the body in pieces of this many bytes ...
    int tricklePauseMs = 0; // ... with this pause before each piece (a slow but moving transfer)
    // Package replies only: the whole file chunked (no length, no range) ...
    bool chunked = false;
    // ... or at about this many bytes a second.
    int bytesPerSecond = 0;
    // With a 3xx status: the Location header (none when empty).
    QString location{};
    // Package replies only: announce this Content-Length instead of the file's (the body stays the file's).
    long long announcedLength = -1;
};

class DemoServer;

// The server's model: what the tenant holds. Route modules keep their own
// parts of it under their own keys; every access goes through the lock.
class DemoState
{
public:
    template <typename Fn> auto with(Fn &&fn)
    {
        std::lock_guard lock(m_mutex);
        return fn(m_values);
    }
    QVariant value(const QString &key) const;
    void setValue(const QString &key, const QVariant &value);

private:
    mutable std::mutex m_mutex;
    QVariantMap m_values;
};

using DemoRouteModule = void (*)(httplib::Server &server, DemoServer &demo);

// Route modules register with DEMO_ROUTES(name) { ... } in their own file.
struct DemoRouteRegistrar
{
    DemoRouteRegistrar(const char *name, DemoRouteModule module);
};

#define DEMO_ROUTES(name)                                                                                              \
    static void demoRoutes_##name(httplib::Server &server, DemoServer &demo);                                          \
    static const DemoRouteRegistrar demoRouteRegistrar_##name(#name, demoRoutes_##name);                               \
    static void demoRoutes_##name([[maybe_unused]] httplib::Server &server, [[maybe_unused]] DemoServer &demo)

// The demo tenant server: speaks the tenant server's, the configuration
// host's and the player host's endpoints on loopback.
class DemoServer
{
public:
    // dataDir: where the sample library lives (made when missing); empty for
    // a temporary one.
    explicit DemoServer(const QString &dataDir = {});
    ~DemoServer();

    // Starts listening on 127.0.0.1; port 0 picks a free port. Returns the
    // port, 0 on failure.
    int start(int port = 0);
    void stop();
    // Runs until stop() (the program's main).
    void listenBlocking(int port);
    // A second listener on 127.0.0.1 speaking TLS with a self-signed
    // certificate made at start (for 127.0.0.1 and localhost), serving the
    // same routes. Port 0 picks a free port. Returns the port, 0 on failure.
    int startTls(int port = 0);
    int tlsPort() const { return m_tlsPort; }
    // "https://127.0.0.1:<tlsPort>"
    QString tlsBaseUrl() const;
    // The listener's certificate (PEM), for a client that wants to trust it.
    QByteArray tlsCertificatePem() const { return m_tlsCertificatePem; }

    int port() const { return m_port; }
    // Every datagram sent so far to UDP port port() of 127.0.0.1, oldest first, its bytes outside printable
    // ASCII shown as "." (a server started on a free port holds that UDP port too; nothing answers there).
    QStringList udpDatagrams();
    // "127.0.0.1:<port>"
    QString hostAndPort() const;
    QString baseUrl() const;
    QString dataDir() const { return m_dataDir; }

    DemoState &state() { return m_state; }

    // Faults: queued, consumed by matching requests in order.
    void addFault(const DemoFault &fault);
    void clearFaults();

    // Requests seen per path (without query), and in all.
    int requestCount(const QString &path = {}) const;
    void resetRequestCounts();
    // The most requests of a path handled at the same time (from arrival
    // until the reply was written); a path ending in "/" counts every path
    // under it together. resetRequestCounts() starts the counts afresh.
    int maxInFlight(const QString &path) const;
    // The last request's query parameters for a path.
    QMap<QString, QString> lastQuery(const QString &path) const;
    // The Range headers received for a path, oldest first (requests without one are not listed);
    // resetRequestCounts() forgets them. The server cuts a reply's body to the range by itself; a route that
    // serves a file leaves the status unset, so that a range is answered 206.
    QStringList rangeHeaders(const QString &path) const;

    // A second plain listener on loopback with the same routes (a second host for the packages); the port,
    // 0 on failure.
    int startSecondPort();
    int secondPort() const { return m_secondPort; }
    QString secondBaseUrl() const;

    // For a route that sends its reply itself (a streamed file): takes the fault that would change the
    // delivery of this request's reply, so the server does not apply it afterwards.
    static std::optional<DemoFault> takeDeliveryFault();

    // A GET (and HEAD) route for every path under prefix (ending in "/"), for route modules. It is found
    // before the patterns of the server's route table are tried one by one: a catalogue's pictures are
    // thousands of requests. Faults and counts apply as to any route.
    using Handler = std::function<void(const httplib::Request &, httplib::Response &)>;
    void getUnder(httplib::Server &server, const std::string &prefix, Handler handler);

    // Helpers for route modules.
    static void replyJson(httplib::Response &res, const QJsonObject &object, int status = 200);
    static QJsonObject parseJsonBody(const httplib::Request &req);

private:
    void installRoutes(httplib::Server &server);
    bool applyFault(const httplib::Request &req, httplib::Response &res);
    static void applyDeliveryFault(const DemoFault &fault, const httplib::Request &req, httplib::Response &res);

    std::unique_ptr<httplib::Server> m_server;
    std::unique_ptr<std::thread> m_thread;
    std::unique_ptr<httplib::Server> m_tlsServer;
    std::unique_ptr<std::thread> m_tlsThread;
    int m_tlsPort = 0;
    QByteArray m_tlsCertificatePem;
    std::unique_ptr<httplib::Server> m_secondServer;
    std::unique_ptr<std::thread> m_secondThread;
    int m_secondPort = 0;
    QString m_dataDir;
    std::unique_ptr<class QTemporaryDir> m_tempDir;
    int m_port = 0;
    // The UDP socket on port m_port (-1: none) and what it received.
    int m_udpSocket = -1;
    QStringList m_udpDatagrams;
    DemoState m_state;
    mutable std::mutex m_mutex;
    QList<DemoFault> m_faults;
    QHash<QString, int> m_counts;
    int m_total = 0;
    QHash<QString, QMap<QString, QString>> m_lastQuery;
    QHash<QString, QStringList> m_ranges;
    // Path or folder ("/thumbnails/") → requests in flight now, and the most seen.
    QHash<QString, int> m_inFlight, m_maxInFlight;
    // Per server: the routes of getUnder().
    using PrefixRoutes = std::vector<std::pair<std::string, Handler>>;
    std::map<const httplib::Server *, std::shared_ptr<PrefixRoutes>> m_prefixRoutes;
};
