/*
 * Fetches the tenant configuration by application id or by company name and passes it on to be
 * applied. The two entry points differ only in their query; the shared helper adds the address,
 * sends the request away from the main queue and gives the reply to manageTenantConfigurationData.
 * There a failed reply ends with its code, while a good one goes to TenantSettingsManager, whose
 * answer decides the code reported.
 */
#include "core/services/TenantConfigurationServices.h"

#include "core/services/ServiceAddress.h"
#include "core/services/ServiceResponseCode.h"
#include "core/services/ServicesLog.h"
#include "core/services/TenantSettingsManager.h"

namespace {

const QString kConfigurationPath = QStringLiteral("/services/configuration/getDeviceConfigInfo.json");

void request(const ConfigurationRequest::Query &query, const ServiceCompletionBlock &block)
{
    // The query is captured by value because the work may run on another queue after this function
    // has returned.
    ConfigurationRequest::runOffMainQueue(
        [query](const ServiceCompletionBlock &completion) {
            const HttpRequest request =
                ConfigurationRequest::get(ServiceAddress::configurationHostURL() + kConfigurationPath, query);
            TenantConfigurationServices::manageTenantConfigurationData(ConfigurationRequest::send(request), completion);
        },
        block);
}

} // namespace

void TenantConfigurationServices::getTenantConfigurationDataForAppID(const QString &appId,
                                                                     const ServiceCompletionBlock &block)
{
    request({{QStringLiteral("appId"), appId}}, block);
}

void TenantConfigurationServices::getTenantConfigurationDataForCompanyName(const QString &companyName,
                                                                           const ServiceCompletionBlock &block)
{
    request({{QStringLiteral("deviceType"), QStringLiteral("Mac")}, {QStringLiteral("companyName"), companyName}},
            block);
}

void TenantConfigurationServices::manageTenantConfigurationData(const ServiceResponseInformation &info,
                                                                const ServiceCompletionBlock &block)
{
    const ConfigurationRequest::Reply reply = ConfigurationRequest::read(info);
    if (reply.code != ServiceResponseCodeSuccess || !reply.body) {
        // A success code without a body must not reach the caller as a failure carrying 200, so it
        // becomes ServiceResponseCodeInvalidReply; other codes pass unchanged.
        const int code = reply.code == ServiceResponseCodeSuccess ? ServiceResponseCodeInvalidReply : reply.code;
        qCWarning(lcServices) << "tenant configuration refused, code" << code;
        if (block)
            block(false, code);
        return;
    }
    // False means the reset was queued instead. The fetch itself still worked, so the first
    // argument stays true and only the code differs.
    const bool applied = TenantSettingsManager::setTenantConfigurationInformation(*reply.body);
    if (block)
        block(true, applied ? ServiceResponseCodeSuccess : ServiceResponseCodeTenantConfigurationChanged);
}
