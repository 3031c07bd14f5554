/*
 * Checks how configuration replies from a demo server are stored and applied. The fixture points a
 * freshly reset application at its own server, fetches a reply over HTTP and hands its root map to
 * TenantSettingsManager, whose effects are then read from the settings in memory, the saved file
 * and the session state. A changed tenant configuration is followed through its reset while a user
 * is signed in; the module configuration is followed through to the feature switches. The reset
 * finishes on the main queue, so the test has to run that queue before looking at the result.
 */
#include "DemoServer.h"
#include "DemoTenant.h"
#include "core/services/ServiceReply.h"
#include "core/services/TenantSettingsManager.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"
#include "core/state/Language.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsStore.h"
#include "platform/HttpClient.h"
#include "platform/PropertyList.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// The configuration step's report for an outcome: applied now (200) or reset
// needed (110); both count as success for the sign-in chain.
int reportCode(bool applied)
{
    return applied ? ServiceResponseCodeSuccess : ServiceResponseCodeTenantConfigurationChanged;
}

// Each test gets its own server and clean settings, so changes made to the tenant do not reach the
// next test.
class TenantConfigurationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestSupport::resetAppState();
        TestSupport::installPathConfig(demo->hostAndPort());
        // A fatal failure here keeps GoogleTest from running the test body without a data folder.
        ASSERT_TRUE(DataFolders::shared().setDirectoryPathForDownloadedData());
        SettingsStore::shared().createSettingsPlistFile();
        SettingsStore::shared().createTenantServerConfigPlistFile();
        SettingsStore::shared().createTenantModuleConfigPlistFile();
        Language::setLanguage(QStringLiteral("en"));
    }
    void TearDown() override { TestSupport::clearBundleOverlay(); }

    Result<ServiceReply> get(const QString &pathAndQuery)
    {
        // Goes through the application's own session and reply check, so the tests see a reply as
        // the services do.
        HttpRequest request;
        request.url = QUrl(demo->baseUrl() + pathAndQuery);
        return ServiceReply::check(
            URLSession::defaultSessionConfigurationWithDelegate().sendSynchronousRequest(request));
    }
    QVariantMap configuration(const QString &pathAndQuery)
    {
        const Result<ServiceReply> reply = get(pathAndQuery);
        EXPECT_TRUE(reply) << reply.message().toStdString();
        // A failed fetch is recorded as a test failure, and the empty map lets the caller carry on
        // without reading a missing reply.
        return reply ? reply->rootMap() : QVariantMap{};
    }
    QVariantMap fetchTenantConfiguration()
    {
        return configuration(QStringLiteral("/services/configuration/getDeviceConfigInfo.json?appId=dodizi-demo"));
    }
    QVariantMap fetchModuleConfiguration()
    {
        return configuration(QStringLiteral("/services/configuration/getDeviceConfigAppInfo.json?appId=dodizi-demo"));
    }
    std::optional<QVariantMap> savedTenantFile()
    {
        // The order matters: work still queued may change the settings, so it runs first, then
        // pending saves are written, and only then is the file read.
        Queues::shared().operationsQueue().drain();
        SettingsStore::shared().flushPendingSaves();
        return PropertyList::readDictionary(SettingsStore::shared().strTenantConfigSettingsPath());
    }

    // Constructed before SetUp() runs, which already needs its host and port.
    DemoServerScope demo;
};

} // namespace

