#pragma once

#include <QString>

// The demo tenant server's service paths that tests count requests on, break or wait for.
namespace DemoServicePaths {

inline const QString kConfigPath = QStringLiteral("/services/configuration/getDeviceConfigInfo.json");
inline const QString kModulePath = QStringLiteral("/services/configuration/getDeviceConfigAppInfo.json");
inline const QString kTokenPath = QStringLiteral("/services/authenticate/getToken.json");
inline const QString kValidationPath = QStringLiteral("/services/secure/authenticate/validateToken.json");
inline const QString kLinksPath = QStringLiteral("/services/common/getMacDesktopURLUsingToken.json");
inline const QString kAssignedPath = QStringLiteral("/services/user/assignedproducts.json");

} // namespace DemoServicePaths
