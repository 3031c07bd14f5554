/*
 * Checks how a tenant's server configuration and feature switches are compared, stored, saved and
 * applied. Small builders make maps shaped like server replies, the tests pass these to
 * TenantSettingsManager, and the results are read back from the in-memory SettingsStore, from the
 * property lists on disk and from the server URL in WebServices. This state is shared by the whole
 * process, so the fixture resets it before each test. Saves may still be pending after a call, so
 * a file is read only after the operations queue is drained and the saves are flushed.
 */
#include "core/services/TenantSettingsManager.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"
#include "core/state/Language.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsStore.h"
#include "platform/PropertyList.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// httpsEnabled is a QVariant, not a bool, so that a test can pass one truth value as 1, 1.0 or
// true. The store is expected to hold the whole map, with its "object" wrapper.
QVariantMap configuration(const QString &domain, const QVariant &httpsEnabled = false)
{
    return QVariantMap{
        {QStringLiteral("object"), QVariantMap{{QStringLiteral("tenantPrimaryDomain"), domain},
                                               {QStringLiteral("httpsEnabled"), httpsEnabled},
                                               {QStringLiteral("appId"), QStringLiteral("dodizi-demo")}}}};
}

// The switches travel as JSON text inside the reply, not as a nested map. Taking a QVariant lets a
// test put broken text, a null or a number in that place.
QVariantMap moduleReply(const QVariant &configDeviceJson)
{
    return QVariantMap{{QStringLiteral("object"), QVariantMap{{QStringLiteral("code"), 200},
                                                              {QStringLiteral("configDeviceJson"), configDeviceJson}}}};
}

// Wraps the switches two levels deep, as in
// {"AppSettings":{"APP_OBJECT":{"FiltersVisibilty":{"visibilty":true}}}}.
QString switchesJson(const QVariantMap &appObject)
{
    const QVariantMap device{{QStringLiteral("AppSettings"), QVariantMap{{QStringLiteral("APP_OBJECT"), appObject}}}};
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(device)).toJson(QJsonDocument::Compact));
}

// Keep the key spelled exactly like this: a switch is found by its literal key, and another
// spelling would read as off.
QVariantMap feature(const QVariant &visibility)
{
    return QVariantMap{{QStringLiteral("visibilty"), visibility}};
}

class TenantSettingsManagerTest : public ::testing::Test
{
protected:
    // The data folder is set before the plist files are created. If it cannot be set, the failed
    // ASSERT_TRUE makes GoogleTest skip the test body.
    void SetUp() override
    {
        TestSupport::resetAppState();
        ASSERT_TRUE(DataFolders::shared().setDirectoryPathForDownloadedData());
        SettingsStore::shared().createSettingsPlistFile();
        SettingsStore::shared().createTenantServerConfigPlistFile();
        SettingsStore::shared().createTenantModuleConfigPlistFile();
    }
    QVariantMap stored() { return SettingsStore::shared().dicTenantConfigSettings().snapshot(); }
    // Drains the queue first, because work waiting there may itself ask for a save, and only then
    // flushes. The optional keeps a file that gave no dictionary apart from one that holds an
    // empty dictionary.
    std::optional<QVariantMap> savedFile()
    {
        Queues::shared().operationsQueue().drain();
        SettingsStore::shared().flushPendingSaves();
        return PropertyList::readDictionary(SettingsStore::shared().strTenantConfigSettingsPath());
    }
    QString serverURL() { return WebServices::singletonInstance()->strServerURL().get(); }
};

} // namespace

TEST_F(TenantSettingsManagerTest, DeepComparisonFollowsThePlatformNumberRules)
{
    const QVariantMap nested{{QStringLiteral("a"), QVariantList{1, QStringLiteral("x")}}};
    // Numbers and booleans compare by value whatever their type, also inside lists and maps, but a
    // string does not equal a number. Order and length count in lists, keys count in maps, and an
    // empty map is not an empty list. An invalid QVariant equals a null pointer but not 0. In the
    // last row 18446744073709551615 is 2^64 - 1, which has the same 64 bits as -1, so casting one
    // side to the other's type would wrongly call them equal.
    const struct
    {
        QVariant a, b;
        bool equal;
    } cases[] = {
        {1, 1.0, true},
        {1, true, true},
        {qlonglong(0), false, true},
        {2.5, 2.5, true},
        {1, 2, false},
        {QStringLiteral("1"), 1, false},
        {QStringLiteral("abc"), QStringLiteral("abc"), true},
        {QStringLiteral("abc"), QStringLiteral("ABC"), false},
        {QVariantList{1, 2}, QVariantList{1.0, 2.0}, true},
        {QVariantList{1, 2}, QVariantList{2, 1}, false},
        {QVariantList{1}, QVariantList{1, 1}, false},
        {nested, QVariantMap{{QStringLiteral("a"), QVariantList{1.0, QStringLiteral("x")}}}, true},
        {nested, QVariantMap{{QStringLiteral("a"), QVariantList{1, QStringLiteral("y")}}}, false},
        {nested, QVariantMap{{QStringLiteral("b"), QVariantList{1, QStringLiteral("x")}}}, false},
        {QVariantMap{}, QVariantList{}, false},
        {QVariant(), QVariant::fromValue(nullptr), true},
        {QVariant(), 0, false},
        {qulonglong(18446744073709551615ULL), qlonglong(-1), false},
    };
    for (const auto &c : cases) {
        // For list and map rows toString gives empty text, so a failure there shows only " vs ".
        EXPECT_EQ(TenantSettingsManager::isEqualConfiguration(c.a, c.b), c.equal)
            << c.a.toString().toStdString() << " vs " << c.b.toString().toStdString();
        // The swapped call demands symmetry: the result may not depend on which side is the stored
        // configuration.
        EXPECT_EQ(TenantSettingsManager::isEqualConfiguration(c.b, c.a), c.equal);
    }
}

