/*
 * Checks synchronous HTTP requests against a demo server that the fixture holds. Tests build a
 * request with configRequest(), often queue a DemoFault that spoils the next reply on the config
 * path, and then inspect the returned HttpResponse. The dividing line is whether a reply arrived:
 * a 500 or an unreadable body still counts as delivered, while a dropped, stalled or refused
 * connection does not. Later tests send several requests over one kept connection, where order
 * matters because each request must be unaffected by the one before it.
 */
#include "platform/HttpClient.h"
#include "DemoServer.h"
#include "core/services/UtilityNetwork.h"
#include "support/DemoServicePaths.h"
#include "support/RefusingPort.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QStringList>

namespace {

using DemoServicePaths::kConfigPath;

// A Qt message handler is a plain function pointer and cannot carry state, so the lines it
// collects live at file level. Qt may call the handler from whichever thread logs, hence the
// mutex.
QStringList capturedLog;
QMutex capturedLogMutex;

void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    QMutexLocker lock(&capturedLogMutex);
    capturedLog.append(message);
}

class HttpClientTest : public ::testing::Test
{
protected:
    // The query carries a recognisable token, which one test expects at the server and another
    // must not find in the log.
    HttpRequest configRequest(int timeoutMs = 30000)
    {
        HttpRequest request;
        request.url = QUrl(demo->baseUrl() + kConfigPath + QStringLiteral("?appId=dodizi-demo&token=SECRET-TOKEN"));
        request.timeoutMs = timeoutMs;
        return request;
    }
    // Matches the config path and sets no misbehaviour yet; the caller switches on the one it
    // needs. Unless a count is set, a queued fault is used up by one request.
    DemoFault fault()
    {
        DemoFault f;
        f.path = kConfigPath;
        return f;
    }
    DemoServerScope demo;
};

} // namespace

TEST_F(HttpClientTest, DeliversAJsonReply)
{
    const HttpResponse response = HttpClient::send(configRequest());
    ASSERT_TRUE(response.delivered) << response.error.toStdString();
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_TRUE(response.error.isEmpty());
    EXPECT_TRUE(response.header("Content-Type").startsWith("application/json"));
    const QJsonObject object =
        QJsonDocument::fromJson(response.body).object().value(QStringLiteral("object")).toObject();
    EXPECT_EQ(object.value(QStringLiteral("code")).toInt(), 200);
    // The token must reach the server unchanged, so hiding it from the log may not alter the
    // request itself.
    EXPECT_EQ(demo->lastQuery(kConfigPath).value(QStringLiteral("token")), QStringLiteral("SECRET-TOKEN"));
}

TEST_F(HttpClientTest, RepliesThatArriveAreDeliveredWhateverTheirContent)
{
    struct Case
    {
        const char *name;
        DemoFault fault;
        int status;
    };
    DemoFault serverError = fault();
    serverError.status = 500;
    DemoFault empty = fault();
    empty.emptyBody = true;
    DemoFault malformed = fault();
    malformed.malformed = true;
    for (const Case &c : {Case{"500", serverError, 500}, Case{"empty", empty, 200}, Case{"not JSON", malformed, 200}}) {
        demo->addFault(c.fault);
        const HttpResponse response = HttpClient::send(configRequest());
        EXPECT_TRUE(response.delivered) << c.name;
        EXPECT_EQ(response.statusCode, c.status) << c.name;
        QJsonParseError error{};
        QJsonDocument::fromJson(response.body, &error);
        // Both 200 cases must fail to parse, an empty body included, which shows that the fault
        // really took effect. The 500 case makes no claim about its body.
        if (c.status == 200) {
            EXPECT_NE(error.error, QJsonParseError::NoError) << c.name;
        }
    }
}

TEST_F(HttpClientTest, DroppedConnectionIsAFailureWithoutABody)
{
    DemoFault drop = fault();
    drop.drop = true;
    demo->addFault(drop);
    const HttpResponse response = HttpClient::send(configRequest());
    EXPECT_FALSE(response.delivered);
    // A drop must be told apart from a timeout, since both leave delivered false.
    EXPECT_FALSE(response.timedOut);
    EXPECT_FALSE(response.error.isEmpty());
    EXPECT_TRUE(response.body.isEmpty());
}

