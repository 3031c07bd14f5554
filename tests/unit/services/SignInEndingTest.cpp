// How a failed sign-in ends: the completion handler's choice by step and code.
#include "core/services/ServiceResponseCode.h"
#include "core/services/UserLogin.h"
#include "core/services/WebServices.h"
#include "core/state/SessionState.h"
#include "support/ForwardingShelf.h"
#include "support/RecordingBrowser.h"
#include "support/RecordingUi.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <optional>

namespace {

// One row of the table: the sign-in step that failed, the code it failed with and the path the
// user should be sent down.
struct EndingRow
{
    int serviceCode;
    int responseCode;
    const char *path; // "message", "reload" or "browser"
};

// The shelf reloads counted, not run.
class ReloadCountingShelf : public ForwardingShelf
{
public:
    void reloadBookshelf() override { ++reloads; }
    int reloads = 0;
};

// The tests written with TEST_F share this fixture but have no parameter, so GetParam may be
// called only in the TEST_P body and not in SetUp or TearDown.
class SignInEnding : public ::testing::TestWithParam<EndingRow>
{
protected:
    void SetUp() override
    {
        TestSupport::resetAppState();
        TestSupport::installPathConfig(QStringLiteral("127.0.0.1:9"));
        browser.install();
        // The shelf is built here and not as a plain member, because members are constructed
        // before SetUp and so before the reset.
        shelf.emplace();
        WebServices::singletonInstance()->strServerURL().set(QStringLiteral("http://127.0.0.1:9"));
        WebServices::singletonInstance()->strTenantID().set(QStringLiteral("demoschool"));
    }
    void TearDown() override
    {
        shelf.reset();
        TestSupport::clearBundleOverlay();
    }

    // The path taken, once one of them has happened.
    QString pathTaken()
    {
        // The result of the wait is not checked: if nothing happens in time, the text returned is
        // empty and matches no row.
        TestSupport::runMainUntil(
            [&] { return !ui.alertRequests.isEmpty() || shelf->reloads > 0 || !browser.opened.isEmpty(); });
        // One more turn of the main queue lets a second, unwanted path show up. Two paths are
        // joined, as in "message+reload", which also matches no row.
        TestSupport::processMainQueue();
        QStringList taken;
        if (!ui.alertRequests.isEmpty())
            taken << QStringLiteral("message");
        if (shelf->reloads > 0)
            taken << QStringLiteral("reload");
        if (!browser.opened.isEmpty())
            taken << QStringLiteral("browser");
        return taken.join(QLatin1Char('+'));
    }

    RecordingUi ui;
    RecordingBrowser browser;
    std::optional<ReloadCountingShelf> shelf;
};

} // namespace

TEST_P(SignInEnding, FollowsTheStepAndTheCode)
{
    const EndingRow row = GetParam();
    // The response code comes before the service code here, while endingFor takes them the other
    // way round. Both are plain ints in the row, so a swap would go unnoticed by the compiler.
    UserLogin::manageLoginAttemptCompletion(false, true, row.responseCode, 1, row.serviceCode);
    EXPECT_EQ(pathTaken(), QString::fromLatin1(row.path));
    // The choice is also asked for directly. This tells the browser path from the other two, but
    // not a message from a reload.
    EXPECT_EQ(UserLogin::endingFor(row.serviceCode, row.responseCode) == UserLogin::Ending::WebSignInPage,
              QLatin1String(row.path) == QLatin1String("browser"));
}

// The same code can end differently by step: ServiceResponseCodeUserTypeNotAllowed gives a message
// at the module configuration but opens the browser at the token step.
// ServiceResponseCodeNoProductIds reloads the shelf at both steps listed with it.
INSTANTIATE_TEST_SUITE_P(
    Table, SignInEnding,
    ::testing::Values(EndingRow{LoginServiceCodeConnectivity, ServiceResponseCodeOffline, "message"},
                      EndingRow{LoginServiceCodeTenantConfiguration, 500, "message"},
                      EndingRow{LoginServiceCodeModuleConfiguration, ServiceResponseCodeUserTypeNotAllowed, "message"},
                      EndingRow{LoginServiceCodeToken, ServiceResponseCodeWrongCredentials, "message"},
                      EndingRow{LoginServiceCodeToken, ServiceResponseCodeUserTypeNotAllowed, "browser"},
                      EndingRow{LoginServiceCodeUserProducts, 403, "message"},
                      EndingRow{LoginServiceCodeUserProducts, ServiceResponseCodeOffline, "message"},
                      EndingRow{LoginServiceCodeUserProducts, ServiceResponseCodeNoProductIds, "reload"},
                      EndingRow{LoginServiceCodeCatalogue, ServiceResponseCodeNoProductIds, "reload"},
                      EndingRow{LoginServiceCodeCatalogue, ServiceResponseCodeNoResponse, "message"}),
    [](const auto &info) {
        // GoogleTest accepts only letters, digits and underscores in these names and needs each to
        // be unique, so no pair of step and code may appear twice and a negative code would not
        // do.
        return "step" + std::to_string(info.param.serviceCode) + "code" + std::to_string(info.param.responseCode);
    });

TEST_F(SignInEnding, AnAbortDuringASynchronisationEndsItWithoutTouchingTheForm)
{
    // The flag is set by hand to put the abort in the middle of a synchronisation. pathTaken runs
    // the main queue before the flag is read again.
    SessionState::shared().setIsSynchingInProgress(true);
    UserLogin::abortLoginProcessWithErrorCode(500);
    EXPECT_EQ(pathTaken(), QStringLiteral("message"));
    EXPECT_FALSE(SessionState::shared().isSynchingInProgress());
}

TEST_F(SignInEnding, TheWebSignInPageCarriesTheTenantAsAQueryValue)
{
    // Unescaped, "&co=1" would start a second query parameter. The space becomes %20, the
    // ampersand %26 and the equals sign %3D, so the whole text stays the value of tenant.
    WebServices::singletonInstance()->strTenantID().set(QStringLiteral("demo school&co=1"));
    EXPECT_EQ(UserLogin::webSignInPageAddress(),
              QStringLiteral("http://127.0.0.1:9/login.htm?tenant=demo%20school%26co%3D1"));
}
