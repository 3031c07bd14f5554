// The sign-in window's forms as a user meets them: which form is up, the
// input rules, the keys, the sign-in hand-off and what a failure gives back.
#include "SignInWindowFixture.h"
#include "app/AppScenes.h"
#include "core/services/SSOLoginData.h"
#include "core/services/SessionDependencies.h"
#include "core/ui/UtilityLoaders.h"
#include "core/util/LocalizedStrings.h"
#include "platform/Reachability.h"
#include "support/RecordingBrowser.h"
#include "ui/shell/WidgetUiServices.h"
#include "ui/signin/ForgotPasswordViewController.h"
#include "ui/signin/SignInLook.h"
#include "ui/signin/SignInRules.h"
#include "ui/signin/SsoSignInPanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

using namespace SignInTesting;
using SignInRules::Form;

namespace {

// One recorded hand-off to the sign-in chain. The completion callback isn't stored, so a test that
// needs an outcome has to report it to the form itself.
struct LoginCall
{
    QString userName, password;
    int mode = 0;
};

// Opens real sign-in windows over a recorded sign-in chain. No sign-in ever finishes here: after a
// hand-off the form stays in its signing-in state until the test calls
// updateUIOnLoginFailureWithCode(). A test calls open() itself, so it can change the start-up
// configuration beforehand.
class LoginForm : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite. The widget services and scenes have to be in
    // place before open() builds a window.
    static void SetUpTestSuite()
    {
        UiServices::installWidgetImplementations();
        AppScenes::install();
    }

    void SetUp() override
    {
        TestSupport::resetAppState();
        // The recorder is a member and dies with the fixture, so the former alert service is kept
        // here and put back in TearDown().
        previousAlerts = UiServices::alerts();
        UiServices::setAlerts(&alerts);
        // Captures the fixture, so TearDown() has to reset the dependencies before the fixture
        // goes away.
        sessionDependencies().loginWithUsername = [this](const QString &user, const QString &password, int mode,
                                                         std::function<void(bool)>) {
            logins.push_back({user, password, mode});
        };
        // The default set-up leads to the password form with the powered-by line shown. Tests that
        // need something else configure again before open().
        configureStartUp(QStringLiteral("dodizi-demo"), QStringLiteral("FALSE"), QStringLiteral("true"));
    }
    // The window goes while the recorders are still installed, so nothing it does on closing
    // reaches the real alert service. The queue is drained last, so work posted by one test
    // doesn't run in the next.
    void TearDown() override
    {
        Reachability::setForcedOffline(false);
        screen.reset();
        resetSessionDependencies();
        SSOLoginData::sharedInstance()->clearSSOCachedData();
        UiServices::setAlerts(previousAlerts);
        TestSupport::processMainQueue();
    }

    // Each call replaces the window, so pointers to fields taken from an earlier open() are dead
    // afterwards. The login member always follows the newest window.
    LoginViewController *open()
    {
        screen = std::make_unique<SignInWindow>();
        return login = screen->open();
    }

    // Runs the queued main-thread work first, so that alerts posted there are counted. The list is
    // emptied on return, which lets each round of a loop compare only its own messages.
    QStringList takeAlerts()
    {
        TestSupport::processMainQueue();
        QStringList taken = alerts.messages;
        alerts.messages.clear();
        return taken;
    }

    // Processes the main queue before looking, so despite being const it can run pending work that
    // changes the form.
    bool loaderShown() const
    {
        TestSupport::processMainQueue();
        return !Utility::allHSLoadersForView(login).isEmpty();
    }

    RecordingAlerts alerts;
    AlertPlatform *previousAlerts = nullptr;
    std::unique_ptr<SignInWindow> screen;
    LoginViewController *login = nullptr;
    std::vector<LoginCall> logins;
};

} // namespace

