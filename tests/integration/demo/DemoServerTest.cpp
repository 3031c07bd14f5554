/*
 * Runs the demo server in the test process and checks what it sends back over loopback
 * connections. Most requests go through the application's own HTTP client; a bare socket is used
 * where the bytes on the wire matter, and a separate TLS client for the encrypted port. Each test
 * starts its own server, so catalogue changes, faults and counts do not carry over. A fault is
 * queued before the request it should hit and is used up by one matching reply, so the order of
 * the calls is part of each test. Request counts and recorded headers add up until they are reset.
 */
#include "DemoServer.h"
#include "DemoCatalogue.h"
#include "DemoUsers.h"
#include "platform/HttpClient.h"
#include "support/DemoServicePaths.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace {

// Blocks until the reply is there or the time is up. The path is appended to the base address as
// it is, so callers percent-encode their queries themselves.
HttpResponse get(DemoServer &server, const QString &pathAndQuery, int timeoutMs = 5000)
{
    HttpRequest request;
    request.url = QUrl(server.baseUrl() + pathAndQuery);
    request.timeoutMs = timeoutMs;
    return HttpClient::send(request);
}

using DemoServicePaths::kConfigPath;
const QString kConfigQuery = kConfigPath + QStringLiteral("?appId=x");

// One reply as it came off a plain socket, piece by piece, until the server closed the connection.
QList<QByteArray> rawPieces(DemoServer &server, const QString &pathAndQuery)
{
    // A bare socket is used because an HTTP client would join the pieces and could refuse a reply
    // that is cut short.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(server.port()));
    if (!socket.waitForConnected(5000))
        return {};
    // Asking for the connection to be closed gives the loop below its end. On a kept-alive
    // connection it would sit out the full five seconds after the last byte.
    socket.write("GET " + pathAndQuery.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QList<QByteArray> pieces;
    // Each turn takes whatever has arrived so far. The wait turns false when the server closes, or
    // after five silent seconds.
    while (socket.waitForReadyRead(5000))
        pieces.append(socket.readAll());
    return pieces;
}

struct RawReply
{
    // -1 means that no length was announced, which a reply announcing zero bytes must not be
    // confused with.
    qint64 contentLength = -1;
    QByteArray body;
};

// Splits a reply at its first blank line. The body is kept as it came and is not cut to the
// announced length, so the two can be compared. Without a blank line the defaults are returned.
RawReply parseRaw(const QByteArray &bytes)
{
    RawReply reply;
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0)
        return reply;
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes.
    // The header's name and colon take 15 characters, so "Content-Length: 240" yields 240.
    for (const QByteArray &line : bytes.left(end).split('\n')) {
        if (line.toLower().startsWith("content-length:"))
            reply.contentLength = line.mid(15).trimmed().toLongLong();
    }
    reply.body = bytes.mid(end + 4);
    return reply;
}

// The reference body that the faulty replies are compared with. It has to be fetched before a
// fault is queued, since this request would otherwise use the fault up.
QByteArray plainBody(DemoServer &server)
{
    return get(server, kConfigQuery).body;
}

} // namespace

TEST(DemoServer, ServesTheTenantConfigurationByAppIdOrCompany)
{
    DemoServerScope demo;
    for (const QString &query :
         {QStringLiteral("?appId=dodizi-demo"), QStringLiteral("?deviceType=Mac&companyName=Demo%20School")}) {
        const HttpResponse reply = get(demo.server(), kConfigPath + query);
        ASSERT_TRUE(reply.delivered) << reply.error.toStdString();
        EXPECT_EQ(reply.statusCode, 200);
        const QJsonObject object =
            QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("object")).toObject();
        // This code is part of the JSON and separate from the HTTP status checked above.
        EXPECT_EQ(object.value(QStringLiteral("code")).toInt(), 200);
        // The configuration names the server's own address, so a client that follows it keeps
        // talking to this very server and port.
        EXPECT_EQ(object.value(QStringLiteral("tenantPrimaryDomain")).toString(), demo->hostAndPort());
        EXPECT_FALSE(object.value(QStringLiteral("appId")).toString().isEmpty());
    }
    // Both requests count under the bare path, whatever their queries were.
    EXPECT_EQ(demo->requestCount(kConfigPath), 2);
    EXPECT_EQ(demo->lastQuery(kConfigPath).value(QStringLiteral("companyName")), QStringLiteral("Demo School"));
}

