// The reply envelope of a synchronous request against a real server.
#include "ServicesFixture.h"

#include "core/services/ServiceResponseCode.h"
#include "core/services/URLSession.h"
#include "support/RefusingPort.h"

namespace {

// Zero and false stand for no change: with status 0 the reply keeps its usual status, so the
// empty200 row below still expects 200.
DemoFault fault(int status, bool emptyBody, int delayMs)
{
    DemoFault f;
    f.status = status;
    f.emptyBody = emptyBody;
    f.delayMs = delayMs;
    return f;
}

// One exchange and the envelope it must leave. Body, response and error are separate optional
// parts, so a row states for each whether it is present.
struct EnvelopeCase
{
    const char *name;
    DemoFault fault;
    int timeoutMs;
    bool hasData;
    // Looked at only when hasData is true; in a row without data its value has no effect.
    bool dataEmpty;
    bool hasResponse;
    int status;
    bool hasError;
    int checkCode;
};

// The fixture already derives from the test base class, so only the parameter interface is added;
// TestWithParam would bring that base in a second time.
class RequestEnvelope : public ServicesFixture, public ::testing::WithParamInterface<EnvelopeCase>
{
};

HttpRequest validationRequest(DemoServer &demo, int timeoutMs)
{
    HttpRequest request;
    request.url = QUrl(demo.baseUrl() + QStringLiteral("/services/secure/authenticate/validateToken.json?token=x"));
    request.timeoutMs = timeoutMs;
    return request;
}

} // namespace

TEST_P(RequestEnvelope, HoldsExactlyWhatTheExchangeDelivered)
{
    const EnvelopeCase &c = GetParam();
    // A fault is registered when it alters something, so the json200 row meets the server's
    // ordinary behaviour.
    if (c.fault.status || c.fault.emptyBody || c.fault.delayMs)
        demo->addFault(c.fault);
    const ServiceResponseInformation info =
        URLSession::defaultSessionConfigurationWithDelegate().sendSynchronousRequest(
            validationRequest(demo.server(), c.timeoutMs));
    // An empty body is still a delivered body: present but empty after empty200, absent after the
    // stall. The check code tells them apart as no data and no response.
    EXPECT_EQ(info.data.has_value(), c.hasData);
    if (info.data) {
        EXPECT_EQ(info.data->isEmpty(), c.dataEmpty);
    }
    EXPECT_EQ(info.response.has_value(), c.hasResponse);
    EXPECT_EQ(info.statusCode(), c.status);
    EXPECT_EQ(info.error.has_value(), c.hasError);
    EXPECT_EQ(WebServices::checkServiceResponseValidityWithInformation(info), c.checkCode);
}

// In the stalled row the reply is held back 1500 ms against a time-out of 300 ms, so the client
// gives up first and is left with an error, status 0 and no response. The other rows allow 30000
// ms, so a slow machine does not turn them into time-outs.
INSTANTIATE_TEST_SUITE_P(
    Replies, RequestEnvelope,
    ::testing::Values(
        // A reply the server judges: 403 is the body's code for an unknown token.
        EnvelopeCase{"json200", {}, 30000, true, false, true, 200, false, ServiceResponseCodeTokenExpired},
        EnvelopeCase{"empty200", fault(0, true, 0), 30000, true, true, true, 200, false, ServiceResponseCodeNoData},
        EnvelopeCase{"status404", fault(404, false, 0), 30000, true, false, true, 404, false, 404},
        // The server accepts and stays silent past the request's time-out.
        EnvelopeCase{"stalled", fault(0, false, 1500), 300, false, false, false, 0, true,
                     ServiceResponseCodeNoResponse}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ServicesFixture, ClosedPortGivesOnlyAnError)
{
    const RefusingPort closed;
    ASSERT_NE(closed.port(), 0);

    HttpRequest request;
    request.url = QUrl(closed.baseUrl() + QStringLiteral("/services/x.json"));
    const ServiceResponseInformation info =
        URLSession::defaultSessionConfigurationWithDelegate().sendSynchronousRequest(request);
    EXPECT_FALSE(info.data);
    EXPECT_FALSE(info.response);
    ASSERT_TRUE(info.error);
    // A refused connection and a stall share the check code for no response; this flag is what
    // separates them.
    EXPECT_FALSE(info.error->timedOut);
    EXPECT_EQ(WebServices::checkServiceResponseValidityWithInformation(info), ServiceResponseCodeNoResponse);
}

TEST_F(ServicesFixture, DownloadLandsInATemporaryFileTheCallerOwns)
{
    HttpRequest request;
    request.url = QUrl(demo->baseUrl() + QStringLiteral("/services/secure/authenticate/validateToken.json?token=x"));
    const DownloadResponseInformation info =
        URLSession::defaultSessionConfigurationWithDelegate().sendSynchronousDownloadRequest(request);
    // The file is opened through this path below, so the test must stop if there is none.
    ASSERT_TRUE(info.location);
    EXPECT_TRUE(info.response);
    EXPECT_FALSE(info.error);
    QFile file(*info.location);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Shows that the file holds the server's JSON reply and is not just an empty placeholder.
    EXPECT_TRUE(file.readAll().contains("\"code\""));
    // No one else deletes the file, so a caller that skips this leaves it behind. QFile closes it
    // first.
    file.remove();
}
