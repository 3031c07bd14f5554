/*
 * Fetches the tenant's feature switches from its own server and puts them to use. The request runs
 * away from the main queue, and its reply goes through manageTenantModuleConfigurationData, which
 * checks it, has TenantSettingsManager store the switches and then lets the shelf choose its
 * default resource type.
 */
#include "core/services/TenantModuleConfigurationServices.h"

#include "core/services/ServiceResponseCode.h"
#include "core/services/ServicesLog.h"
#include "core/services/SessionShelf.h"
#include "core/services/TenantSettingsManager.h"
#include "core/services/WebServices.h"

void TenantModuleConfigurationServices::getTenantModuleConfigurationForAppID(const QString &appId,
                                                                             const ServiceCompletionBlock &block)
{
    ConfigurationRequest::runOffMainQueue(
        [appId](const ServiceCompletionBlock &completion) {
            // The server address is read when the block runs, so the tenant configuration must
            // have been applied by then; with an empty address only the path would be left.
            const HttpRequest request =
                ConfigurationRequest::get(WebServices::singletonInstance()->strServerURL().get() +
                                              QStringLiteral("/services/configuration/getDeviceConfigAppInfo.json"),
                                          {{QStringLiteral("appId"), appId}});
            manageTenantModuleConfigurationData(ConfigurationRequest::send(request), completion);
        },
        block);
}

void TenantModuleConfigurationServices::manageTenantModuleConfigurationData(const ServiceResponseInformation &info,
                                                                            const ServiceCompletionBlock &block)
{
    const ConfigurationRequest::Reply reply = ConfigurationRequest::read(info);
    if (reply.code != ServiceResponseCodeSuccess || !reply.body) {
        // A reply with code 200 but no body is reported as ServiceResponseCodeInvalidReply, so a
        // failure never carries the success code.
        const int code = reply.code == ServiceResponseCodeSuccess ? ServiceResponseCodeInvalidReply : reply.code;
        qCWarning(lcServices) << "module configuration refused, code" << code;
        if (block)
            block(false, code);
        return;
    }
    // Returns nothing, so the completion reports success even when the reply held no usable
    // switches and the old ones stayed.
    TenantSettingsManager::setTenantModuleConfigurationInformation(*reply.body);
    // Chosen after the switches were stored, so a reply without usable
    // switches chooses from those already there.
    sessionShelf().configureDefaultResourceTypeForMultiTenant();
    if (block)
        block(true, ServiceResponseCodeSuccess);
}