TEST(DemoServer, FaultsApplyToTheNextMatchingReplyOnly)
{
    DemoServerScope demo;
    const QString query = kConfigPath + QStringLiteral("?appId=x");

    // Every fault is followed by exactly one request before the next is queued, so each reply can
    // be put down to a single fault.
    demo->addFault({kConfigPath, 503});
    HttpResponse reply = get(demo.server(), query);
    EXPECT_TRUE(reply.delivered);
    EXPECT_EQ(reply.statusCode, 503);

    // The status stays 200 here, so a client can only notice this fault by parsing the body.
    demo->addFault({.path = kConfigPath, .malformed = true});
    reply = get(demo.server(), query);
    EXPECT_EQ(reply.statusCode, 200);
    EXPECT_TRUE(QJsonDocument::fromJson(reply.body).isNull());

    demo->addFault({.path = kConfigPath, .emptyBody = true});
    reply = get(demo.server(), query);
    EXPECT_TRUE(reply.delivered);
    EXPECT_TRUE(reply.body.isEmpty());

    demo->addFault({.path = kConfigPath, .drop = true});
    reply = get(demo.server(), query);
    EXPECT_FALSE(reply.delivered);
    EXPECT_FALSE(reply.error.isEmpty());

    // The server holds the reply back for 1500 ms while the client gives up after 300, so the
    // request ends as timed out and not as a refused connection.
    demo->addFault({.path = kConfigPath, .delayMs = 1500});
    reply = get(demo.server(), query, 300);
    EXPECT_FALSE(reply.delivered);
    EXPECT_TRUE(reply.timedOut);

    // The faults are used up: the next reply is the real one.
    reply = get(demo.server(), query);
    EXPECT_EQ(reply.statusCode, 200);
    EXPECT_EQ(QJsonDocument::fromJson(reply.body)
                  .object()
                  .value(QStringLiteral("object"))
                  .toObject()
                  .value(QStringLiteral("code"))
                  .toInt(),
              200);
}

// The same kind of fault, queued through the server's control route rather than by a direct call.
// The path in the JSON must match the configuration path, and the fault hits one reply: 500 first,
// then 200 again.
TEST(DemoServer, FaultSwitchOverHttp)
{
    DemoServerScope demo;
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(demo->baseUrl() + QStringLiteral("/__demo/fault"));
    request.headers = {{"Content-Type", "application/json"}};
    request.body = R"({"path": "/services/configuration/getDeviceConfigInfo.json", "status": 500})";
    ASSERT_EQ(HttpClient::send(request).statusCode, 200);
    EXPECT_EQ(get(demo.server(), kConfigPath + QStringLiteral("?appId=x")).statusCode, 500);
    EXPECT_EQ(get(demo.server(), kConfigPath + QStringLiteral("?appId=x")).statusCode, 200);
}

TEST(DemoServer, TruncatedBodyPromisesTheWholeLengthAndCloses)
{
    DemoServerScope demo;
    const QByteArray whole = plainBody(demo.server());
    // The body must be clearly longer than the 10 bytes let through below, or nothing would be cut
    // off.
    ASSERT_GT(whole.size(), 20);

    demo->addFault({.path = kConfigPath, .truncateAt = 10});
    const RawReply raw = parseRaw(rawPieces(demo.server(), kConfigQuery).join());
    // The header still announces the full length although only 10 bytes follow. That gap is what
    // lets a client tell a broken transfer from a short document.
    EXPECT_EQ(raw.contentLength, whole.size());
    EXPECT_EQ(raw.body, whole.left(10));

    // A client sees the transfer cut short.
    demo->addFault({.path = kConfigPath, .truncateAt = 10});
    const HttpResponse reply = get(demo.server(), kConfigQuery);
    EXPECT_FALSE(reply.delivered);
    EXPECT_EQ(reply.curlCode, 18); // CURLE_PARTIAL_FILE
    // The next reply is whole again.
    EXPECT_EQ(get(demo.server(), kConfigQuery).body, whole);
}

TEST(DemoServer, TrickleSendsTheWholeBodyInPieces)
{
    DemoServerScope demo;
    const QByteArray whole = plainBody(demo.server());

    // The body goes out 16 bytes at a time with 20 ms between pieces, so one of 200 bytes would
    // take 13 pieces. Length and content must come out unchanged.
    demo->addFault({.path = kConfigPath, .trickleBytes = 16, .tricklePauseMs = 20});
    const QList<QByteArray> pieces = rawPieces(demo.server(), kConfigQuery);
    const RawReply raw = parseRaw(pieces.join());
    EXPECT_EQ(raw.contentLength, whole.size());
    EXPECT_EQ(raw.body, whole);
    // The pauses keep the pieces apart on the wire (a few may still arrive together).
    EXPECT_GE(pieces.size(), 4);
}

