// The storage-host trust policy against the demo server's two listeners: a
// self-signed certificate is never accepted, listed or not, and plain http
// is not the policy's business.
#include "ServicesFixture.h"

#include "core/services/SelfSignedCert.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "platform/HttpClient.h"
#include "platform/URLSessionManager.h"
#include "support/DemoServicePaths.h"

namespace {

using DemoServicePaths::kConfigPath;

// Starts the demo server's TLS listener beside the plain one, so the same request can be sent to
// either.
class StorageTrust : public ServicesFixture
{
protected:
    void SetUp() override
    {
        ServicesFixture::SetUp();
        ASSERT_GT(demo->startTls(), 0);
    }
    void TearDown() override
    {
        // Released after each test so that no policy instance carries over into the next one.
        SelfSignedCert::releaseSingletonInstance();
        ServicesFixture::TearDown();
    }
    static void listLoopback(bool listed)
    {
        // An empty text stands for a list without hosts.
        SettingsStore::shared().dicParseXMLElements().setValue(QLatin1String(PathConfigKeys::kStorageHosts),
                                                               listed ? QStringLiteral("127.0.0.1") : QString());
    }
    HttpRequest request(const QString &base) const
    {
        HttpRequest r;
        r.url = QUrl(base + kConfigPath + QStringLiteral("?appId=dodizi-demo"));
        // Both tests call listLoopback() first, so the policy is attached with the host list
        // already in place.
        return SelfSignedCert::singletonInstance()->requestWithPolicy(r);
    }
};

} // namespace

TEST_F(StorageTrust, TheSelfSignedListenerIsRefusedListedOrNot)
{
    for (bool listed : {true, false}) {
        SCOPED_TRACE(listed ? "listed" : "not listed");
        listLoopback(listed);
        demo->resetRequestCounts();
        // The blocking client and the asynchronous session below are separate ways out, so each is
        // tried with the host listed and not listed.
        const HttpResponse reply = HttpClient::send(request(demo->tlsBaseUrl()));
        EXPECT_FALSE(reply.delivered);
        EXPECT_EQ(reply.statusCode, 0);
        // The server counted no request: the connection was given up before the path was sent.
        EXPECT_EQ(demo->requestCount(kConfigPath), 0);

        URLSessionManager session;
        // Stays empty until the completion runs, which tells "not called yet" from a failed
        // result.
        std::optional<URLSessionTaskResult> result;
        session.dataTask(request(demo->tlsBaseUrl()), [&](const URLSessionTaskResult &r) { result = r; });
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return result.has_value(); }));
        ASSERT_TRUE(result->error);
        EXPECT_FALSE(result->hasResponse);
        EXPECT_EQ(demo->requestCount(kConfigPath), 0);
    }
}

TEST_F(StorageTrust, PlainHttpIsUnaffected)
{
    // Also a control for the test above: the same path and query succeed over http, so the
    // refusals there come from the TLS connection.
    listLoopback(false);
    const HttpResponse reply = HttpClient::send(request(demo->baseUrl()));
    ASSERT_TRUE(reply.delivered) << reply.error.toStdString();
    EXPECT_EQ(reply.statusCode, 200);
}
