#include "core/services/WebServices.h"

#include "core/app/DodiziManager.h"

WebServices *WebServices::singletonInstance()
{
    static WebServices instance;
    return &instance;
}

void WebServices::webServicesConfigurationWithData(const std::optional<QVariantMap> &configuration)
{
    DodiziManager *manager = DodiziManager::singletonInstance();
    if (configuration) {
        manager->dicTenantConfigSettings().replace(*configuration);
        manager->writeToFilePath(manager->strTenantConfigSettingsPath(), manager->dicTenantConfigSettings());
    }
}
