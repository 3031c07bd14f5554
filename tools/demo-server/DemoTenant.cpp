#include "DemoTenant.h"

#include "DemoServer.h"

#include <QJsonDocument>

namespace {
const QString kKey = QStringLiteral("tenant.configuration");

QJsonObject defaultConfiguration(DemoServer &demo)
{
    // The tenant server is this same server.
    return QJsonObject{
        {QStringLiteral("appId"), QStringLiteral("dodizi-demo")},
        {QStringLiteral("tenantPrimaryDomain"), demo.hostAndPort()},
        {QStringLiteral("tenatName"), QStringLiteral("DemoSchool")},
        {QStringLiteral("consumerKey"), QStringLiteral("demo-consumer")},
        {QStringLiteral("httpsEnabled"), false},
        {QStringLiteral("corvelBucketData"), QStringLiteral("{\"bucket\":\"") + demo.hostAndPort() +
                                                 QStringLiteral("\"}")},
        {QStringLiteral("corvelDomain"), demo.hostAndPort()},
        {QStringLiteral("corvelRealm"), QStringLiteral("demo")},
        {QStringLiteral("corvelPass"), QStringLiteral("demo-pass")},
    };
}
} // namespace

namespace DemoTenant {

QJsonObject tenantConfiguration(DemoServer &demo)
{
    const QVariant stored = demo.state().value(kKey);
    if (stored.isValid())
        return QJsonObject::fromVariantMap(stored.toMap());
    return defaultConfiguration(demo);
}

void setTenantConfiguration(DemoServer &demo, const QJsonObject &configuration)
{
    demo.state().setValue(kKey, configuration.toVariantMap());
}

void setTenantField(DemoServer &demo, const QString &key, const QJsonValue &value)
{
    QJsonObject configuration = tenantConfiguration(demo);
    configuration.insert(key, value);
    setTenantConfiguration(demo, configuration);
}

} // namespace DemoTenant