TEST(DemoServer, RecordsRangeHeadersAndAnswersTheRange)
{
    DemoServerScope demo;
    const QByteArray whole = plainBody(demo.server());
    // The plain request above carried no Range header and leaves no entry behind.
    EXPECT_TRUE(demo->rangeHeaders(kConfigPath).isEmpty());

    HttpRequest request;
    request.url = QUrl(demo->baseUrl() + kConfigQuery);
    // An open range runs from the offset to the end, so "bytes=5-" leaves out the first five
    // bytes, just as mid(5) does.
    request.headers = {{"Range", "bytes=5-"}};
    HttpResponse reply = HttpClient::send(request);
    EXPECT_EQ(reply.body, whole.mid(5));

    // A slowed range comes from the right offsets too.
    demo->addFault({.path = kConfigPath, .trickleBytes = 7});
    request.headers = {{"Range", "bytes=12-"}};
    reply = HttpClient::send(request);
    EXPECT_TRUE(reply.delivered) << reply.error.toStdString();
    EXPECT_EQ(reply.body, whole.mid(12));

    // Both ranges are listed in the order they were asked for, the slowed one included. Resetting
    // the request counts empties this list as well.
    EXPECT_EQ(demo->rangeHeaders(kConfigPath), (QStringList{QStringLiteral("bytes=5-"), QStringLiteral("bytes=12-")}));
    demo->resetRequestCounts();
    EXPECT_TRUE(demo->rangeHeaders(kConfigPath).isEmpty());
}

// Pictures are drawn once and then served as drawn: the same bytes for the
// same product, kind and title, a new picture once the title changes.
TEST(DemoServer, APictureIsServedAsDrawnUntilItsTitleChanges)
{
    DemoServerScope demo;
    DemoCatalogue::setSize(demo.server(), 24);
    // The title lookup has to agree with the full entry for every product, as a picture drawn from
    // a different title would not match the catalogue.
    for (int id = DemoCatalogue::kFirstId; id < DemoCatalogue::kFirstId + 24; ++id) {
        const QString productId = QString::number(id);
        EXPECT_EQ(DemoCatalogue::title(demo.server(), productId),
                  DemoCatalogue::entry(demo.server(), productId)->value(QStringLiteral("title")).toString())
            << id;
    }
    // With 24 products, 125 lies past the last one, and an unknown product has no title rather
    // than an empty one.
    EXPECT_FALSE(DemoCatalogue::title(demo.server(), QStringLiteral("125")).has_value());

    const QString grid = QStringLiteral("/thumbnails/105_grid.png?rand=1");
    const QByteArray first = get(demo.server(), grid).body;
    ASSERT_TRUE(first.startsWith("\x89PNG"));
    // Only the rand value differs, so the query plays no part in which picture is served; the list
    // kind on the next line is a different picture.
    EXPECT_EQ(get(demo.server(), QStringLiteral("/thumbnails/105_grid.png?rand=2")).body, first);
    EXPECT_NE(get(demo.server(), QStringLiteral("/thumbnails/105_list.png")).body, first);

    DemoCatalogue::setEntryValue(demo.server(), QStringLiteral("105"), QStringLiteral("title"),
                                 QStringLiteral("Another title"));
    EXPECT_EQ(DemoCatalogue::title(demo.server(), QStringLiteral("105")), QStringLiteral("Another title"));
    const QByteArray retitled = get(demo.server(), grid).body;
    EXPECT_TRUE(retitled.startsWith("\x89PNG"));
    EXPECT_NE(retitled, first);
    // A null value removes the override. The old title returns, and with it exactly the bytes of
    // the first picture.
    DemoCatalogue::setEntryValue(demo.server(), QStringLiteral("105"), QStringLiteral("title"), QJsonValue());
    EXPECT_EQ(get(demo.server(), grid).body, first);

    // Pictures are routed apart from the route table, yet faults, counts and unknown names behave as for
    // any route.
    demo->resetRequestCounts();
    demo->addFault({QStringLiteral("/thumbnails/105_grid.png"), 503});
    EXPECT_EQ(get(demo.server(), grid).statusCode, 503);
    EXPECT_EQ(get(demo.server(), grid).body, first);
    // The faulted request counts like the good one, and the rand query is not part of the counted
    // path.
    EXPECT_EQ(demo->requestCount(QStringLiteral("/thumbnails/105_grid.png")), 2);
    // No kind in the name, a folder too many, and no name at all.
    for (const char *unknown : {"/thumbnails/105.png", "/thumbnails/a/105_grid.png", "/thumbnails/"})
        EXPECT_EQ(get(demo.server(), QString::fromLatin1(unknown)).statusCode, 404) << unknown;
}

