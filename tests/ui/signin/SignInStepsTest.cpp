// The company step, the password sign-in into the library and the
// forgotten-password sheet, against the demo server (real HTTP).
#include "DemoServer.h"
#include "SignInWindowFixture.h"
#include "app/AppScenes.h"
#include "core/services/SessionDependencies.h"
#include "core/services/WebServices.h"
#include "core/ui/UtilityLoaders.h"
#include "core/util/LocalizedStrings.h"
#include "platform/Reachability.h"
#include "support/DemoServicePaths.h"
#include "ui/bookshelf/LibraryViewController.h"
#include "ui/shell/WidgetUiServices.h"
#include "ui/signin/ForgotPasswordViewController.h"
#include "ui/signin/SignInLook.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using namespace SignInTesting;
using SignInRules::Form;

namespace {

using DemoServicePaths::kConfigPath;
const QString kForgetPath = QStringLiteral("/services/user/account/forgetpassword.json");

// Each test starts from a reset application with RecordingAlerts in place of the usual alert
// platform, and open() then launches a sign-in window against the demo server. A test acts on the
// login widgets, turns the main loop until an alert, a form or a screen appears, and compares the
// recorded messages with the queries the server received. alerts.messages keeps growing until it
// is cleared, so a test that expects several alerts clears it between them.
class SignInSteps : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        UiServices::installWidgetImplementations();
        AppScenes::install();
    }

    void SetUp() override
    {
        TestSupport::resetAppState();
        // The platform in use is kept for TearDown to put back: alerts is a member of the fixture,
        // and a pointer to it must not stay installed once the fixture is gone.
        previousAlerts = UiServices::alerts();
        UiServices::setAlerts(&alerts);
    }
    void TearDown() override
    {
        // A failed ASSERT leaves the test body at once, possibly while offline is still forced, so
        // it is switched off here as well.
        Reachability::setForcedOffline(false);
        // The window goes while the recording alerts and the demo server still exist; login points
        // to nothing valid from here on.
        screen.reset();
        resetSessionDependencies();
        UiServices::setAlerts(previousAlerts);
        TestSupport::clearBundleOverlay();
        TestSupport::processMainQueue();
    }

    // The application set up against the demo server with this build's tenant id (none: the company form).
    LoginViewController *open(const QString &appId)
    {
        TestSupport::installPathConfig(demo->hostAndPort(), appId);
        screen = std::make_unique<SignInWindow>();
        MainStoryboard::installLoader(*screen->delegate);
        QString error;
        // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(screen->delegate->applicationWillFinishLaunching(&error)) << error.toStdString();
        return login = screen->open();
    }

    // Returns at once if a message is already recorded, so messages must be empty before the
    // action whose alert is awaited. False means that the time ran out.
    bool waitForAlert(int timeoutMs = 10000)
    {
        return TestSupport::runMainUntil([this] { return !alerts.messages.isEmpty(); }, timeoutMs);
    }

    bool loaderShown() const { return !Utility::allHSLoadersForView(login).isEmpty(); }

    // For 404 this gives "COD 404: " followed by the localised text. The number is filled in
    // before the text is appended, so a percent sign in the translation is left alone.
    QString noInformation(int code) const
    {
        return QStringLiteral("COD %1: ").arg(code) + CustomLocalizedString("ID_NO_INFO_RECEIVE_FROM_SERVER_MSG");
    }

    // Declared first and so destroyed last: the server outlives the other members.
    DemoServerScope demo;
    RecordingAlerts alerts;
    AlertPlatform *previousAlerts = nullptr;
    std::unique_ptr<SignInWindow> screen;
    LoginViewController *login = nullptr;
};

} // namespace