// The steps share state and must stay in this order, since each starts from what the one before
// left in the store.
TEST_F(TenantSettingsManagerTest, OutcomeTable)
{
    // Nothing stored: stored, saved and applied.
    EXPECT_TRUE(TenantSettingsManager::setTenantConfigurationInformation(configuration(QStringLiteral("a.example"))));
    EXPECT_EQ(stored(), configuration(QStringLiteral("a.example")));
    EXPECT_EQ(savedFile(), configuration(QStringLiteral("a.example")));
    // "httpsEnabled" false, but plain http never goes to another machine.
    EXPECT_EQ(serverURL(), QStringLiteral("https://a.example"));

    // Equal by the number rules (1 against 1.0 and true) while signed in: applied.
    SessionState::shared().setIsUserLoggedIn(true);
    // Written straight into the store so that the stored value is the integer 1 while 1.0 and true
    // come in. A comparison that also looked at the type would see a change and, with a user
    // signed in, give false.
    SettingsStore::shared().dicTenantConfigSettings().replace(configuration(QStringLiteral("a.example"), 1));
    EXPECT_TRUE(
        TenantSettingsManager::setTenantConfigurationInformation(configuration(QStringLiteral("a.example"), 1.0)));
    EXPECT_TRUE(
        TenantSettingsManager::setTenantConfigurationInformation(configuration(QStringLiteral("a.example"), true)));
    EXPECT_EQ(serverURL(), QStringLiteral("https://a.example"));

    // Nothing given: the registry is rebuilt from the stored configuration.
    WebServices::singletonInstance()->strServerURL().set({});
    // The URL was emptied just above, so the value checked next can only come from a rebuild.
    EXPECT_TRUE(TenantSettingsManager::setTenantConfigurationInformation(std::nullopt));
    EXPECT_EQ(serverURL(), QStringLiteral("https://a.example"));

    // Different while nobody is signed in: replaced.
    SessionState::shared().setIsUserLoggedIn(false);
    // The same kind of difference gives false while a user is signed in. Here it takes effect at
    // once in the store, the URL and the file.
    EXPECT_TRUE(TenantSettingsManager::setTenantConfigurationInformation(configuration(QStringLiteral("b.example"))));
    EXPECT_EQ(stored(), configuration(QStringLiteral("b.example")));
    EXPECT_EQ(serverURL(), QStringLiteral("https://b.example"));
    EXPECT_EQ(savedFile(), configuration(QStringLiteral("b.example")));
}

TEST_F(TenantSettingsManagerTest, ChangeWhileSignedInQueuesTheReset)
{
    // The user name is stored under a localized string as its key. The language must be set before
    // the write and stay the same until the lookup below, or the lookup would use another key.
    Language::setLanguage(QStringLiteral("en"));
    SettingsStore::shared().dicAppSettings().setValue(CustomLocalizedString("ID_USERDETAIL_USER_NAME"),
                                                      QStringLiteral("learner1"));
    SettingsStore::shared().dicTenantConfigSettings().replace(configuration(QStringLiteral("a.example")));
    SessionState::shared().setIsUserLoggedIn(true);
    // False although the argument is well formed: with a user signed in, a differing configuration
    // is not stored but leads to a reset.
    EXPECT_FALSE(TenantSettingsManager::setTenantConfigurationInformation(configuration(QStringLiteral("c.example"))));
    // Nothing applied before the main queue runs the reset.
    EXPECT_EQ(stored(), configuration(QStringLiteral("a.example")));
    // Waits for both effects, the emptied store and the sign-out, and stops the test if they do
    // not come, as the checks below mean nothing before the reset is done.
    ASSERT_TRUE(
        TestSupport::runMainUntil([&] { return stored().isEmpty() && !SessionState::shared().isUserLoggedIn(); }));
    // The file must hold an empty dictionary; a missing one would give nullopt, which does not
    // equal QVariantMap().
    EXPECT_EQ(savedFile(), QVariantMap());
    // The update sign-out keeps the stored user name for the automatic sign-in.
    EXPECT_EQ(SettingsStore::shared().dicAppSettings().string(CustomLocalizedString("ID_USERDETAIL_USER_NAME")),
              QStringLiteral("learner1"));

    // The automatic sign-in then finds nothing stored and applies the new one.
    EXPECT_TRUE(TenantSettingsManager::setTenantConfigurationInformation(configuration(QStringLiteral("c.example"))));
    EXPECT_EQ(stored(), configuration(QStringLiteral("c.example")));
}

