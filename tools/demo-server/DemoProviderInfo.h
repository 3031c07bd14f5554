#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

class DemoServer;

// The tenant's store of users' provider credentials for external tools, per
// user and tool, and the switches that make its three services fail. A tool
// id starting "pss-" is of type "PSS", "pssx-" of type "PSSX", any other of
// type "EXT".
namespace DemoProviderInfo {

enum class Service { Save, Get, Validate };

// The stored credentials of a user for a tool; nothing when none are stored.
std::optional<QJsonObject> stored(DemoServer &demo, const QString &user, const QString &toolId);
void store(DemoServer &demo, const QString &user, const QString &toolId, const QString &userName,
           const QString &password);
// Every reply of the service carries this code instead (0: back to normal);
// 702 for validate answers valid.
void setCode(DemoServer &demo, Service service, int code);
int code(DemoServer &demo, Service service);
// The validate service answers only after this many milliseconds (0: at once).
void setValidateDelayMs(DemoServer &demo, int milliseconds);
int validateDelayMs(DemoServer &demo);
// The read service sends a JSON null as the user name.
void setNullUserName(DemoServer &demo, bool on);
bool nullUserName(DemoServer &demo);
// The last save body's "data" as received (tests compare what arrived).
QJsonObject lastSaved(DemoServer &demo);
void setLastSaved(DemoServer &demo, const QJsonObject &data);
QString toolType(const QString &toolId);

} // namespace DemoProviderInfo