// Checks the form rule alone, without a window. A missing app id wins over the sign-on switch, and
// the texts "null" and "(null)" count as missing too. The switch is on only for the word "true" in
// any letter case: "YES", "1" and "TRUE " with its trailing blank all leave it off.
TEST(SignInRules, FormChoice)
{
    // The last three rows differ only in their flags. A refusal gives the password form although
    // the switch is on. An update does so only together with a known user: updating true and
    // knownUser true gives Password, updating true and knownUser false gives SingleSignOn.
    const struct
    {
        const char *appId, *singleSignOn;
        bool refused, updating, knownUser;
        Form form;
    } cases[] = {
        {"", "true", false, false, false, Form::Company},
        {"null", "TRUE", false, false, false, Form::Company},
        {"(null)", "true", false, false, false, Form::Company},
        {"dodizi-demo", "true", false, false, false, Form::SingleSignOn},
        {"dodizi-demo", "True", false, false, false, Form::SingleSignOn},
        {"dodizi-demo", "YES", false, false, false, Form::Password},
        {"dodizi-demo", "1", false, false, false, Form::Password},
        {"dodizi-demo", "TRUE ", false, false, false, Form::Password},
        {"dodizi-demo", "", false, false, false, Form::Password},
        {"dodizi-demo", "TRUE", true, false, false, Form::Password},
        {"dodizi-demo", "TRUE", false, true, true, Form::Password},
        {"dodizi-demo", "TRUE", false, true, false, Form::SingleSignOn},
    };
    for (const auto &c : cases) {
        SignInRules::FormChoice choice;
        choice.embeddedAppId = QString::fromLatin1(c.appId);
        choice.singleSignOnSwitch = QString::fromLatin1(c.singleSignOn);
        choice.singleSignOnRefused = c.refused;
        choice.appUpdating = c.updating;
        choice.knownUser = c.knownUser;
        EXPECT_EQ(SignInRules::chooseForm(choice), c.form)
            << c.appId << " / " << c.singleSignOn << " " << c.refused << c.updating << c.knownUser;
    }
}

// The limit counts UTF-16 units, as QString::size() does, not visible characters. A character
// outside the BMP takes two units, and cutting between them would leave half a surrogate pair in
// the text.
TEST(SignInRules, CutsWithoutSplittingACharacterAndTrimsInTheRightOrder)
{
    const QString sixty(60, QLatin1Char('a'));
    EXPECT_EQ(SignInRules::cutToUnits(sixty + QStringLiteral("b"), 60), sixty);
    EXPECT_EQ(SignInRules::cutToUnits(QString(100, QLatin1Char('x')), 60).size(), 60);
    EXPECT_EQ(SignInRules::cutToUnits(sixty, 60), sixty);
    // A character outside the BMP across the limit goes whole.
    const QString smiley = QString::fromUtf8("\xF0\x9F\x98\x80");
    // 59 letters and the two units of the smiley make 61. A plain cut at 60 would keep the first
    // half of the pair, so the result falls back to 59.
    const QString fiftyNine(59, QLatin1Char('a'));
    EXPECT_EQ(SignInRules::cutToUnits(fiftyNine + smiley, 60), fiftyNine);
    // Here 58 + 2 is exactly 60, so the smiley fits whole and only the "z" is dropped.
    EXPECT_EQ(SignInRules::cutToUnits(QString(58, QLatin1Char('a')) + smiley + QStringLiteral("z"), 60),
              QString(58, QLatin1Char('a')) + smiley);
    // Blanks first, then line breaks: a break before a blank keeps the blank.
    EXPECT_EQ(SignInRules::trimmedBlanksThenLineBreaks(QStringLiteral("\n pupil\t ")), QStringLiteral(" pupil"));
    // The blank pass takes the leading space and tab but stops at the final line break, which the
    // second pass then removes. In the case above, the leading break shields the space behind it
    // from the blank pass.
    EXPECT_EQ(SignInRules::trimmedBlanksThenLineBreaks(QStringLiteral(" \tpupil\n")), QStringLiteral("pupil"));
    // The blank pass alone leaves line breaks in place.
    EXPECT_EQ(SignInRules::trimmedOfBlanks(QStringLiteral(" pupil\n")), QStringLiteral("pupil\n"));
}