TEST_F(TenantSettingsManagerTest, FeatureSwitchesUseThePlatformBooleanReading)
{
    // For strings the rows fit one rule: leading spaces are skipped, then the first character
    // decides, with y, t or a non-zero digit meaning on and the rest ignored, so "9lives" is on.
    // Numbers are on when they are not zero; 0.5 must therefore not be cut to an integer first.
    // Null, empty and map values are off.
    const struct
    {
        QVariant visibility;
        bool on;
    } cases[] = {
        {true, true},
        {QStringLiteral("true"), true},
        {QStringLiteral("YES"), true},
        {QStringLiteral("1"), true},
        {QStringLiteral("t"), true},
        {QStringLiteral("  yes"), true},
        {QStringLiteral("9lives"), true},
        {2, true},
        {0.5, true},
        {false, false},
        {QStringLiteral("false"), false},
        {QStringLiteral("NO"), false},
        {QStringLiteral("0"), false},
        {QString(), false},
        {0, false},
        {QVariant(), false},
        {QVariantMap{}, false},
    };
    for (const auto &c : cases) {
        // Replaces the whole dictionary, so no row can see the switch of the row before.
        SettingsStore::shared().dicBookshelfConfigParamInfo().replace(
            {{QStringLiteral("SearchVisibilty"), feature(c.visibility)}});
        EXPECT_EQ(TenantSettingsManager::isFeatureAvailable(FeatureIds::kSearchVisibilty), c.on)
            << c.visibility.toString().toStdString();
    }
    // Sets up three ways of having no usable switch, all read as off: a dictionary without the
    // visibility key, a bare true instead of a dictionary, and no entry at all for
    // FiltersVisibilty.
    SettingsStore::shared().dicBookshelfConfigParamInfo().replace(
        {{QStringLiteral("SearchVisibilty"), QVariantMap{}}, {QStringLiteral("Mobihelp"), true}});
    EXPECT_FALSE(TenantSettingsManager::isFeatureAvailable(FeatureIds::kSearchVisibilty));
    EXPECT_FALSE(TenantSettingsManager::isFeatureAvailable(FeatureIds::kMobihelp)); // not a dictionary
    EXPECT_FALSE(TenantSettingsManager::isFeatureAvailable(FeatureIds::kFiltersVisibilty));
    // Gives true even for a name without an entry, so it cannot stand in for isFeatureAvailable,
    // which reads a missing switch as off.
    EXPECT_TRUE(TenantSettingsManager::areConfigurationsAvailableForFeature(QStringLiteral("NotConfigured")));
}

TEST_F(TenantSettingsManagerTest, ModuleConfigurationKeepsSwitchesOnlyFromAJsonObject)
{
    TenantSettingsManager::setTenantModuleConfigurationInformation(
        moduleReply(switchesJson({{QStringLiteral("FiltersVisibilty"), feature(true)},
                                  {QStringLiteral("SearchVisibilty"), feature(QStringLiteral("NO"))}})));
    EXPECT_TRUE(TenantSettingsManager::isFeatureAvailable(FeatureIds::kFiltersVisibilty));
    EXPECT_FALSE(TenantSettingsManager::isFeatureAvailable(FeatureIds::kSearchVisibilty));

    // Text that does not parse, JSON with an array at the top, a null and a number must each leave
    // the earlier switches in place. The check uses the switch that is on, because a lost
    // dictionary would also read as off and hide the damage.
    for (const QVariant &bad :
         {QVariant(QStringLiteral("{not json")), QVariant(QStringLiteral("[1,2]")), QVariant(), QVariant(42)}) {
        TenantSettingsManager::setTenantModuleConfigurationInformation(moduleReply(bad));
        EXPECT_TRUE(TenantSettingsManager::isFeatureAvailable(FeatureIds::kFiltersVisibilty));
    }
    // A reply without even the "object" level must keep the switches too.
    TenantSettingsManager::setTenantModuleConfigurationInformation({});
    EXPECT_TRUE(TenantSettingsManager::isFeatureAvailable(FeatureIds::kFiltersVisibilty));

    Queues::shared().operationsQueue().drain();
    SettingsStore::shared().flushPendingSaves();
    const auto saved = PropertyList::readDictionary(SettingsStore::shared().strTenantModuleConfigSettingsPath());
    // Stops the test before the optional is dereferenced without a value.
    ASSERT_TRUE(saved.has_value());
    // The switch sits at the top level of the saved file: only the content of APP_OBJECT is kept,
    // without its two wrappers.
    EXPECT_TRUE(saved->contains(QStringLiteral("FiltersVisibilty")));
}
