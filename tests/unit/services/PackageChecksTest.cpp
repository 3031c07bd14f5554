// Which runtime-package checks run after a sign-in, in which order.
#include "core/services/PackageChecks.h"
#include "core/services/ServicesDataInfo.h"
#include "core/services/UserLoginServices.h"
#include "core/services/WebServices.h"
#include "core/state/Language.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsStore.h"
#include "core/ui/UtilityLoaders.h"
#include "support/RecordingUi.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// The two flags set the feature switches only. The test body holds the products, the role and the
// device at values that let both checks apply, so a row's switch alone decides. The expected text
// ends with YES or NO, the value the completion got: "corvel assessment YES" means two checks ran,
// then the completion with true.
struct Row
{
    const char *name;
    bool corvel;     // Corvel check applies (switch on, products, learner)
    bool assessment; // assessment check applies (switch on, device "iOS")
    bool syncing;
    const char *expected; // checks in order, then the completion's value
};

// The fixture puts stubs in place of three hooks of packageChecks(). A stub writes its name into
// calls and answers at once, so the whole sequence has run by the time the tested function
// returns, and calls can be compared without waiting.
class PackageCheckTable : public ::testing::TestWithParam<Row>
{
protected:
    void SetUp() override
    {
        TestSupport::resetAppState();
        resetPackageChecks();
        PackageChecks &checks = packageChecks();
        checks.getCorvelPlayer = [this](PackageChecks::Completion done) {
            calls << QStringLiteral("corvel");
            done(false); // a failed Corvel check does not stop the sequence
        };
        // This is the one stub that answers true, so a YES at the end of a row can only come from
        // the assessment check.
        checks.getAssessmentPlayer = [this](PackageChecks::Completion done) {
            calls << QStringLiteral("assessment");
            done(true);
        };
        // The flag is written as a number, so "reader:ostrel:1" also checks that the sequence
        // passes true for existing, along with the engine's name.
        checks.getUpdatedReaderService = [this](const QString &engine, bool existing, PackageChecks::Completion done) {
            calls << QStringLiteral("reader:%1:%2").arg(engine).arg(existing);
            done(false);
        };
    }
    void TearDown() override
    {
        // The stubs captured this fixture. Left in the shared hooks, they would write into a
        // destroyed object when a later test runs a check.
        resetPackageChecks();
        WebServices::singletonInstance()->arrUserProductIDs().set({});
    }
    QStringList calls;
};

// A switch is a map stored under its name, with the flag inside it. The inner key has to keep this
// spelling, as do the two names passed in below; the rows tell on from off only if the checks find
// the value there.
void feature(const char *id, bool on)
{
    SettingsStore::shared().dicBookshelfConfigParamInfo().setValue(QString::fromLatin1(id),
                                                                   QVariantMap{{QStringLiteral("visibilty"), on}});
}

} // namespace

TEST_P(PackageCheckTable, RunsTheChecksInOrder)
{
    const Row &row = GetParam();
    // From here to the device type, the state meets the other conditions of both checks: signed
    // in, learner role, one product, device "iOS". Only the switches and the synchronisation flag
    // vary by row.
    SessionState::shared().setIsUserLoggedIn(true);
    SessionState::shared().setIsSynchingInProgress(row.syncing);
    SettingsStore::shared().dicAppSettings().setValue(CustomLocalizedString("ID_USERDETAIL_TYPE"),
                                                      CustomLocalizedString("ID_USER_LEARNER_TYPE"));
    WebServices::singletonInstance()->arrUserProductIDs().set({QStringLiteral("101")});
    feature("CorvelVisibility", row.corvel);
    feature("AssessmentVisibilty", row.assessment);
    SessionState::shared().setStrDeviceType(QStringLiteral("iOS"));

    // The completion writes into the same list as the stubs, so the comparison also shows that it
    // comes after the checks. A check or completion that ran twice would add a word and fail the
    // row.
    UserLoginServices::callforApplicationPackagesDownloadWithCompletion(
        [this](bool ok) { calls << (ok ? QStringLiteral("YES") : QStringLiteral("NO")); });
    EXPECT_EQ(calls.join(QLatin1Char(' ')), QString::fromLatin1(row.expected));
}

