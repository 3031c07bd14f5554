/*
 * Keeps one registry of service addresses and tenant values and rebuilds it from the tenant
 * configuration. The rebuild settles the scheme first, since the server address and the Corvel
 * domain are built with it, then fills the Corvel settings, the ids and the service addresses, and
 * last tells the reader and learning-record services to reread theirs. The instance and its
 * transfer session are both made on first use, each under its own mutex.
 */
#include "core/services/WebServices.h"

#include "core/services/ReaderWebServices.h"
#include "core/services/ServiceAddress.h"
#include "core/services/ServiceReply.h"
#include "core/services/TinCanWebServices.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsStore.h"
#include "core/util/Validity.h"
#include "core/util/ValueText.h"
#include "platform/Bundle.h"
#include "platform/XmlDictionary.h"

#include <algorithm>
#include <initializer_list>

#include <mutex>

namespace {

// The Corvel settings used when the tenant gives an incomplete set. The
// program carries none: an installation may put a "CorvelDefaults" section
// into the start-up configuration of its bundle folder.
QVariantMap corvelDefaults()
{
    const QString path = Bundle::pathForResource(QStringLiteral("PathConfig"), QStringLiteral("xml"));
    // No file, an unreadable one or one without the section all end in an empty map, which the
    // caller treats as an incomplete set.
    if (path.isEmpty())
        return {};
    const auto document = XmlDictionary::fromFile(path);
    return document ? document->value(QStringLiteral("CorvelDefaults")).toMap() : QVariantMap{};
}

bool allValid(std::initializer_list<QVariant> values)
{
    return std::all_of(values.begin(), values.end(), [](const QVariant &v) { return ValueText::isValidText(v); });
}

// https unless the tenant says false in so many words (a missing or empty
// value is not a "no"), and plain http only where it may go.
QString tenantScheme(const QVariantMap &object, const QString &host)
{
    const QVariant httpsEnabled = object.value(QStringLiteral("httpsEnabled"));
    const bool explicitlyOff = ValueText::isValidText(httpsEnabled) &&
                               !ValueText::textForm(httpsEnabled).trimmed().isEmpty() &&
                               !ValueText::truth(httpsEnabled);
    return explicitlyOff && ServiceAddress::allowsPlainHttp(host) ? QStringLiteral("http://")
                                                                  : QStringLiteral("https://");
}

} // namespace

namespace {
// Guards the pointer below, not the fields of the registry. A pointer handed out by
// singletonInstance is good only until releaseSharedInstance, because the registry is owned here.
std::mutex instanceMutex;
std::unique_ptr<WebServices> instance;
} // namespace

WebServices *WebServices::singletonInstance()
{
    std::lock_guard lock(instanceMutex);
    if (!instance)
        instance.reset(new WebServices);
    return instance.get();
}

void WebServices::releaseSharedInstance()
{
    // Declared outside the locked block so that the registry is destroyed after the mutex is
    // released. Destroying it under the lock would hold up other callers, and a call back to
    // singletonInstance from the destruction would block on a mutex its own thread holds.
    std::unique_ptr<WebServices> old;
    {
        std::lock_guard lock(instanceMutex);
        old = std::move(instance);
    }
}

void WebServices::webServicesConfigurationWithData(const std::optional<QVariantMap> &configuration)
{
    SettingsStore &settings = SettingsStore::shared();
    QVariantMap config;
    if (configuration) {
        settings.dicTenantConfigSettings().replace(*configuration);
        settings.writeToFilePath(settings.strTenantConfigSettingsPath(), settings.dicTenantConfigSettings());
        // Continues with the caller's own map instead of rereading the store, so a change made to
        // the store by another thread in between does not enter this rebuild.
        config = *configuration;
    } else {
        config = settings.dicTenantConfigSettings().snapshot();
    }
    // Leaves before any registry field is touched, so the addresses of the last rebuild stay in
    // force.
    if (config.isEmpty())
        return;

    const QVariantMap object = config.value(QStringLiteral("object")).toMap();
    // Two ways to read "object": text goes through ValueText::textForm, value hands over the raw
    // variant, which is invalid for a missing key. The validity test below needs the raw one.
    auto text = [&](const char *key) { return ValueText::textForm(object.value(QString::fromLatin1(key))); };
    auto value = [&](const char *key) { return object.value(QString::fromLatin1(key)); };

    const QString host = value("tenantPrimaryDomain").toString();
    const QString scheme = tenantScheme(object, host);
    // Set before the dependent services reread their configuration at the end, so the session
    // already holds the new scheme by then.
    SessionState::shared().setDomainProtocolType(scheme);
    const QString server = ServiceAddress::withScheme(host, scheme);

    // One missing or invalid value is enough to discard the tenant's other three and turn to the
    // fallback set.
    if (allValid({value("corvelBucketData"), value("corvelDomain"), value("corvelPass"), value("corvelRealm")})) {
        m_strCorvelBucketData.set(text("corvelBucketData"));
        m_strCorvelDomain.set(ServiceAddress::withScheme(text("corvelDomain"), scheme));
        m_strCorvelRealm.set(text("corvelRealm"));
        m_strCorvelPass.set(text("corvelPass"));
    } else {
        // All four together, so configured and fallback values never mix;
        // without a complete set of either, Corvel stays off (all empty).
        const QVariantMap defaults = corvelDefaults();
        const QVariant bucket = defaults.value(QStringLiteral("BucketData")),
                       domain = defaults.value(QStringLiteral("Domain")),
                       realm = defaults.value(QStringLiteral("Realm")), pass = defaults.value(QStringLiteral("Pass"));
        const bool complete = allValid({bucket, domain, realm, pass});
        m_strCorvelBucketData.set(complete ? bucket.toString() : QString());
        // The fallback domain gets the scheme worked out from the tenant's settings, just like a
        // configured one.
        m_strCorvelDomain.set(complete ? ServiceAddress::withScheme(domain.toString(), scheme) : QString());
        m_strCorvelRealm.set(complete ? realm.toString() : QString());
        m_strCorvelPass.set(complete ? pass.toString() : QString());
    }

    m_strServerURL.set(server);
    m_strAppID.set(value("appId").toString());
    m_strTenantID.set(value("tenatName").toString().toLower());
    m_strAnalyticConsumerKey.set(value("consumerKey").toString());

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
    // Writes through the field pointers into the existing shared texts, which is how references
    // handed out earlier come to show the new addresses.
    for (const auto &service : services)
        service.field->set(server + QString::fromLatin1(service.path));

    // The reader and learning-record services take their addresses from the new server address.
    ReaderWebServices::sharedInstance()->getServerConfig();
    TinCanWebServices::sharedInstance()->getServerConfig();
}

std::shared_ptr<::URLSessionManager> WebServices::URLSessionManager()
{
    // The lock covers both test and creation, so two threads asking at once get the same manager.
    // The caller receives a shared owner, which keeps the manager alive even if the registry is
    // released meanwhile. The leading "::" is needed because this method has the same name as the
    // class.
    std::lock_guard lock(m_sessionMutex);
    if (!m_URLSessionManager)
        m_URLSessionManager = std::make_shared<::URLSessionManager>();
    return m_URLSessionManager;
}

int WebServices::checkServiceResponseValidityWithInformation(const ServiceResponseInformation &info)
{
    return ServiceReply::checkCode(info);
}
