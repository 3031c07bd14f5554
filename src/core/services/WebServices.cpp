#include "core/services/WebServices.h"

#include "core/app/DodiziManager.h"
#include "core/services/ServiceReply.h"
#include "core/util/Validity.h"
#include "platform/Bundle.h"
#include "platform/XmlDictionary.h"

namespace {

bool readsAsTrue(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    QString text = value.toString().trimmed();
    if (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-')))
        text.remove(0, 1);
    while (text.startsWith(QLatin1Char('0')) && text.size() > 1)
        text.remove(0, 1);
    if (text.isEmpty())
        return false;
    const QChar c = text.at(0);
    return c == QLatin1Char('Y') || c == QLatin1Char('y') || c == QLatin1Char('T') || c == QLatin1Char('t') ||
           (c >= QLatin1Char('1') && c <= QLatin1Char('9'));
}

// The Corvel settings used when the tenant gives an incomplete set; they live
// in the start-up configuration file, not in the program.
QVariantMap corvelDefaults()
{
    const QString path = Bundle::pathForResource(QStringLiteral("PathConfig"), QStringLiteral("xml"));
    if (path.isEmpty())
        return {};
    const auto document = XmlDictionary::fromFile(path);
    return document ? document->value(QStringLiteral("CorvelDefaults")).toMap() : QVariantMap{};
}

QString withScheme(const QString &host, const QString &scheme)
{
    return host.contains(QLatin1String("http"), Qt::CaseInsensitive) ? host : scheme + host;
}

} // namespace

WebServices *WebServices::singletonInstance()
{
    // A function-local static is made once, also under concurrent first calls.
    static WebServices instance;
    return &instance;
}

void WebServices::webServicesConfigurationWithData(const std::optional<QVariantMap> &configuration)
{
    DodiziManager *manager = DodiziManager::singletonInstance();
    QVariantMap config;
    if (configuration) {
        manager->dicTenantConfigSettings().replace(*configuration);
        manager->writeToFilePath(manager->strTenantConfigSettingsPath(), manager->dicTenantConfigSettings());
        config = *configuration;
    } else {
        config = manager->dicTenantConfigSettings().snapshot();
    }
    if (config.isEmpty())
        return;

    const QVariantMap object = config.value(QStringLiteral("object")).toMap();
    auto text = [&](const char *key) { return object.value(QString::fromLatin1(key)).toString(); };

    const QString scheme = readsAsTrue(object.value(QStringLiteral("httpsEnabled"))) ? QStringLiteral("https://")
                                                                                      : QStringLiteral("http://");
    manager->setDomainProtocolType(scheme);
    const QString server = withScheme(text("tenantPrimaryDomain"), scheme);

    const QString bucket = text("corvelBucketData"), domain = text("corvelDomain"), pass = text("corvelPass"),
                  realm = text("corvelRealm");
    if (Validity::isStringValid(bucket) && Validity::isStringValid(domain) && Validity::isStringValid(pass) &&
        Validity::isStringValid(realm)) {
        m_strCorvelBucketData.set(bucket);
        m_strCorvelDomain.set(withScheme(domain, scheme));
        m_strCorvelRealm.set(realm);
        m_strCorvelPass.set(pass);
    } else {
        // All four together, so configured and fallback values never mix.
        const QVariantMap defaults = corvelDefaults();
        m_strCorvelBucketData.set(defaults.value(QStringLiteral("BucketData")).toString());
        m_strCorvelDomain.set(defaults.value(QStringLiteral("Domain")).toString());
        m_strCorvelRealm.set(defaults.value(QStringLiteral("Realm")).toString());
        m_strCorvelPass.set(defaults.value(QStringLiteral("Pass")).toString());
    }

    m_strServerURL.set(server);
    m_strAppID.set(text("appId"));
    m_strTenantID.set(text("tenatName").toLower());
    m_strAnalyticConsumerKey.set(text("consumerKey"));

    const struct
    {
        SharedString *field;
        const char *path;
    } services[] = {
        {&m_strCatalogServer, "/services/catalog/"},
        {&m_strProductURL, "/services/catalog/productdetaillist.json?productids="},
        {&m_strGetTokenService, "/services/authenticate/getToken.json?version=1"},
        {&m_strValidateTokenService, "/services/secure/authenticate/validateToken.json"},
        {&m_strForgotPasswordService, "/services/user/account/forgetpassword.json"},
        {&m_strNotificationService, "/services/secure/notification/getusernotifications.json"},
        {&m_strHomeworkAssessmentCountService, "/services/secure/notification/getNotificationCountDetails.json"},
        {&m_strMarkReadUnreadNotificationService, "/services/secure/notification/readunreadnotification"},
        {&m_strMarkAllAsReadNotificationService, "/services/social/notification/readAllUnreadNotifications.json"},
        {&m_strNotificationCountService, "/services/secure/notification/getnotificationunreadcount"},
        {&m_strGetProfileImage, "/upload/getprofileimage.htm"},
        {&m_strUploadProfileImage, "/upload/uploadprofileimage.htm"},
        {&m_strAdminURL, "/j_spring_security_check"},
        {&m_strReaderThemeDownloadService, "/product/downloadReaderThemejsonAndAssets.htm"},
        {&m_strFilterService, "/services/common/getFiltersUsingToken.json"},
        {&m_strReaderConfigService, "/services/secure/configuration/reader.json"},
        {&m_strPSSGetUserInfoService, "/services/epl/getUserProviderInfo.json"},
        {&m_strPSSSaveUserInfoService, "/services/epl/saveUserProviderInfo.json"},
        {&m_strPSSValidateUserInfoService, "/services/epl/validateUserProviderInfo.json"},
        {&m_strExternalLinkService, "/services/common/getMacDesktopURLUsingToken.json"},
        {&m_strGetMyResourcesService, "/services/catalog/getMyResources.json"},
        {&m_strAssignedProductsService, "/services/user/assignedproducts.json"},
    };
    for (const auto &service : services)
        service.field->set(server + QString::fromLatin1(service.path));
}

int WebServices::checkServiceResponseValidityWithInformation(const ServiceResponseInformation &info)
{
    return ServiceReply::checkCode(info);
}