// The completion gets the value of the last check run: after "corvel" (false) and "assessment"
// (true) it is YES. The reader check runs during a synchronisation when the assessment check does
// not apply; "assessmentOnly" is syncing too, yet has no reader call. Where no check applies, the
// completion still comes, with NO.
INSTANTIATE_TEST_SUITE_P(Rows, PackageCheckTable,
                         ::testing::Values(Row{"corvelAssessment", true, true, false, "corvel assessment YES"},
                                           Row{"corvelReaderWhileSyncing", true, false, true,
                                               "corvel reader:ostrel:1 NO"},
                                           Row{"corvelOnly", true, false, false, "corvel NO"},
                                           Row{"assessmentOnly", false, true, true, "assessment YES"},
                                           Row{"readerWhileSyncing", false, false, true, "reader:ostrel:1 NO"},
                                           Row{"none", false, false, false, "NO"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PackageChecks, CorvelNeedsProductsARoleAndASignedInUser)
{
    TestSupport::resetAppState();
    QStringList calls;
    packageChecks().getCorvelPlayer = [&](PackageChecks::Completion done) {
        calls << QStringLiteral("corvel");
        done(true);
    };
    SettingsStore::shared().dicBookshelfConfigParamInfo().setValue(QStringLiteral("CorvelVisibility"),
                                                                   QVariantMap{{QStringLiteral("visibilty"), true}});
    const QString typeKey = CustomLocalizedString("ID_USERDETAIL_TYPE");
    // Completions are counted apart from the Corvel calls, because a skipped check still completes
    // while a signed-out user gets no completion.
    int completions = 0;
    auto run = [&] {
        UserLoginServices::callforApplicationPackagesDownloadWithCompletion([&](bool) { ++completions; });
    };

    SessionState::shared().setIsUserLoggedIn(true);
    SettingsStore::shared().dicAppSettings().setValue(typeKey, CustomLocalizedString("ID_USER_TEACHER_TYPE"));
    run(); // no products: skipped, the completion comes at once
    // The product stays in place from here on, so the next two runs are turned away by the role
    // alone.
    WebServices::singletonInstance()->arrUserProductIDs().set({QStringLiteral("101")});
    SettingsStore::shared().dicAppSettings().setValue(typeKey, CustomLocalizedString("ID_USER_TEACHER_TYPE").toLower());
    run(); // a role in other letter case does not match
    SettingsStore::shared().dicAppSettings().setValue(typeKey, QStringLiteral("School Admin"));
    run();
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(completions, 3);

    // The role now matches and a product is there, which leaves the sign-in flag as the one thing
    // that stops the next run. Setting that flag again, with nothing else changed, then lets the
    // check through.
    SettingsStore::shared().dicAppSettings().setValue(typeKey, CustomLocalizedString("ID_USER_IND_TEACHER_TYPE"));
    SessionState::shared().setIsUserLoggedIn(false);
    run(); // signed out meanwhile: nothing runs, no completion
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(completions, 3);
    SessionState::shared().setIsUserLoggedIn(true);
    run();
    EXPECT_EQ(calls, QStringList{QStringLiteral("corvel")});
    EXPECT_EQ(completions, 4);
    // The stub refers to local variables of this test, so it has to be gone before they are.
    resetPackageChecks();
    WebServices::singletonInstance()->arrUserProductIDs().set({});
}

// Without the reader service installed, a synchronisation's reader check
// still takes down its loader, so the library is not left covered.
TEST(PackageChecks, TheReaderCheckDefaultTakesDownItsLoader)
{
    TestSupport::resetAppState();
    resetPackageChecks();
    RecordingUi ui;
    // A bare object serves as the view that loaders are put over; it is used below to ask which
    // loaders are still there.
    QObject content;
    ui.contentView = &content;
    SessionState::shared().setIsUserLoggedIn(true);
    SessionState::shared().setIsSynchingInProgress(true);
    bool completed = false;
    // This enters the sequence at the assessment step, past the Corvel check. With the
    // synchronisation flag set, it goes on to the reader check and its default hook.
    UserLoginServices::callAssessmentToDownloadWithCompletionBlock([&](bool) { completed = true; });
    TestSupport::processMainQueue();
    EXPECT_TRUE(completed);
    EXPECT_TRUE(Utility::allHSLoadersForView(&content).isEmpty());
    // At least one stop is asked for, not an exact number; the empty loader list above is what
    // shows that nothing is left.
    EXPECT_GE(ui.loaderStops, 1);
    SessionState::shared().setIsSynchingInProgress(false);
}

TEST(PackageChecks, LearningRecordEventOnlyForSignInByNameOrSingleSignOn)
{
    QStringList events;
    packageChecks().setTinCanForUserLoginAndLogout = [&](const QString &action) { events << action; };
    for (quint64 action : {1, 2, 3, 4}) {
        // generateTincanLoginData() takes no argument: the action reaches it through the shared
        // token data, so it has to be cached before the call.
        ServicesDataInfo::sharedInstance()->cacheTokenServiceData({}, action);
        UserLoginServices().generateTincanLoginData();
    }
    TestSupport::processMainQueue();
    // Four actions go in and two events come out; the other two must add nothing, not even an
    // event of another name.
    EXPECT_EQ(events, (QStringList{QStringLiteral("login"), QStringLiteral("login")}));
    ServicesDataInfo::sharedInstance()->clearTokenServiceInfo();
    EXPECT_TRUE(ServicesDataInfo::sharedInstance()->getTokenServiceInfo().isEmpty());
    resetPackageChecks();
}
