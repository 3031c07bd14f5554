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

// The module configuration: the feature switches ("AppSettings" →
// "APP_OBJECT", feature id → {"visibilty": …}) that the module
// configuration reply carries as a JSON text.
QJsonObject moduleConfiguration(DemoServer &demo);
void setModuleConfiguration(DemoServer &demo, const QJsonObject &appObject);
// Sets one feature's "visibilty" value (a boolean or a text, as tenants send).
void setFeatureVisibility(DemoServer &demo, const QString &featureId, const QJsonValue &visibility);
// Sends this value as "configDeviceJson" instead of the switches (a text that
// is no JSON, a number, null); an undefined value sends the switches again.
void setModuleConfigurationText(DemoServer &demo, const QJsonValue &configDeviceJson);
// The value set above, undefined when the switches are sent.
QJsonValue moduleConfigurationText(DemoServer &demo);

} // namespace DemoTenant