TEST_F(HttpClientTest, StalledReplyTimesOutAndTheQueryIsNeverLogged)
{
    DemoFault stall = fault();
    // The server waits 3000 ms while the request below allows 300 ms, so the limit passes long
    // before a reply could come.
    stall.delayMs = 3000;
    demo->addFault(stall);
    {
        // The inner scope frees the mutex before the request is sent. captureMessage takes the
        // same non-recursive mutex, so holding it across send() could deadlock.
        QMutexLocker lock(&capturedLogMutex);
        capturedLog.clear();
    }
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    const HttpResponse response = HttpClient::send(configRequest(300));
    // The earlier handler goes back before the checks, so their own output is not captured.
    qInstallMessageHandler(previous);
    EXPECT_FALSE(response.delivered);
    EXPECT_TRUE(response.timedOut);
    EXPECT_TRUE(response.body.isEmpty());

    QMutexLocker lock(&capturedLogMutex);
    // With nothing captured the loop below would pass without checking a line.
    ASSERT_FALSE(capturedLog.isEmpty());
    for (const QString &line : capturedLog) {
        EXPECT_FALSE(line.contains(QLatin1String("SECRET-TOKEN"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QLatin1String("appId=dodizi"))) << line.toStdString();
    }
}

TEST_F(HttpClientTest, RefusedConnectionAndOtherSchemes)
{
    HttpRequest request = configRequest();
    const RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    request.url = QUrl(refusing.baseUrl() + kConfigPath);
    const HttpResponse refused = HttpClient::send(request);
    EXPECT_FALSE(refused.delivered);
    EXPECT_FALSE(refused.error.isEmpty());

    // Only the URL changes, so the scheme alone has to make this fail, and no content of a local
    // file may come back.
    request.url = QUrl(QStringLiteral("file:///etc/passwd"));
    const HttpResponse file = HttpClient::send(request);
    EXPECT_FALSE(file.delivered);
    EXPECT_TRUE(file.body.isEmpty());
}

// Requests that keep their connection for the thread's next one still get
// each their own outcome and limits, and a connection the server dropped is
// never handed to the next request.
TEST_F(HttpClientTest, KeptConnectionGivesEachRequestItsOwnOutcome)
{
    HttpRequest request = configRequest();
    request.reuseConnection = true;
    ASSERT_TRUE(HttpClient::send(request).delivered);

    DemoFault serverError = fault();
    serverError.status = 500;
    demo->addFault(serverError);
    EXPECT_EQ(HttpClient::send(request).statusCode, 500);

    HttpRequest small = request;
    // The config reply is longer than 10 bytes, so it breaks the limit. The result must be a
    // failure with no body, not the first 10 bytes.
    small.maxBodyBytes = 10;
    const HttpResponse tooLarge = HttpClient::send(small);
    EXPECT_FALSE(tooLarge.delivered);
    EXPECT_TRUE(tooLarge.body.isEmpty());

    DemoFault drop = fault();
    drop.drop = true;
    demo->addFault(drop);
    EXPECT_FALSE(HttpClient::send(request).delivered);
    // The drop was used up by the request before, so this one succeeds only if it does not depend
    // on the dead connection.
    const HttpResponse again = HttpClient::send(request);
    ASSERT_TRUE(again.delivered) << again.error.toStdString();
    EXPECT_EQ(again.statusCode, 200);
    EXPECT_FALSE(again.body.isEmpty());

    // The kept connection is the demo server's: a request to a refusing port never rides on it.
    const RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    request.url = QUrl(refusing.baseUrl() + kConfigPath);
    EXPECT_FALSE(HttpClient::send(request).delivered);
    // The kept connection would hold up the server's stop.
    HttpClient::closeReusedConnection();
}

// The kept handle is reset for each request: a HEAD or a POST with its body
// and headers before a plain GET leaves the GET a GET, with its body.
TEST_F(HttpClientTest, KeptHandleCarriesNothingIntoTheNextRequest)
{
    HttpRequest head = configRequest();
    head.reuseConnection = true;
    head.method = "HEAD";
    // Copied from head, so it also asks for the kept connection; without that the GET would not
    // follow it on the same handle.
    HttpRequest post = head;
    post.method = "POST";
    post.body = "{}";
    post.headers = {{"Content-Type", "application/json"}, {"Range", "bytes=0-1"}};
    HttpRequest get = configRequest();
    get.reuseConnection = true;
    for (const HttpRequest &before : {head, post}) {
        SCOPED_TRACE(before.method.toStdString());
        (void)HttpClient::send(before);
        // Counted after the earlier request, so a range recorded for the POST is already in the
        // baseline. If the GET inherited that header, the count would grow by one.
        const qsizetype rangesBefore = demo->rangeHeaders(kConfigPath).size();
        const HttpResponse response = HttpClient::send(get);
        ASSERT_TRUE(response.delivered) << response.error.toStdString();
        EXPECT_EQ(response.statusCode, 200);
        EXPECT_TRUE(QJsonDocument::fromJson(response.body).isObject());
        EXPECT_EQ(demo->rangeHeaders(kConfigPath).size(), rangesBefore);
    }
}

TEST_F(HttpClientTest, DefaultSessionRequestReturnsTheEnvelope)
{
    const ServiceResponseInformation ok = Utility::sendSynchronousRequestWithDefaultSession(configRequest());
    EXPECT_EQ(ok.statusCode(), 200);
    EXPECT_TRUE(ok.data.has_value());
    EXPECT_FALSE(ok.error.has_value());

    // A transport failure has to surface in the envelope's error, which was unset for the
    // successful reply above.
    DemoFault drop = fault();
    drop.drop = true;
    demo->addFault(drop);
    const ServiceResponseInformation dropped = Utility::sendSynchronousRequestWithDefaultSession(configRequest());
    EXPECT_TRUE(dropped.error.has_value());
}
