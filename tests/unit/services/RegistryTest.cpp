// The endpoint registry built from a tenant configuration.
#include "core/app/ApplicationRoot.h"
#include "core/services/ReaderWebServices.h"
#include "core/services/ServiceAddress.h"
#include "core/services/TinCanWebServices.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "platform/Bundle.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// The tests turn this switch on by storing "true" and off by removing the entry.
const QString kAllowLoopbackHttp = QLatin1String(PathConfigKeys::kAllowLoopbackHttp);

// A missing entry is given as an invalid QVariant and left out.
QVariantMap tenant(const QString &domain, const QVariant &httpsEnabled,
                   const QVariant &corvelPass = QStringLiteral("p"))
{
    // The keys keep the spelling of the tenant's data, "tenatName" included. The name has capitals
    // because the tenant ID is expected in lower case, and the Corvel domain has no scheme because
    // the rebuild is expected to add one.
    QVariantMap object{{QStringLiteral("appId"), QStringLiteral("app-1")},
                       {QStringLiteral("tenantPrimaryDomain"), domain},
                       {QStringLiteral("tenatName"), QStringLiteral("SchoolOne")},
                       {QStringLiteral("consumerKey"), QStringLiteral("ck")},
                       {QStringLiteral("corvelBucketData"), QStringLiteral("{\"bucket\":\"b\"}")},
                       {QStringLiteral("corvelDomain"), QStringLiteral("corvel.example")},
                       {QStringLiteral("corvelRealm"), QStringLiteral("r")}};
    // Inserting an invalid value would leave the key present. Leaving it out gives the rebuild a
    // key that is really missing, which is a different case from the empty text some rows use.
    if (httpsEnabled.isValid())
        object.insert(QStringLiteral("httpsEnabled"), httpsEnabled);
    if (corvelPass.isValid())
        object.insert(QStringLiteral("corvelPass"), corvelPass);
    return QVariantMap{{QStringLiteral("object"), object}};
}

// Every text field of the registry, in one list.
QStringList registryFields()
{
    // The list lets a test compare the registry in one step. A field added to the registry has to
    // be added here too, or the comparisons below will not notice a change in it.
    WebServices *s = WebServices::singletonInstance();
    SharedString *fields[] = {&s->strTenantID(),
                              &s->strServerURL(),
                              &s->strAppID(),
                              &s->strAnalyticConsumerKey(),
                              &s->strCorvelBucketData(),
                              &s->strCorvelDomain(),
                              &s->strCorvelPass(),
                              &s->strCorvelRealm(),
                              &s->strCatalogServer(),
                              &s->strProductURL(),
                              &s->strValidateTokenService(),
                              &s->strForgotPasswordService(),
                              &s->strGetTokenService(),
                              &s->strGetMyResourcesService(),
                              &s->strNotificationService(),
                              &s->strHomeworkAssessmentCountService(),
                              &s->strMarkReadUnreadNotificationService(),
                              &s->strMarkAllAsReadNotificationService(),
                              &s->strNotificationCountService(),
                              &s->strGetProfileImage(),
                              &s->strUploadProfileImage(),
                              &s->strFilterService(),
                              &s->strAdminURL(),
                              &s->strPSSSaveUserInfoService(),
                              &s->strPSSGetUserInfoService(),
                              &s->strPSSValidateUserInfoService(),
                              &s->strReaderThemeDownloadService(),
                              &s->strReaderConfigService(),
                              &s->strExternalLinkService(),
                              &s->strAssignedProductsService()};
    // The texts are read out now, so the result is a snapshot that a later rebuild does not alter,
    // although the fields themselves are rewritten in place.
    QStringList values;
    for (SharedString *field : fields)
        values << field->get();
    return values;
}

// The fixture goes through the start-up steps in order: data folder, tenant configuration file,
// start-up configuration. RebuildFromTheSavedFileGivesTheSameRegistry repeats the same steps to
// play a second run, so keep the two in line.
class RegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestSupport::resetAppState();
        // A failure here ends SetUp, and the test body is then not run, so no test works without a
        // data folder.
        ASSERT_TRUE(DataFolders::shared().setDirectoryPathForDownloadedData());
        SettingsStore::shared().createTenantServerConfigPlistFile();
        SettingsStore::shared().parsePathConfig();
    }
    void TearDown() override
    {
        // Saves still waiting are written now, while this test's state is in place, and do not run
        // into the next test.
        SettingsStore::shared().flushPendingSaves();
        // The Corvel test points the bundle at a temporary directory that is deleted when the test
        // ends. Clearing it here also covers a test that stops early.
        TestSupport::clearBundleOverlay();
    }
    static WebServices *services() { return WebServices::singletonInstance(); }
    static void rebuild(const QVariantMap &configuration)
    {
        services()->webServicesConfigurationWithData(configuration);
    }
};

} // namespace

