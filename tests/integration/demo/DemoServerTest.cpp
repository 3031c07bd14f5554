#include "DemoServer.h"
#include "platform/HttpClient.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace {

HttpResponse get(DemoServer &server, const QString &pathAndQuery, int timeoutMs = 5000)
{
    HttpRequest request;
    request.url = QUrl(server.baseUrl() + pathAndQuery);
    request.timeoutMs = timeoutMs;
    return HttpClient::send(request);
}

const QString kConfigPath = QStringLiteral("/services/configuration/getDeviceConfigInfo.json");

} // namespace

TEST(DemoServer, ServesTheTenantConfigurationByAppIdOrCompany)
{
    DemoServerScope demo;
    for (const QString &query : {QStringLiteral("?appId=dodizi-demo"),
                                 QStringLiteral("?deviceType=Mac&companyName=Demo%20School")}) {
        const HttpResponse reply = get(demo.server(), kConfigPath + query);
        ASSERT_TRUE(reply.delivered) << reply.error.toStdString();
        EXPECT_EQ(reply.statusCode, 200);
        const QJsonObject object = QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("object")).toObject();
        EXPECT_EQ(object.value(QStringLiteral("code")).toInt(), 200);
        EXPECT_EQ(object.value(QStringLiteral("tenantPrimaryDomain")).toString(), demo->hostAndPort());
        EXPECT_FALSE(object.value(QStringLiteral("appId")).toString().isEmpty());
    }
    EXPECT_EQ(demo->requestCount(kConfigPath), 2);
    EXPECT_EQ(demo->lastQuery(kConfigPath).value(QStringLiteral("companyName")), QStringLiteral("Demo School"));
}

TEST(DemoServer, FaultsApplyToTheNextMatchingReplyOnly)
{
    DemoServerScope demo;
    const QString query = kConfigPath + QStringLiteral("?appId=x");

    demo->addFault({kConfigPath, 503});
    HttpResponse reply = get(demo.server(), query);
    EXPECT_TRUE(reply.delivered);
    EXPECT_EQ(reply.statusCode, 503);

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

    demo->addFault({.path = kConfigPath, .delayMs = 1500});
    reply = get(demo.server(), query, 300);
    EXPECT_FALSE(reply.delivered);
    EXPECT_TRUE(reply.timedOut);

    // The faults are used up: the next reply is the real one.
    reply = get(demo.server(), query);
    EXPECT_EQ(reply.statusCode, 200);
    EXPECT_EQ(QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("object")).toObject()
                  .value(QStringLiteral("code")).toInt(),
              200);
}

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