// Takes the form rule through the real window: the configuration texts decide the form, the form
// decides which field gets the focus, and the powered-by switch is independent of both.
TEST_F(LoginForm, TheConfigurationPicksTheFormAndItsFocusAndThePoweredByLine)
{
    // The two switches are read by different rules. "YES" leaves single sign-on off but shows the
    // powered-by line, and so do "1" and "+0012", while "NO" and "-0" hide it.
    const struct
    {
        const char *appId, *singleSignOn, *poweredBy;
        Form form;
        const char *focused;
        bool poweredByShown;
    } cases[] = {
        {"", "true", "YES", Form::Company, "textfieldCompanyName", true},
        {"dodizi-demo", "true", "1", Form::SingleSignOn, "textfieldDunmereSSO", true},
        {"dodizi-demo", "YES", "", Form::Password, "textfieldUsername", false},
        {"dodizi-demo", "TRUE ", "+0012", Form::Password, "textfieldUsername", true},
        {"dodizi-demo", "false", "NO", Form::Password, "textfieldUsername", false},
        {"dodizi-demo", "false", "-0", Form::Password, "textfieldUsername", false},
    };
    for (const auto &c : cases) {
        configureStartUp(QString::fromLatin1(c.appId), QString::fromLatin1(c.singleSignOn),
                         QString::fromLatin1(c.poweredBy));
        open();
        EXPECT_EQ(login->currentForm(), c.form) << c.appId << c.singleSignOn;
        QWidget *focus = QApplication::focusWidget();
        // With no focus at all the comparison gets an empty name and fails with a readable message
        // instead of dereferencing null.
        EXPECT_EQ(focus ? focus->objectName() : QString(), QString::fromLatin1(c.focused)) << c.appId;
        // isVisibleTo() asks whether the line is hidden within the form, whatever the state of the
        // window around it.
        EXPECT_EQ(login->btnDodiziPoweredBy()->isVisibleTo(login), c.poweredByShown) << c.poweredBy;
        EXPECT_EQ(login->findChild<QWidget *>(QStringLiteral("separatorPoweredBy"))->isVisibleTo(login),
                  c.poweredByShown);
    }
    // An update in progress with a known user: the password form, also for a held sign-on code.
    configureStartUp(QStringLiteral("dodizi-demo"), QStringLiteral("TRUE"), QStringLiteral("true"));
    // The update flag stays on for both openings below. Only the cached code differs, so it is the
    // code that makes the user count as known; once it is cleared, the single-sign-on form
    // returns.
    SessionState::shared().setIsAppUpdatingProcess(true);
    SSOLoginData::sharedInstance()->cacheSSOData({{QStringLiteral("accessToken"), QStringLiteral("c")}},
                                                 SSOLoginTypeDunmere);
    EXPECT_EQ(open()->currentForm(), Form::Password);
    SSOLoginData::sharedInstance()->clearSSOCachedData();
    EXPECT_EQ(open()->currentForm(), Form::SingleSignOn);
    SessionState::shared().setIsAppUpdatingProcess(false);
}