TEST(DemoServer, CatalogueDetailsAreTheEntriesAsMadeWithTheirOverrides)
{
    // Two servers of one process: each reply names its own server's address.
    DemoServerScope demo, other;
    // The ids are out of order and 999 is not in the catalogue. The reply must keep the order
    // asked for and leave the unknown one out.
    const auto details = [](DemoServer &server) {
        return QJsonDocument::fromJson(
                   get(server,
                       QStringLiteral("/services/catalog/productdetaillist.json?productids=105,999,103,130,110"))
                       .body)
            .object();
    };
    // Built from the catalogue entries without the route. Each lookup is dereferenced unchecked,
    // so the catalogue must already be large enough to hold product 130.
    const auto expected = [](DemoServer &server) {
        QJsonArray entries;
        for (const char *id : {"105", "103", "130", "110"})
            entries.append(*DemoCatalogue::entry(server, QString::fromLatin1(id)));
        return QJsonObject{{QStringLiteral("productdetail"), entries}};
    };
    for (DemoServerScope *scope : {&demo, &other}) {
        DemoCatalogue::setSize(scope->server(), 30);
        EXPECT_EQ(details(scope->server()), expected(scope->server()));
    }
    // Guards the comparisons above: if both servers gave equal replies, entries carrying the wrong
    // server's address would go unnoticed.
    ASSERT_NE(details(demo.server()), details(other.server()));
    // An override set after the entry was served shows in the next reply, and goes with its removal.
    const QJsonObject before = details(demo.server());
    DemoCatalogue::setEntryValue(demo.server(), QStringLiteral("103"), QStringLiteral("contentVersion"),
                                 QStringLiteral("9"));
    const QJsonObject changed = details(demo.server());
    EXPECT_EQ(changed, expected(demo.server()));
    // Index 1 is product 103, the second known id in the order asked for.
    EXPECT_EQ(changed.value(QStringLiteral("productdetail"))
                  .toArray()
                  .at(1)
                  .toObject()
                  .value(QStringLiteral("contentVersion")),
              QStringLiteral("9"));
    DemoCatalogue::setEntryValue(demo.server(), QStringLiteral("103"), QStringLiteral("contentVersion"), QJsonValue());
    EXPECT_EQ(details(demo.server()), before);
}

