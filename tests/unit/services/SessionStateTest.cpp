// The user record and the sign-on store.
#include "core/app/DodiziManager.h"
#include "core/services/DunmereSSO.h"
#include "core/services/SSOLoginData.h"
#include "core/services/SavedCredentials.h"
#include "core/services/WebServices.h"
#include "core/state/Language.h"
#include "core/state/SettingsStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Looks a value up under the localized text of the key, not the key itself. Where nothing is
// stored it gives an invalid QVariant, which is how the tests below tell a removed field from an
// empty one.
QVariant setting(const char *messageKey)
{
    return SettingsStore::shared().dicAppSettings().value(CustomLocalizedString(messageKey));
}

} // namespace

// The three records go in one after another with no reset between them, so a field left over from
// an earlier record would show in the later checks.
TEST(UserRecord, StoresTheProfileAndRemovesMissingFields)
{
    TestSupport::resetAppState();
    DodiziManager *manager = DodiziManager::singletonInstance();
    // The user name is stored in lower case, "Pia.Example" becoming "pia.example", and the screen
    // type is taken from the nested userAttribute map.
    manager->recordUserInformation(
        QVariantMap{{QStringLiteral("userdetail"),
                     QVariantMap{{QStringLiteral("userName"), QStringLiteral("Pia.Example")},
                                 {QStringLiteral("userAttribute"),
                                  QVariantMap{{QStringLiteral("deviceViewName"), QStringLiteral("LearnerView")}}},
                                 {QStringLiteral("firstName"), QStringLiteral("Pia")},
                                 {QStringLiteral("title"), QStringLiteral("Ms")},
                                 {QStringLiteral("tenantId"), 42}}}});
    EXPECT_EQ(setting("ID_USERDETAIL_USER_NAME").toString(), QStringLiteral("pia.example"));
    EXPECT_EQ(setting("ID_USER_SCREEN_TYPE").toString(), QStringLiteral("LearnerView"));
    EXPECT_EQ(setting("ID_USERDETAIL_TENANT_ID").typeId(), QMetaType::Int);

    // This record has no userAttribute and no title, so both settings must disappear. The numeric
    // user name 12345 is stored as text, while the tenant ID keeps the type it came in: an int
    // before, a string now.
    manager->recordUserInformation(
        QVariantMap{{QStringLiteral("userdetail"), QVariantMap{{QStringLiteral("userName"), 12345},
                                                               {QStringLiteral("firstName"), QStringLiteral("Ida")},
                                                               {QStringLiteral("tenantId"), QStringLiteral("42")}}}});
    EXPECT_EQ(setting("ID_USERDETAIL_USER_NAME").toString(), QStringLiteral("12345"));
    EXPECT_EQ(setting("ID_USERDETAIL_FIRST_NAME").toString(), QStringLiteral("Ida"));
    EXPECT_EQ(setting("ID_USERDETAIL_TENANT_ID").typeId(), QMetaType::QString);
    EXPECT_FALSE(setting("ID_USER_SCREEN_TYPE").isValid());
    EXPECT_FALSE(setting("ID_USERDETAIL_TITLE").isValid());

    // A missing user name is not removed as a missing title is: the text "(null)" is stored in its
    // place.
    manager->recordUserInformation(
        QVariantMap{{QStringLiteral("userdetail"), QVariantMap{{QStringLiteral("type"), QStringLiteral("Learner")}}}});
    EXPECT_EQ(setting("ID_USERDETAIL_USER_NAME").toString(), QStringLiteral("(null)"));
}

TEST(SSOLoginDataStore, CachesSavesRestoresAndClears)
{
    TestSupport::resetAppState();
    SSOLoginData *sso = SSOLoginData::sharedInstance();
    sso->clearSSOCachedData();
    EXPECT_FALSE(sso->dicSSOData());
    EXPECT_EQ(sso->loginType(), 0);
    EXPECT_FALSE(sso->loginTypeInfo());

    // Types 2 and 3 share one key. Type 6 has none, and value_or lets either no value or an empty
    // string pass for it.
    const std::pair<qint64, const char *> keys[] = {{1, "cleverSo"},           {2, "ortaSO"},    {3, "ortaSO"},
                                                    {4, "cleverinstantlogin"}, {5, "dunmereSO"}, {6, nullptr}};
    for (const auto &[type, key] : keys) {
        sso->setLoginType(type);
        EXPECT_EQ(sso->loginTypeInfo().value_or(QString()), key ? QString::fromLatin1(key) : QString()) << type;
    }

    // An empty map counts as no data even with a valid type, so the save that follows has nothing
    // to store.
    sso->cacheSSOData({}, SSOLoginTypeDunmere);
    EXPECT_FALSE(sso->dicSSOData());
    sso->saveCachedSSODataToSandBox();
    EXPECT_FALSE(sso->hasSSOInformation());

    sso->cacheSSOData({{QStringLiteral("accessToken"), QStringLiteral("code-7")}}, SSOLoginTypeDunmere);
    sso->saveCachedSSODataToSandBox();
    EXPECT_TRUE(sso->hasSSOInformation());
    // The code itself is not in the settings entry.
    const QVariantMap entry =
        SettingsStore::shared().dicAppSettings().value(QStringLiteral("SavedSSOLoginData")).toMap();
    EXPECT_EQ(entry.value(QStringLiteral("LoginType")).toLongLong(), 5);
    EXPECT_FALSE(entry.contains(QStringLiteral("SavedSSOLoginData")));
    // The settings entry holds the login type only. Retrieving returns the data map as well, under
    // SavedSSOLoginData.
    EXPECT_EQ(sso->retrieveSSODataFromSandBox()
                  ->value(QStringLiteral("SavedSSOLoginData"))
                  .toMap()
                  .value(QStringLiteral("accessToken")),
              QStringLiteral("code-7"));

    // This clears the values in memory and leaves the saved ones, so hasSSOInformation stays true.
    sso->clearSSOCachedData();
    EXPECT_TRUE(sso->hasSSOInformation());
    // Cached credentials are dropped before loading, so that the load has to rely on what was
    // saved.
    SavedCredentials::forgetCachedValues();
    sso->loadSSODataFromSandBox();
    EXPECT_EQ(sso->loginType(), SSOLoginTypeDunmere);
    EXPECT_EQ(sso->dicSSOData()->value(QStringLiteral("accessToken")).toString(), QStringLiteral("code-7"));

    int cookieLogouts = 0;
    static int *counter = nullptr;
    // The lambda captures nothing and reaches the local count through this static pointer, which
    // must be set before the operation can run.
    counter = &cookieLogouts;
    DunmereSSO::setLogoutOperations([] { ++*counter; });
    sso->clearAllSSOData();
    EXPECT_EQ(cookieLogouts, 1);
    EXPECT_FALSE(sso->hasSSOInformation());
    sso->loadSSODataFromSandBox();
    EXPECT_FALSE(sso->dicSSOData());
    EXPECT_EQ(sso->loginType(), 0);
    // Clearing a sign-on of another type must not run the DunmereSSO logout, so the count stays at
    // 1.
    sso->cacheSSOData({{QStringLiteral("code"), QStringLiteral("x")}}, SSOLoginTypeClever);
    sso->clearAllSSOData();
    EXPECT_EQ(cookieLogouts, 1);
    // The counter still points at a local of this test, so the operation has to be taken out
    // before the test returns.
    DunmereSSO::setLogoutOperations(nullptr);
    SavedCredentials::flushPendingWrites();
}