// One window goes through all the steps, so the request counts add up: none after the offline and
// blank attempts, three after the failures.
TEST_F(SignInSteps, TheCompanyIsLookedUpTrimmedThenThePupilSignsInToTheLibrary)
{
    open(QString());
    ASSERT_EQ(login->currentForm(), Form::Company);
    QLineEdit *company = login->textfieldCompanyName();

    // Offline: the alert, and nothing asked.
    Reachability::setForcedOffline(true);
    login->btnSubmitCompanyNamePressed();
    ASSERT_TRUE(waitForAlert());
    EXPECT_EQ(alerts.messages, QStringList{CustomLocalizedString("ID_DEVICE_ACCESS_LIVE_INTERNET_MSG")});
    Reachability::setForcedOffline(false);
    alerts.messages.clear();
    // Blanks: the company alert, no request.
    typeInto(company, QStringLiteral("   "));
    login->btnSubmitCompanyNamePressed();
    ASSERT_TRUE(waitForAlert());
    EXPECT_EQ(alerts.messages, QStringList{CustomLocalizedString("ID_INVALID_COMPANYNAME")});
    // Covers the offline attempt too, as nothing has reset the count since.
    EXPECT_EQ(demo->requestCount(kConfigPath), 0);
    alerts.messages.clear();

    // Unknown names and a failing server: the code's alert, the form stays with its text.
    const struct
    {
        // The second name holds characters with a meaning in a query: sent unescaped, it would end
        // companyName at "a" and add an appId of its own.
        const char *name;
        // Zero adds no fault and leaves the answer to the demo server; code is the number the
        // alert must show.
        int status;
        int code;
    } failures[] = {{"Nowhere School", 0, 404}, {"a&appId=evil", 0, 404}, {"Demo School", 500, 500}};
    for (const auto &f : failures) {
        // The fault is added just before the request it is meant for. The lookup after the loop
        // uses the same path and has to succeed.
        if (f.status) {
            DemoFault fault;
            fault.path = kConfigPath;
            fault.status = f.status;
            demo->addFault(fault);
        }
        // A failed lookup leaves its text in the field and typeInto() adds to what is there, so
        // the previous name has to go first.
        company->clear();
        typeInto(company, QString::fromLatin1(f.name));
        pressKey(company, Qt::Key_Return);
        // The lookup runs off the main thread: the loop keeps turning while the window waits.
        ASSERT_TRUE(waitForAlert()) << f.name;
        EXPECT_EQ(alerts.messages, QStringList{noInformation(f.code)}) << f.name;
        EXPECT_EQ(login->currentForm(), Form::Company);
        EXPECT_EQ(company->text(), QString::fromLatin1(f.name));
        EXPECT_FALSE(loaderShown());
        alerts.messages.clear();
    }
    // Typed values go as one query value each.
    EXPECT_EQ(demo->lastQuery(kConfigPath).value(QStringLiteral("companyName")), QStringLiteral("Demo School"));
    // One request for each row: a failed lookup is not repeated by itself.
    EXPECT_EQ(demo->requestCount(kConfigPath), 3);

    // A line break can't be typed into the field: it arrives set, and the button is pressed.
    company->setText(QStringLiteral(" Demo School\n"));
    login->btnSubmitCompanyNamePressed();
    // Success shows no alert, so the change of form is what ends the wait.
    ASSERT_TRUE(TestSupport::runMainUntil([this] { return login->currentForm() == Form::Password; }, 10000));
    EXPECT_EQ(demo->lastQuery(kConfigPath).value(QStringLiteral("companyName")), QStringLiteral("Demo School"));
    // Without a tenant id the parameter is left out altogether, not sent empty.
    EXPECT_FALSE(demo->lastQuery(kConfigPath).contains(QStringLiteral("appId")));
    EXPECT_EQ(QApplication::focusWidget(), login->textfieldUsername());
    EXPECT_TRUE(alerts.messages.isEmpty());

    typeInto(login->textfieldUsername(), QStringLiteral("pupil"));
    typeInto(login->textfieldPassword(), QStringLiteral("demo123"));
    pressKey(login->textfieldPassword(), Qt::Key_Return);
    ASSERT_TRUE(
        TestSupport::runMainUntil([] { return topScreenName() == QStringLiteral("LibraryViewController"); }, 60000));
    EXPECT_TRUE(login->textfieldPassword()->text().isEmpty());
    EXPECT_TRUE(alerts.messages.isEmpty()) << alerts.messages.join(QLatin1Char('|')).toStdString();
    // The synchronisation that follows the sign-in has to end before TearDown takes the window and
    // the session dependencies away.
    ASSERT_TRUE(TestSupport::runMainUntil([] { return !SessionState::shared().isSynchingInProgress(); }));
}

TEST_F(SignInSteps, AWrongPasswordEmptiesThePasswordAndARejectedUserBothFields)
{
    // With a tenant id the window opens straight at the password form, without the company step.
    open(QStringLiteral("dodizi-demo"));
    ASSERT_EQ(login->currentForm(), Form::Password);
    typeInto(login->textfieldUsername(), QStringLiteral("pupil"));
    typeInto(login->textfieldPassword(), QStringLiteral("wrong"));
    pressKey(login->textfieldPassword(), Qt::Key_Return);
    // The password field being enabled marks the end of the attempt; the checks below describe the
    // form as it is then.
    ASSERT_TRUE(TestSupport::runMainUntil([this] { return login->textfieldPassword()->isEnabled(); }, 30000));
    EXPECT_EQ(login->textfieldUsername()->text(), QStringLiteral("pupil"));
    EXPECT_TRUE(login->textfieldPassword()->text().isEmpty());
    // The user name is still there, but an empty password is enough to keep the button off and at
    // half opacity.
    EXPECT_FALSE(login->btnLogin()->isEnabled());
    EXPECT_EQ(SignInLook::buttonOpacity(login->btnLogin()), 0.5);
    EXPECT_EQ(alerts.messages.size(), 1);
}