TEST(DemoServer, TheTlsListenerServesTheSameRoutesWithItsOwnCertificate)
{
    DemoServerScope demo;
    ASSERT_GT(demo->startTls(), 0);
    ASSERT_NE(demo->tlsPort(), demo->port());
    // A client that trusts exactly this certificate reaches the routes over TLS.
    QTemporaryDir dir;
    // The client takes its trusted certificate as a file, so the PEM text is written out and
    // closed before the client is set up.
    const QString caFile = dir.filePath(QStringLiteral("demo.pem"));
    QFile file(caFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(demo->tlsCertificatePem());
    file.close();
    httplib::SSLClient client("127.0.0.1", demo->tlsPort());
    client.set_ca_cert_path(caFile.toStdString().c_str());
    // With verification on, a reply proves that the certificate was accepted, not merely that
    // something answered on the port.
    client.enable_server_certificate_verification(true);
    const auto reply = client.Get(kConfigQuery.toStdString());
    ASSERT_TRUE(reply) << httplib::to_string(reply.error());
    EXPECT_EQ(reply->status, 200);
    // A request over TLS lands in the same count as one over plain HTTP.
    EXPECT_EQ(demo->requestCount(kConfigPath), 1);
}

TEST(DemoServer, NotificationRoutesRefuseBadTokensBodiesAndUnknownUsersAndKeepEachBody)
{
    DemoServerScope demo;
    const QString token = DemoUsers::issueToken(demo.server(), QStringLiteral("pupil"));
    const QString list = QStringLiteral("/services/secure/notification/getusernotifications.json");
    const QString counts = QStringLiteral("/services/secure/notification/getNotificationCountDetails.json");
    const QString markOne = QStringLiteral("/services/secure/notification/readunreadnotification");
    const QString markAll = QStringLiteral("/services/social/notification/readAllUnreadNotifications.json");
    const QByteArray goodBody = R"({"object": {"userName": "pupil", "notificationId": "0102", "isRead": "true"}})";
    // status is the HTTP status and code the one inside the JSON. They differ on purpose: a bad
    // body or an unknown user is answered with 200 and an error code, a bad token with 403 in
    // both.
    struct Case
    {
        const char *name;
        QByteArray method;
        QString pathAndQuery;
        QByteArray body;
        int status, code;
    };
    // The order matters for the end of the test: the last body of each path is kept, so the good
    // request to mark one must come after the other requests to that path.
    const Case cases[] = {
        {"list, a token not the user's",
         "GET",
         list + QStringLiteral("?userName=teacher&token=") + token,
         {},
         403,
         403},
        {"counts, a bad token", "GET", counts + QStringLiteral("?token=bad"), {}, 403, 403},
        {"mark one, a bad token", "POST", markOne + QStringLiteral("?token=bad"), goodBody, 403, 403},
        {"mark one, a bad body", "POST", markOne + QStringLiteral("?token=") + token, R"({"object": {}})", 200, 405},
        {"mark one, an unknown user", "POST", markOne + QStringLiteral("?token=") + token,
         R"({"object": {"userName": "nobody", "notificationId": "1", "isRead": "true"}})", 200, 2020},
        {"mark all, an unknown user", "POST", markAll + QStringLiteral("?userName=nobody"), {}, 200, 2020},
        {"mark one, leading zeros", "POST", markOne + QStringLiteral("?token=") + token, goodBody, 200, 200},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        HttpRequest request;
        request.method = row.method;
        request.url = QUrl(demo->baseUrl() + row.pathAndQuery);
        request.body = row.body;
        const HttpResponse reply = HttpClient::send(request);
        EXPECT_EQ(reply.statusCode, row.status);
        EXPECT_EQ(QJsonDocument::fromJson(reply.body)
                      .object()
                      .value(QStringLiteral("object"))
                      .toObject()
                      .value(QStringLiteral("code")),
                  row.code);
    }
    // "0102" marked 102 read; every path's last body is kept.
    const QJsonObject page =
        QJsonDocument::fromJson(get(demo.server(), list + QStringLiteral("?userName=pupil&token=") + token +
                                                       QStringLiteral("&start=2&pageLength=1"))
                                    .body)
            .object()
            .value(QStringLiteral("object"))
            .toObject();
    // Fatal on purpose, because first() on an empty array is not allowed.
    ASSERT_EQ(page.value(QStringLiteral("notifications")).toArray().size(), 1);
    const QJsonObject second = page.value(QStringLiteral("notifications")).toArray().first().toObject();
    EXPECT_EQ(second.value(QStringLiteral("notificationId")).toInt(), 102);
    EXPECT_TRUE(second.value(QStringLiteral("isread")).toBool());
    const QJsonObject bodies =
        QJsonDocument::fromJson(get(demo.server(), QStringLiteral("/__demo/notification-bodies")).body).object();
    EXPECT_EQ(bodies.value(markOne).toString().toUtf8(), goodBody);
    EXPECT_TRUE(bodies.contains(markAll));
    EXPECT_TRUE(bodies.contains(list));
    // The only request to this path was refused for its token, so refused requests are recorded
    // too, even with an empty body.
    EXPECT_TRUE(bodies.contains(counts));
}

TEST(DemoServer, LookUpPagesShowTheWordsAsTextForTheThreeKindsOnly)
{
    DemoServerScope demo;
    // The first query decodes to <script>x</script> & and must come back with its markup
    // characters escaped. An empty query still gets its page; a kind that is not among the three
    // gets 404.
    const struct
    {
        const char *path;
        int status;
        const char *holds;
    } cases[] = {
        {"/lookup/define?q=%3Cscript%3Ex%3C%2Fscript%3E%20%26", 200, "&lt;script&gt;x&lt;/script&gt; &amp;"},
        {"/lookup/google?q=harbour", 200, ">harbour<"},
        {"/lookup/wikipedia?q=", 200, "Demo look-up: wikipedia"},
        {"/lookup/evil?q=x", 404, "No such look-up"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const HttpResponse reply = get(demo.server(), QString::fromLatin1(c.path));
        EXPECT_EQ(reply.statusCode, c.status);
        EXPECT_TRUE(reply.body.contains(c.holds)) << reply.body.toStdString();
        EXPECT_FALSE(reply.body.contains("<script>"));
    }
}
