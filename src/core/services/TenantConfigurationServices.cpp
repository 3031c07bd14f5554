#include "core/services/TenantConfigurationServices.h"

#include "core/app/DodiziManager.h"
#include "core/app/SettingsKeys.h"
#include "core/app/TenantSettingsManager.h"
#include "core/services/ServiceResponseCode.h"
#include "platform/Log.h"

#include <QHostAddress>
#include <QUrl>

namespace {

const QString kConfigurationPath = QStringLiteral("/services/configuration/getDeviceConfigInfo.json");

bool isLoopback(const QString &host)
{
    const QString name = QUrl(QStringLiteral("//") + host).host();
    if (name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(name);
    return !address.isNull() && address.isLoopback();
}

void request(const ConfigurationRequest::Query &query, const ServiceCompletionBlock &block)
{
    ConfigurationRequest::runOffMainQueue(
        [query](const ServiceCompletionBlock &completion) {
            const HttpRequest request = ConfigurationRequest::get(
                TenantConfigurationServices::configurationServerURL() + kConfigurationPath, query);
            TenantConfigurationServices::manageTenantConfigurationData(ConfigurationRequest::send(request), completion);
        },
        block);
}

} // namespace

QString TenantConfigurationServices::configurationServerURL()
{
    const SharedDictionary &config = DodiziManager::singletonInstance()->dicParseXMLElements();
    QString host = config.string(QLatin1String(PathConfigKeys::kConfigurationHost)).trimmed();
    for (const QLatin1String scheme : {QLatin1String("https://"), QLatin1String("http://")}) {
        if (host.startsWith(scheme, Qt::CaseInsensitive))
            host.remove(0, scheme.size());
    }
    const bool allowHttp =
        TenantSettingsManager::boolValue(config.value(QLatin1String(PathConfigKeys::kAllowLoopbackHttp)));
    return (allowHttp && isLoopback(host) ? QStringLiteral("http://") : QStringLiteral("https://")) + host;
}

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
        const int code = reply.code == ServiceResponseCodeSuccess ? ServiceResponseCodeInvalidReply : reply.code;
        qCWarning(lcServices) << "tenant configuration refused, code" << code;
        if (block)
            block(false, code);
        return;
    }
    const bool applied = TenantSettingsManager::setTenantConfigurationInformation(*reply.body);
    if (block)
        block(true, applied ? ServiceResponseCodeSuccess : ServiceResponseCodeTenantConfigurationChanged);
}