TEST_F(RegistryTest, SchemeAndServerAddress)
{
    const struct
    {
        const char *domain;
        // The rows give a no as false, 0, "false" and "NO". A missing or empty setting counts as
        // yes.
        QVariant httpsEnabled; // invalid: missing
        bool allowLoopbackHttp;
        const char *server;
        const char *scheme;
    } cases[] = {
        {"HTTPS://two.example", false, true, "HTTPS://two.example", "https://"},
        {"myhttphost", true, false, "https://myhttphost", "https://"},
        {"myhttphost", QVariant(), false, "https://myhttphost", "https://"},
        {"myhttphost", QStringLiteral(""), false, "https://myhttphost", "https://"},
        // "No" to https, but plain http only goes to this machine under the switch.
        {"plain.example", false, true, "https://plain.example", "https://"},
        {"http://plain.example/x", QStringLiteral("false"), true, "https://plain.example/x", "https://"},
        {"127.0.0.1:8080", false, true, "http://127.0.0.1:8080", "http://"},
        {"localhost:8080", 0, true, "http://localhost:8080", "http://"},
        {"127.0.0.1:8080", QStringLiteral("NO"), false, "https://127.0.0.1:8080", "https://"},
        {"127.0.0.1:8080", QVariant(), true, "https://127.0.0.1:8080", "https://"},
        {"Http://127.0.0.1:8080", true, true, "Http://127.0.0.1:8080", "https://"},
        {"http://127.0.0.1:8080", true, false, "https://127.0.0.1:8080", "https://"},
    };
    for (const auto &c : cases) {
        const std::string label = std::string(c.domain) + " / " + c.httpsEnabled.toString().toStdString();
        // The switch lives in the shared settings and outlasts a row, so a row has to store it or
        // remove it. It also has to be in place before the rebuild, which reads it.
        if (c.allowLoopbackHttp)
            SettingsStore::shared().dicParseXMLElements().setValue(kAllowLoopbackHttp, QStringLiteral("true"));
        else
            SettingsStore::shared().dicParseXMLElements().remove(kAllowLoopbackHttp);
        rebuild(tenant(QString::fromLatin1(c.domain), c.httpsEnabled));
        EXPECT_EQ(services()->strServerURL().get(), QLatin1String(c.server)) << label;
        EXPECT_EQ(SessionState::shared().domainProtocolType(), QLatin1String(c.scheme)) << label;
        EXPECT_EQ(services()->strGetTokenService().get(),
                  QLatin1String(c.server) + QStringLiteral("/services/authenticate/getToken.json?version=1"))
            << label;
    }
    // These two come out the same in all rows, so one look after the last rebuild is enough.
    // "SchoolOne" has turned into lower case.
    EXPECT_EQ(services()->strTenantID().get(), QStringLiteral("schoolone"));
    EXPECT_EQ(services()->strAppID().get(), QStringLiteral("app-1"));
}

TEST_F(RegistryTest, FieldsAreSharedObjectsRewrittenInPlace)
{
    // The references are taken before the first rebuild. They show the second tenant at the end
    // only if a rebuild writes into the existing objects; code that holds such a reference depends
    // on that.
    SharedString &server = services()->strServerURL();
    SharedString &filters = services()->strFilterService();
    rebuild(tenant(QStringLiteral("one.example"), true));
    rebuild(tenant(QStringLiteral("two.example"), true));
    EXPECT_EQ(server.get(), QStringLiteral("https://two.example"));
    EXPECT_EQ(filters.get(), QStringLiteral("https://two.example/services/common/getFiltersUsingToken.json"));
}

