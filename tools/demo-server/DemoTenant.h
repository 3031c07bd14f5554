#pragma once

#include <QJsonObject>

class DemoServer;

// The demo tenant's configuration, kept in the server's state so tests can
// change it between two requests.
namespace DemoTenant {

// The configuration object (the reply's "object", without "code").
QJsonObject tenantConfiguration(DemoServer &demo);
void setTenantConfiguration(DemoServer &demo, const QJsonObject &configuration);
// Changes one field of it.
void setTenantField(DemoServer &demo, const QString &key, const QJsonValue &value);

} // namespace DemoTenant