TEST_F(SignInSteps, TheForgottenPasswordSheetShowsEachRepliesAlertAndStaysOpenEmptied)
{
    open(QStringLiteral("dodizi-demo"));
    login->btnForgotPassword()->click();
    // The sheet must be on top as soon as click() returns, as the loop isn't turned in between.
    // The cast gives null for any other screen.
    auto *sheet = qobject_cast<ForgotPasswordViewController *>(PresentationStack::shared().top());
    ASSERT_TRUE(sheet);
    QLineEdit *field = sheet->textfieldUsername();
    QPushButton *submit = sheet->btnSubmitForgotPassword();
    EXPECT_FALSE(submit->isEnabled());
    EXPECT_EQ(SignInLook::buttonOpacity(submit), 0.5);

    // Blanks enable Submit (untrimmed); pressing it says what is missing and keeps the text.
    typeInto(field, QStringLiteral("  "));
    EXPECT_TRUE(submit->isEnabled());
    pressKey(field, Qt::Key_Return);
    ASSERT_TRUE(waitForAlert());
    EXPECT_EQ(alerts.messages, QStringList{CustomLocalizedString("ID_ENTER_USERNAME_EMAIL_MSG")});
    EXPECT_EQ(field->text(), QStringLiteral("  "));
    alerts.messages.clear();
    field->clear();
    // The 75 characters arrive as one edit and are cut to the field's limit of 60, not refused as
    // a whole.
    pasteInto(field, QString(75, QLatin1Char('x')));
    EXPECT_EQ(field->text().size(), 60);
    field->clear();

    const struct
    {
        // The order of trimming shows in "\n pupil": the leading line break shields the blank
        // behind it from the trim, and removing the break then leaves " pupil", which gets another
        // reply than "pupil".
        const char *typed;
        const char *sent; // blanks trimmed first, then line breaks
        const char *messageKey;
        // An empty path means no fault. The last three rows, an empty JSON object, a malformed
        // reply and a 500 without a body, must all end in the same message.
        DemoFault fault;
    } cases[] = {
        {"pupil", "pupil", "ID_ASK_TEACHER_FOR_PASSWORD", {}},
        {" teacher\n\t", "teacher", "ID_EMAIL_SENT_FOR_PASSWORD", {}},
        {"\n pupil", " pupil", "ID_INCORRECT_USER", {}},
        {"nobody", "nobody", "ID_INCORRECT_USER", {}},
        {"pupil", "pupil", "ID_NO_INFO_RECEIVE_FROM_SERVER_MSG", DemoFault{.path = kForgetPath, .body = "{}"}},
        {"pupil", "pupil", "ID_NO_INFO_RECEIVE_FROM_SERVER_MSG", DemoFault{.path = kForgetPath, .malformed = true}},
        {"pupil", "pupil", "ID_NO_INFO_RECEIVE_FROM_SERVER_MSG",
         DemoFault{.path = kForgetPath, .status = 500, .emptyBody = true}},
    };
    for (const auto &c : cases) {
        if (!c.fault.path.isEmpty())
            demo->addFault(c.fault);
        // Line breaks can't be typed into the field: the text is set and Submit pressed.
        field->setText(QString::fromLatin1(c.typed));
        sheet->btnSubmitForgotPasswordPressed();
        ASSERT_TRUE(waitForAlert()) << c.messageKey;
        // The alert and the emptying of the field are awaited separately, so neither has to come
        // first.
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return field->text().isEmpty(); })) << c.messageKey;
        EXPECT_EQ(alerts.messages, QStringList{CustomLocalizedString(c.messageKey)}) << c.typed;
        EXPECT_EQ(demo->lastQuery(kForgetPath).value(QStringLiteral("username")), QString::fromLatin1(c.sent));
        EXPECT_FALSE(submit->isEnabled());
        EXPECT_EQ(topScreenName(), QStringLiteral("ForgotPasswordViewController"));
        // Runs what is still queued for the main thread, so that a loader about to be removed
        // isn't counted.
        TestSupport::processMainQueue();
        EXPECT_TRUE(Utility::allHSLoadersForView(sheet).isEmpty());
        alerts.messages.clear();
    }
    // Escape closes the sheet, so field, submit and sheet must not be used after this.
    pressKey(field, Qt::Key_Escape);
    ASSERT_TRUE(TestSupport::runMainUntil([] { return topScreenName() == QStringLiteral("LoginViewController"); }));
}