TEST_F(RegistryTest, CorvelSettingsComeAsOneSet)
{
    // A complete set from the tenant; the bare domain gets the tenant's scheme.
    rebuild(tenant(QStringLiteral("one.example"), true));
    EXPECT_EQ(services()->strCorvelDomain().get(), QStringLiteral("https://corvel.example"));
    EXPECT_EQ(services()->strCorvelBucketData().get(), QStringLiteral("{\"bucket\":\"b\"}"));
    EXPECT_EQ(services()->strCorvelRealm().get(), QStringLiteral("r"));
    EXPECT_EQ(services()->strCorvelPass().get(), QStringLiteral("p"));

    // One value "(null)", or missing, and the program carries no fallback: Corvel is off.
    for (const QVariant &pass : {QVariant(QStringLiteral("(null)")), QVariant(), QVariant(QStringLiteral(""))}) {
        // A complete set goes in first, so the second rebuild has four values to clear. Without
        // it, fields that were already empty would pass.
        rebuild(tenant(QStringLiteral("one.example"), true));
        rebuild(tenant(QStringLiteral("one.example"), true, pass));
        // Just the pass is unusable, yet the other three must be empty as well: a set with a gap
        // is dropped whole.
        EXPECT_EQ(QStringList({services()->strCorvelBucketData().get(), services()->strCorvelDomain().get(),
                               services()->strCorvelRealm().get(), services()->strCorvelPass().get()}),
                  QStringList({QString(), QString(), QString(), QString()}))
            << pass.toString().toStdString();
    }

    // An installation's start-up configuration may carry a complete fallback set.
    QTemporaryDir overlay;
    // Truncating matters because the second set written is shorter than the first, and leftover
    // bytes would spoil the XML. The file object closes when the lambda returns, so the text is on
    // disk before the rebuild that follows.
    auto writeDefaults = [&](const char *defaults) {
        QFile file(overlay.filePath(QStringLiteral("PathConfig.xml")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("<PathConfig><CorvelDefaults>") + defaults + "</CorvelDefaults></PathConfig>");
    };
    // The overlay is set once, while the file in it is written twice. No test step parses the file
    // again in between, so the expectations below hold only if a rebuild picks up the fallback set
    // from the file as it then stands.
    Bundle::setOverlayDirectory(overlay.path());
    writeDefaults("<BucketData>{\"bucket\":\"fallback\"}</BucketData><Domain>corvel.fallback.example</Domain>"
                  "<Realm>fr</Realm><Pass>fp</Pass>");
    // The text "NULL" counts as no value, like "(null)" above. The tenant still gives a bucket,
    // domain and realm, but none of them may be mixed with the fallback.
    rebuild(tenant(QStringLiteral("one.example"), true, QStringLiteral("NULL")));
    // All four values come from the fallback: the bucket is "fallback" and not the tenant's "b",
    // and the realm is "fr" and not "r". The bare fallback domain gets a scheme in the same way as
    // a tenant's.
    EXPECT_EQ(
        QStringList({services()->strCorvelBucketData().get(), services()->strCorvelDomain().get(),
                     services()->strCorvelRealm().get(), services()->strCorvelPass().get()}),
        QStringList({QStringLiteral("{\"bucket\":\"fallback\"}"), QStringLiteral("https://corvel.fallback.example"),
                     QStringLiteral("fr"), QStringLiteral("fp")}));

    // An incomplete fallback set counts as none.
    writeDefaults("<BucketData>{\"bucket\":\"fallback\"}</BucketData><Domain>corvel.fallback.example</Domain>"
                  "<Realm>fr</Realm>");
    rebuild(tenant(QStringLiteral("one.example"), true, QStringLiteral("NULL")));
    // With no pass in the fallback, its domain must not be used either, although the file gives
    // one.
    EXPECT_TRUE(services()->strCorvelDomain().get().isEmpty());
    EXPECT_TRUE(services()->strCorvelPass().get().isEmpty());
}

TEST_F(RegistryTest, RebuildFromTheSavedFileGivesTheSameRegistry)
{
    // A loopback address over http is the telling case: it differs from the https default, so a
    // setting lost between the two runs would show in the addresses.
    SettingsStore::shared().dicParseXMLElements().setValue(kAllowLoopbackHttp, QStringLiteral("true"));
    const QVariantMap configuration = tenant(QStringLiteral("127.0.0.1:8080"), false);
    rebuild(configuration);
    const QStringList received = registryFields();
    // This makes sure that the first run really chose http before the second is compared with it.
    ASSERT_EQ(services()->strServerURL().get(), QStringLiteral("http://127.0.0.1:8080"));

    // The next run: a new state object loads the saved file, the registry is rebuilt from it.
    SettingsStore::shared().flushPendingSaves();
    // The flush has to come before this reset, since the new state can load only what has reached
    // the disk.
    ApplicationRoot::resetForTesting();
    ASSERT_TRUE(DataFolders::shared().setDirectoryPathForDownloadedData());
    SettingsStore::shared().createTenantServerConfigPlistFile();
    SettingsStore::shared().parsePathConfig();
    // The loaded map is compared first, nested "object" included. If this fails, the fault lies in
    // saving or loading and not in the rebuild.
    EXPECT_EQ(SettingsStore::shared().dicTenantConfigSettings().snapshot(), configuration);
    // The stale texts make sure that the comparison below cannot pass on values left over from the
    // first run: the rebuild has to write these fields again.
    services()->strServerURL().set(QStringLiteral("stale"));
    services()->strCorvelPass().set(QStringLiteral("stale"));
    // Without an argument value, the rebuild takes the saved tenant configuration. The next test
    // makes the same call with none saved, and there it changes nothing.
    services()->webServicesConfigurationWithData(std::nullopt);
    EXPECT_EQ(registryFields(), received);
    EXPECT_EQ(SessionState::shared().domainProtocolType(), QStringLiteral("http://"));
}

TEST_F(RegistryTest, NoOrEmptyConfigurationChangesNothingAndTellsNoService)
{
    // A marker that a call of either service's hook would copy.
    services()->strServerURL().set(QStringLiteral("marker"));
    // The snapshot holds the marker, so a rebuild that wrote the server address would show as a
    // difference.
    const QStringList before = registryFields();

    services()->webServicesConfigurationWithData(std::nullopt);
    services()->webServicesConfigurationWithData(QVariantMap{});
    EXPECT_EQ(registryFields(), before);
    // The two services keep their own copy of the server address. What they hold at this point is
    // not fixed, so the test asks only that it is not the marker.
    EXPECT_NE(ReaderWebServices::sharedInstance()->strServerURL(), QStringLiteral("marker"));
    EXPECT_NE(TinCanWebServices::sharedInstance()->strServerURL(), QStringLiteral("marker"));

    // A rebuild that reaches the configuration tells both.
    rebuild(tenant(QStringLiteral("one.example"), true));
    // This half gives the checks above their meaning: the services do copy the server address when
    // they are told, so a missing marker shows that they were not.
    EXPECT_EQ(ReaderWebServices::sharedInstance()->strServerURL(), QStringLiteral("https://one.example"));
    EXPECT_EQ(TinCanWebServices::sharedInstance()->strServerURL(), QStringLiteral("https://one.example"));
}

TEST_F(RegistryTest, ConfigurationHostIsHttpsExceptLoopbackUnderTheSwitch)
{
    const struct
    {
        const char *host;
        bool allowLoopbackHttp;
        const char *url;
    } cases[] = {
        {"config.example", true, "https://config.example"},
        {"127.0.0.1:8765", true, "http://127.0.0.1:8765"},
        {"127.0.0.1:8765", false, "https://127.0.0.1:8765"},
        {"[::1]:8765", true, "http://[::1]:8765"},
    };
    for (const auto &c : cases) {
        // The host is stored without a scheme, so the one in the expected address is added by
        // configurationHostURL().
        SettingsStore::shared().dicParseXMLElements().setValue(QLatin1String(PathConfigKeys::kConfigurationHost),
                                                               QString::fromLatin1(c.host));
        if (c.allowLoopbackHttp)
            SettingsStore::shared().dicParseXMLElements().setValue(kAllowLoopbackHttp, QStringLiteral("true"));
        else
            SettingsStore::shared().dicParseXMLElements().remove(kAllowLoopbackHttp);
        EXPECT_EQ(ServiceAddress::configurationHostURL(), QLatin1String(c.url)) << c.host;
    }
}

TEST_F(RegistryTest, SecretsGoOverHttpsOrToLoopbackUnderTheSwitch)
{
    // The answer depends on scheme, host and switch, not on whether the address carries a token.
    // "localhost.school.example" only begins like a loopback name and is refused, so the whole
    // host has to match. The last row has neither scheme nor host and is refused too, as is ftp,
    // even with the switch on.
    const struct
    {
        const char *url;
        bool allowLoopbackHttp;
        bool allowed;
    } cases[] = {
        {"https://school.example/services/x.json?token=t", false, true},
        {"HTTPS://school.example/services/x.json", false, true},
        {"http://school.example/services/x.json?token=t", true, false},
        {"http://127.0.0.1:8765/services/x.json?token=t", true, true},
        {"http://127.0.0.1:8765/services/x.json?token=t", false, false},
        {"http://[::1]:8765/services/x.json", true, true},
        {"http://localhost.school.example/services/x.json", true, false},
        {"ftp://school.example/x", true, false},
        {"/services/x.json", true, false},
    };
    for (const auto &c : cases) {
        // As in the tables above, a row must not inherit the switch from the row before it.
        if (c.allowLoopbackHttp)
            SettingsStore::shared().dicParseXMLElements().setValue(kAllowLoopbackHttp, QStringLiteral("true"));
        else
            SettingsStore::shared().dicParseXMLElements().remove(kAllowLoopbackHttp);
        EXPECT_EQ(ServiceAddress::maySendSecrets(QUrl(QString::fromLatin1(c.url))), c.allowed) << c.url;
    }
}