TEST_F(TenantConfigurationTest, ChangedWhileSignedInGives110AndTheResetSequence)
{
    // First sign-in: stored and applied.
    const QVariantMap first = fetchTenantConfiguration();
    // With nobody signed in, the configuration is applied at once and reported as 200.
    EXPECT_EQ(reportCode(TenantSettingsManager::setTenantConfigurationInformation(first)), ServiceResponseCodeSuccess);
    EXPECT_EQ(savedTenantFile(), first);
    SettingsStore::shared().dicAppSettings().setValue(CustomLocalizedString("ID_USERDETAIL_USER_NAME"),
                                                      QStringLiteral("learner1"));
    // The session is marked as signed in by hand, without the sign-in chain. This is the state in
    // which a changed configuration leads to a reset instead of being applied directly.
    SessionState::shared().setIsUserLoggedIn(true);

    // A synchronisation with the same configuration changes nothing.
    EXPECT_EQ(reportCode(TenantSettingsManager::setTenantConfigurationInformation(fetchTenantConfiguration())),
              ServiceResponseCodeSuccess);

    // The tenant moves to https between two requests.
    DemoTenant::setTenantField(demo.server(), QStringLiteral("httpsEnabled"), true);
    // Kept for the end of the test, where the saved file must equal it.
    const QVariantMap changed = fetchTenantConfiguration();
    EXPECT_EQ(reportCode(TenantSettingsManager::setTenantConfigurationInformation(changed)),
              ServiceResponseCodeTenantConfigurationChanged);
    EXPECT_EQ(SettingsStore::shared().dicTenantConfigSettings().snapshot(), first); // nothing applied yet

    // On the main queue: emptied, saved empty, signed out keeping the name.
    ASSERT_TRUE(TestSupport::runMainUntil([&] {
        // Both conditions are awaited together, since the emptied settings alone would not show
        // that the sign-out has happened too.
        return SettingsStore::shared().dicTenantConfigSettings().isEmpty() && !SessionState::shared().isUserLoggedIn();
    }));
    // The file's content is optional, so this matches only a file that was read and is empty; a
    // missing one would compare unequal.
    EXPECT_EQ(savedTenantFile(), QVariantMap());
    EXPECT_EQ(SettingsStore::shared().dicAppSettings().string(CustomLocalizedString("ID_USERDETAIL_USER_NAME")),
              QStringLiteral("learner1"));

    // The automatic sign-in then stores and applies the new configuration.
    EXPECT_EQ(reportCode(TenantSettingsManager::setTenantConfigurationInformation(fetchTenantConfiguration())),
              ServiceResponseCodeSuccess);
    // The same configuration that was only reported as a change before is now saved, because the
    // reset left nothing to differ from.
    EXPECT_EQ(savedTenantFile(), changed);
    // Shows that the values were applied and not just stored: httpsEnabled now decides the
    // protocol.
    EXPECT_EQ(SessionState::shared().domainProtocolType(), QStringLiteral("https://"));
}

TEST_F(TenantConfigurationTest, ModuleConfigurationReplyCarriesTheSwitches)
{
    TenantSettingsManager::setTenantModuleConfigurationInformation(fetchModuleConfiguration());
    EXPECT_TRUE(TenantSettingsManager::isFeatureAvailable(FeatureIds::kAssessmentVisibilty)); // "true" as a text
    EXPECT_FALSE(TenantSettingsManager::isFeatureAvailable(FeatureIds::kGotoAdminVisibilty)); // "false"
    EXPECT_FALSE(TenantSettingsManager::isFeatureAvailable(FeatureIds::kCorvelVisibility));

    // One switch is set as the text "YES" and the next as a real boolean, so both forms of value
    // are covered.
    DemoTenant::setFeatureVisibility(demo.server(), QLatin1String(FeatureIds::kCorvelVisibility),
                                     QStringLiteral("YES"));
    DemoTenant::setFeatureVisibility(demo.server(), QLatin1String(FeatureIds::kSearchVisibilty), false);
    // The two calls above change only the server; the switches follow once the reply is fetched
    // and set again.
    TenantSettingsManager::setTenantModuleConfigurationInformation(fetchModuleConfiguration());
    EXPECT_TRUE(TenantSettingsManager::isFeatureAvailable(FeatureIds::kCorvelVisibility));
    EXPECT_FALSE(TenantSettingsManager::isFeatureAvailable(FeatureIds::kSearchVisibilty));

    // A reply without an application id is refused by the server.
    const Result<ServiceReply> refused = get(QStringLiteral("/services/configuration/getDeviceConfigAppInfo.json"));
    // The check still yields a reply here: the refusal is in the reply's code, not in a failed
    // Result.
    ASSERT_TRUE(refused) << refused.message().toStdString();
    EXPECT_EQ(refused->code(), 400);
}