// The user name holds 60 units and the password 30, and the cut applies to typed and pasted text
// alike.
TEST_F(LoginForm, FieldsAreCutAtTheirLimitsAsTheUserTypes)
{
    open();
    QLineEdit *user = login->textfieldUsername();
    QLineEdit *password = login->textfieldPassword();
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    user->setFocus();
    typeInto(user, QString(61, QLatin1Char('u')));
    EXPECT_EQ(user->text(), QString(60, QLatin1Char('u')));
    user->clear();
    pasteInto(user, QString(100, QLatin1Char('p')));
    EXPECT_EQ(user->text().size(), 60);
    // A character outside the BMP at the limit goes whole.
    user->clear();
    // 59 letters plus the pair make 61 units. The pair straddles the limit, so 59 letters remain.
    pasteInto(user, QString(59, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80"));
    EXPECT_EQ(user->text(), QString(59, QLatin1Char('a')));
    // Typing into the middle of a full field drops its last character.
    user->setText(QString(60, QLatin1Char('a')));
    // With the cursor at the front, the "b" makes 61 units and the cut takes the last "a", leaving
    // "b" and 59 letters. The new character is kept, where a maximum length on the field would
    // have refused it.
    user->setCursorPosition(0);
    typeInto(user, QStringLiteral("b"));
    EXPECT_EQ(user->text(), QString(QStringLiteral("b") + QString(59, QLatin1Char('a'))));
    typeInto(password, QString(31, QLatin1Char('s')));
    EXPECT_EQ(password->text(), QString(30, QLatin1Char('s')));
    // The company and single-sign-on names have no limit.
    typeInto(login->textfieldCompanyName(), QString(70, QLatin1Char('c')));
    EXPECT_EQ(login->textfieldCompanyName()->text().size(), 70);
}

// The three forms live in one controller, so switchToForm() is enough to reach each button.
// Enabled state and opacity go together: 0.5 when disabled, 1.0 when usable.
TEST_F(LoginForm, EachFormsButtonFollowsItsFieldsTrimmedText)
{
    open();
    QPushButton *signIn = login->btnLogin();
    EXPECT_FALSE(signIn->isEnabled());
    EXPECT_EQ(SignInLook::buttonOpacity(signIn), 0.5);
    typeInto(login->textfieldUsername(), QStringLiteral("   "));
    typeInto(login->textfieldPassword(), QStringLiteral("demo123"));
    EXPECT_FALSE(signIn->isEnabled()) << "a user name of blanks";
    // One visible character is enough, because the blanks already in the field are trimmed before
    // the check.
    typeInto(login->textfieldUsername(), QStringLiteral("p"));
    EXPECT_TRUE(signIn->isEnabled());
    EXPECT_EQ(SignInLook::buttonOpacity(signIn), 1.0);

    login->switchToForm(Form::Company);
    typeInto(login->textfieldCompanyName(), QStringLiteral("  "));
    EXPECT_FALSE(login->btnSubmitCompanyName()->isEnabled());
    typeInto(login->textfieldCompanyName(), QStringLiteral("D"));
    EXPECT_TRUE(login->btnSubmitCompanyName()->isEnabled());

    login->switchToForm(Form::SingleSignOn);
    typeInto(login->textfieldDunmereSSO(), QStringLiteral(" "));
    EXPECT_FALSE(login->btnSubmitDunmereSSO()->isEnabled());
    typeInto(login->textfieldDunmereSSO(), QStringLiteral("p"));
    EXPECT_TRUE(login->btnSubmitDunmereSSO()->isEnabled());
    // At the next appearance the untrimmed length decides.
    login->textfieldDunmereSSO()->setText(QStringLiteral("  "));
    // Two blanks have length 2 and so enable the button here, although a typed blank left it
    // disabled above. The two checks differ on purpose in this test, so don't merge them without
    // changing it.
    login->viewWillAppear();
    EXPECT_TRUE(login->btnSubmitDunmereSSO()->isEnabled());
}

TEST_F(LoginForm, TabGoesThroughFieldsButtonLinksAndEnterSignsInOnlyWhenUsable)
{
    open();
    QLineEdit *user = login->textfieldUsername();
    // The Tab order below starts from this field, so the test stops if the focus is elsewhere.
    ASSERT_EQ(QApplication::focusWidget(), user);
    // Enter with the button disabled does nothing.
    typeInto(user, QStringLiteral("pupil"));
    pressKey(user, Qt::Key_Return);
    EXPECT_TRUE(logins.empty());

    typeInto(login->textfieldPassword(), QStringLiteral(" demo123"));
    QStringList order;
    // Each round notes the focused widget before pressing Tab, so the first name is the starting
    // field. Where the fifth Tab leads isn't checked.
    for (int i = 0; i < 5; ++i) {
        order << QApplication::focusWidget()->objectName();
        pressKey(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(order, (QStringList{QStringLiteral("textfieldUsername"), QStringLiteral("textfieldPassword"),
                                  QStringLiteral("btnLogin"), QStringLiteral("btnForgotPassword"),
                                  QStringLiteral("btnDodiziPoweredBy")}));

    // Blanks around the values reach the sign-in chain as typed.
    user->end(false);
    typeInto(user, QStringLiteral(" "));
    pressKey(login->textfieldPassword(), Qt::Key_Return);
    // Fatal, because the lines below index the first entry.
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].userName, QStringLiteral("pupil "));
    EXPECT_EQ(logins[0].password, QStringLiteral(" demo123"));
    EXPECT_EQ(logins[0].mode, 1);
    // The recorder never calls back, so the fields stay locked and the loader stays up as they do
    // during a running sign-in.
    EXPECT_FALSE(user->isEnabled());
    EXPECT_FALSE(login->textfieldPassword()->isEnabled());
    EXPECT_TRUE(loaderShown());
    // A second press while signing in starts nothing.
    login->btnLoginPressed();
    EXPECT_EQ(logins.size(), 1u);
}

// Calls the press handler directly, which gets past the disabled button and reaches the handler's
// own checks. A value of blanks counts as missing, and each refusal leaves the fields enabled.
TEST_F(LoginForm, PressingWithMissingValuesOrOfflineSaysWhy)
{
    open();
    const struct
    {
        const char *user, *password;
        bool offline;
        const char *messageKey;
    } cases[] = {
        {"", "", false, "ID_ENTER_USERNAME_MSG"},
        {"  ", "demo123", false, "ID_ENTER_USERNAME_MSG"},
        {"pupil", " ", false, "ID_ENTER_PASSWORD_MSG"},
        {"pupil", "demo123", true, "ID_DEVICE_ACCESS_LIVE_INTERNET_MSG"},
    };
    for (const auto &c : cases) {
        login->textfieldUsername()->setText(QString::fromLatin1(c.user));
        login->textfieldPassword()->setText(QString::fromLatin1(c.password));
        // Set in every round, so only the last row is offline. Its values are complete, so the
        // connection is the only thing left to complain about.
        Reachability::setForcedOffline(c.offline);
        login->btnLoginPressed();
        // Comparing the whole list also proves that one press gives exactly one message.
        EXPECT_EQ(takeAlerts(), QStringList{CustomLocalizedString(c.messageKey)}) << c.messageKey;
        EXPECT_TRUE(login->textfieldUsername()->isEnabled());
    }
    EXPECT_TRUE(logins.empty());
    EXPECT_FALSE(loaderShown());
}

TEST_F(LoginForm, AFailureGivesTheFormBackByCode)
{
    open();
    // The code decides what the user must type again. Code 111 is the one row that keeps the
    // password, and with both values still there the button stays usable. The user name "pupil"
    // survives 3001, 500 and 111, but not 3003.
    const struct
    {
        int code;
        const char *userName; // left in the field
        const char *password;
        bool buttonUsable;
    } cases[] = {
        {3001, "pupil", "", false},
        {3003, "", "", false},
        {500, "pupil", "", false},
        {111, "pupil", "demo123", true},
    };
    for (const auto &c : cases) {
        // The row before may have left text behind, and typing adds to what is there.
        login->textfieldUsername()->clear();
        login->textfieldPassword()->clear();
        typeInto(login->textfieldUsername(), QStringLiteral("pupil"));
        typeInto(login->textfieldPassword(), QStringLiteral("demo123"));
        login->btnLogin()->click();
        // Proves that the press really started a sign-in. Without this the checks for enabled
        // fields and a hidden loader could pass on a form that was never locked.
        ASSERT_TRUE(loaderShown()) << c.code;

        // Plays the part of the failing chain, since the recorder reports nothing back.
        login->updateUIOnLoginFailureWithCode(c.code);
        EXPECT_TRUE(login->textfieldUsername()->isEnabled()) << c.code;
        EXPECT_TRUE(login->textfieldPassword()->isEnabled()) << c.code;
        EXPECT_EQ(login->textfieldUsername()->text(), QString::fromLatin1(c.userName)) << c.code;
        EXPECT_EQ(login->textfieldPassword()->text(), QString::fromLatin1(c.password)) << c.code;
        EXPECT_EQ(login->btnLogin()->isEnabled(), c.buttonUsable) << c.code;
        EXPECT_EQ(SignInLook::buttonOpacity(login->btnLogin()) == 1.0, c.buttonUsable) << c.code;
        EXPECT_FALSE(loaderShown()) << c.code;
    }
    // Typing again makes the button usable.
    typeInto(login->textfieldPassword(), QStringLiteral("x"));
    EXPECT_TRUE(login->btnLogin()->isEnabled());
}

// The automatic sign-in only displays the values it was given. A press meanwhile must neither hand
// them over a second time nor raise a message.
TEST_F(LoginForm, TheAutomaticSignInHoldsTheFieldsMaskedAndAPressDoesNothing)
{
    open();
    login->showSignInInDisabledFields(QStringLiteral("pupil"), QStringLiteral("demo123"));
    EXPECT_EQ(login->textfieldPassword()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(login->textfieldPassword()->isEnabled());
    login->btnLoginPressed();
    EXPECT_TRUE(logins.empty());
    EXPECT_TRUE(takeAlerts().isEmpty());
}

TEST_F(LoginForm, EverySegueEmptiesTheSignInFieldsButTheCompanyName)
{
    open();
    typeInto(login->textfieldUsername(), QStringLiteral("pupil"));
    typeInto(login->textfieldPassword(), QStringLiteral("demo123"));
    // Set directly, as these two fields belong to forms that aren't up. All four fields hold text
    // before the segue, so an empty one afterwards was emptied by it.
    login->textfieldDunmereSSO()->setText(QStringLiteral("pupil"));
    login->textfieldCompanyName()->setText(QStringLiteral("Demo School"));
    ASSERT_TRUE(login->btnLogin()->isEnabled());

    // The forgotten-password link.
    login->btnForgotPassword()->click();
    ASSERT_EQ(topScreenName(), QStringLiteral("ForgotPasswordViewController"));
    for (QLineEdit *field : {login->textfieldUsername(), login->textfieldPassword(), login->textfieldDunmereSSO()})
        EXPECT_TRUE(field->text().isEmpty()) << field->objectName().toStdString();
    EXPECT_EQ(login->textfieldCompanyName()->text(), QStringLiteral("Demo School"));
    EXPECT_FALSE(login->btnLogin()->isEnabled());
    EXPECT_EQ(SignInLook::buttonOpacity(login->btnLogin()), 0.5);

    // The company form's button follows the emptied user name.
    auto *sheet = qobject_cast<ForgotPasswordViewController *>(PresentationStack::shared().top());
    ASSERT_TRUE(sheet);
    // Takes the sheet off again, so that the sign-in screen is on top for the second segue.
    sheet->btnCancelForgotPasswordPressed();
    login->switchToForm(Form::Company);
    typeInto(login->textfieldCompanyName(), QStringLiteral("x"));
    ASSERT_TRUE(login->btnSubmitCompanyName()->isEnabled());
    ASSERT_TRUE(
        login->performSegueWithIdentifier(QString::fromLatin1(LoginViewController::kLoginViewToExternalLoginSegue)));
    // The company name still holds text, so this button would be usable by its own rule. The segue
    // disables it because the user name was emptied.
    EXPECT_FALSE(login->btnSubmitCompanyName()->isEnabled());
    EXPECT_EQ(topScreenName(), QStringLiteral("LoginViewController")) << "the segue itself presents nothing";
}

TEST_F(LoginForm, PoweredByOpensTheTenantsSchemeAndThePublicSiteOnly)
{
    // Takes the place of the real browser and must be installed before the first click, or the
    // test would open a page on the desktop.
    RecordingBrowser browser;
    browser.install();
    open();
    login->btnDodiziPoweredBy()->click();
    // Before a tenant configuration sets the scheme: http.
    EXPECT_EQ(browser.opened, QList<QUrl>{QUrl(QStringLiteral("http://www.dodizi.com/"))});
    // A host that would make another kind of address opens nothing.
    SettingsStore::shared().dicParseXMLElements().setValue(QString::fromLatin1(PathConfigKeys::kPublicSiteHost),
                                                           QString());
    login->btnDodiziPoweredBy()->click();
    // The count includes the first click, so one entry means that the second click opened nothing.
    EXPECT_EQ(browser.opened.size(), 1);
}
