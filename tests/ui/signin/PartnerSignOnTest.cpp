// The partner's single sign-on on the sign-in screen: the user check, the
// partner's page in the embedded web view, the intercepted return address and
// the sign-in that follows.
#include "DemoServer.h"
#include "SignInWindowFixture.h"
#include "app/AppScenes.h"
#include "core/app/AppSetup.h"
#include "core/app/DodiziManager.h"
#include "core/services/SSOLoginData.h"
#include "core/services/SessionDependencies.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/ui/PresentationStack.h"
#include "core/ui/UiServices.h"
#include "core/util/LocalizedStrings.h"
#include "support/TestSupport.h"
#include "ui/portal/WebUiServices.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/MainStoryboard.h"
#include "ui/shell/Storyboard.h"
#include "ui/shell/WidgetUiServices.h"
#include "ui/signin/LoginViewController.h"
#include "ui/signin/LoginWebVC.h"
#include "ui/signin/SsoSignInPanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

using SignInTesting::topScreenName;

using SignInTesting::RecordingAlerts;

// Runs the application's own delegate, storyboard and web view against a demo server in the test.
// The server's answers are steered through demo->state() and faults, and its request counts show
// what the web view really loaded. SetUp() ends with the sign-in screen on display and its sign-on
// panel ready.
class PartnerSignOn : public ::testing::Test
{
protected:
    // The partner's page is a web view, so this suite installs the web services besides the widget
    // ones.
    static void SetUpTestSuite()
    {
        UiServices::installWidgetImplementations();
        AppScenes::install();
        UiServices::installWebImplementations();
    }

    void SetUp() override
    {
        TestSupport::resetAppState();
        // Points the application at the demo server. This has to come before the delegate's launch
        // step and the loading of the tenant configuration.
        TestSupport::installPathConfig(demo->hostAndPort());
        previousAlerts = UiServices::alerts();
        UiServices::setAlerts(&alerts);
        delegate = std::make_unique<AppDelegate>();
        MainStoryboard::installLoader(*delegate);
        QString error;
        // A fatal failure here makes GoogleTest skip the test body, but TearDown() still runs and
        // so has to cope with a half-built fixture.
        ASSERT_TRUE(delegate->applicationWillFinishLaunching(&error)) << error.toStdString();
        TestSupport::loadTenantConfiguration(demo.server());
        // The start-up configuration offers the partner's sign-on.
        SettingsStore::shared().dicParseXMLElements().setValue(
            QString::fromLatin1(PathConfigKeys::kLoginWithDunmereSSOVisibility), QStringLiteral("true"));
        SessionState::shared().setMultiTenantData(std::nullopt);
        window = std::make_unique<QMainWindow>();
        window->resize(1000, 700);
        delegate->setMainWindow(window.get());
        login = qobject_cast<LoginViewController *>(delegate->mainStoryboard()->instantiateControllerWithIdentifier(
            QString::fromLatin1(MainStoryboard::kLoginScene)));
        ASSERT_TRUE(login);
        delegate->setContentViewController(login);
        window->show();
        // The panel isn't there as soon as the window is shown, so the main loop has to run until
        // it is. The tests type into its field straight away.
        ASSERT_TRUE(TestSupport::runMainUntil([this] { return login->ssoSignInPanel() != nullptr; }));
    }

    // The screens leave the stack before the window and the delegate are destroyed. Afterwards the
    // login pointer must not be used.
    void TearDown() override
    {
        PresentationStack::shared().clear();
        window.reset();
        delegate.reset();
        resetSessionDependencies();
        // The cached sign-on data sits in a shared instance and would otherwise reach the next
        // test.
        SSOLoginData::sharedInstance()->clearSSOCachedData();
        UiServices::setAlerts(previousAlerts);
        TestSupport::clearBundleOverlay();
        TestSupport::processMainQueue();
    }

    // The partner's page while it is on the presentation stack.
    static LoginWebVC *partnerPage() { return qobject_cast<LoginWebVC *>(PresentationStack::shared().top()); }

    // The cookie the demo server has noted for the authorize page. It describes the latest
    // request, so read it only after a load has finished.
    QString authorizeCookie() { return demo->state().value(QStringLiteral("dunmere/authorizeCookie")).toString(); }

    // Back to a new sign-in screen.
    void signOut()
    {
        // Signing out ends on a different sign-in screen, so the wait is for that name on top of
        // the stack.
        DodiziManager::singletonInstance()->logOutUser();
        ASSERT_TRUE(
            TestSupport::runMainUntil([] { return topScreenName() == QStringLiteral("LoginViewController"); }, 10000));
        // The old pointer belongs to the screen before the sign-out. Every later step has to use
        // the new one, and only once its panel exists.
        login = qobject_cast<LoginViewController *>(PresentationStack::shared().top());
        ASSERT_TRUE(login);
        ASSERT_TRUE(TestSupport::runMainUntil([this] { return login->ssoSignInPanel() != nullptr; }));
    }

    // Types the user name and presses the sign-on button; true once the
    // partner's page has loaded in the embedded view.
    bool openPartnerPage(const QString &userName)
    {
        // Typing adds to the field, so text left from an earlier attempt has to go first.
        login->textfieldDunmereSSO()->clear();
        SignInTesting::typeInto(login->textfieldDunmereSSO(), userName);
        SignInTesting::pressKey(login->textfieldDunmereSSO(), Qt::Key_Return);
        return TestSupport::runMainUntil(
            [this] {
                // The page is looked up afresh at each poll, as it appears only after the user
                // check has answered. The title shows that the right document has arrived and the
                // hidden loader that the load has ended; visibility alone would be true too early.
                LoginWebVC *page = partnerPage();
                return page && page->isVisible() && page->webView()->title() == QStringLiteral("Dunmere sign-in") &&
                       !page->loaderView()->isVisible();
            },
            30000);
    }

    // Only starts the script and returns at once. Callers have to wait with runMainUntil() for the
    // effect of the click. If the button isn't there yet, the script tries again every 50 ms.
    void pressContinue()
    {
        // The page may still be building its document after a reload: the
        // script waits for the button.
        partnerPage()->webView()->page()->runJavaScript(
            QStringLiteral("(function press() { var b = document.getElementById('continue');"
                           " if (b) b.click(); else setTimeout(press, 50); })()"));
    }

    // Declared first and so destroyed last: the server outlives the other members.
    DemoServerScope demo;
    RecordingAlerts alerts;
    AlertPlatform *previousAlerts = nullptr;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<QMainWindow> window;
    LoginViewController *login = nullptr;
};

TEST_F(PartnerSignOn, APupilSignsInOnThePartnersPageAndNothingOfThePartnersSessionOutlivesThePage)
{
    ASSERT_TRUE(openPartnerPage(QStringLiteral("pupil")));
    EXPECT_EQ(
        demo->lastQuery(QStringLiteral("/api/dunmeresso/security/usercheck.json")).value(QStringLiteral("username")),
        QStringLiteral("pupil"));
    // The first request for the authorize page must carry no cookie, which gives the reload below
    // something to differ from.
    EXPECT_EQ(authorizeCookie(), QString());
    // While the page is open the partner's session cookie is kept.
    int reloaded = 0;
    // The page is the context object, so the connection ends with it and the counter isn't touched
    // after the page has closed.
    QObject::connect(partnerPage()->webView(), &QWebEngineView::loadFinished, partnerPage(), [&](bool) { ++reloaded; });
    partnerPage()->webView()->reload();
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return reloaded > 0; }, 10000));
    // One request for the opening and one for the reload, so the reload really went to the server
    // and the cookie below comes from that second request.
    EXPECT_EQ(demo->requestCount(QStringLiteral("/sso/authorize")), 2);
    EXPECT_EQ(authorizeCookie(), QStringLiteral("dunmere_session=demo"));

    pressContinue();
    // The long limit covers the whole chain after the click: the intercepted return, the token
    // request and the start of the library.
    ASSERT_TRUE(
        TestSupport::runMainUntil([] { return topScreenName() == QStringLiteral("LibraryViewController"); }, 60000));
    EXPECT_FALSE(partnerPage());
    EXPECT_EQ(demo->requestCount(QStringLiteral("/sso/continue")), 1);
    EXPECT_EQ(demo->requestCount(QStringLiteral("/sso/callback")), 0) << "the return address is never loaded";
    // The code from the return address has to reach the token request under dunmereSO, with
    // nothing else beside it.
    const QVariantMap tokenRequest = demo->state().value(QStringLiteral("token/lastRequest")).toMap();
    EXPECT_EQ(tokenRequest.value(QStringLiteral("dunmereSO")).toMap(),
              (QVariantMap{{QStringLiteral("accessToken"), QStringLiteral("dunmere-code-1")}}));
    EXPECT_EQ(SSOLoginData::sharedInstance()->loginType(), SSOLoginTypeDunmere);
    // The code is handed on apart from the form, so no text field of the sign-in screen may show
    // it.
    for (QLineEdit *field : login->findChildren<QLineEdit *>())
        EXPECT_NE(field->text(), QStringLiteral("dunmere-code-1")) << field->objectName().toStdString();
    // The synchronisation started by the sign-in has to end before the test signs out.
    ASSERT_TRUE(TestSupport::runMainUntil([] { return !SessionState::shared().isSynchingInProgress(); }));

    // Signed out and back on the partner's page: a new page, no old cookie.
    ASSERT_NO_FATAL_FAILURE(signOut());
    // A marker to tell two cases apart: if the authorize page were never requested, this text
    // would remain and the check below would fail instead of passing by accident.
    demo->state().setValue(QStringLiteral("dunmere/authorizeCookie"), QStringLiteral("not asked"));
    ASSERT_TRUE(openPartnerPage(QStringLiteral("pupil")));
    EXPECT_EQ(authorizeCookie(), QString());
}

// Three ways in which the partner's sign-on doesn't sign the user in: the user check knows no such
// user, the partner returns just a user name, or the partner refuses. The replaced sign-in chain
// counts its starts, and the count has to be zero at the end.
TEST_F(PartnerSignOn, ATeacherGetsThePasswordFormARefusalOrAnUnknownUserTheMessage)
{
    int chainStarts = 0;
    // Holds a reference to a local counter. TearDown() resets the dependencies, so the lambda
    // isn't left installed after the test.
    sessionDependencies().loginWithUsername = [&](const QString &, const QString &, int, std::function<void(bool)>) {
        ++chainStarts;
    };
    const QString notPartnerUser = CustomLocalizedString("ID_USER_NOT_EXISTS_DUNMERE_SSO");

    // An unknown user never sees a page.
    SignInTesting::typeInto(login->textfieldDunmereSSO(), QStringLiteral("nobody"));
    login->btnSubmitDunmereSSO()->click();
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return !alerts.messages.isEmpty(); }, 10000));
    EXPECT_EQ(alerts.messages, QStringList{notPartnerUser});
    EXPECT_FALSE(partnerPage());

    // The partner's user name alone leads to the password form.
    alerts.messages.clear();
    ASSERT_TRUE(openPartnerPage(QStringLiteral("teacher")));
    pressContinue();
    // The filled user name is the sign that the return was handled. The page has to be gone by
    // then, with the focus on the password, the one value still to be typed.
    ASSERT_TRUE(TestSupport::runMainUntil(
        [&] { return login->textfieldUsername()->text() == QStringLiteral("teacher"); }, 30000));
    EXPECT_FALSE(partnerPage());
    EXPECT_EQ(login->currentForm(), SignInRules::Form::Password);
    EXPECT_EQ(QApplication::focusWidget(), login->textfieldPassword());
    EXPECT_TRUE(login->dunmereSSOInvalidUser());

    // The partner refuses: the page closes, nothing signs in, the cache is cleared.
    // (The single-sign-on form comes back at the screen's next appearance.)
    login->viewWillAppear();
    ASSERT_EQ(login->currentForm(), SignInRules::Form::SingleSignOn);
    // Old data is planted so that the clearing can be seen. With an empty cache the check below
    // would pass even if the refusal cleared nothing.
    SSOLoginData::sharedInstance()->cacheSSOData({{QStringLiteral("accessToken"), QStringLiteral("old")}},
                                                 SSOLoginTypeDunmere);
    demo->state().setValue(QStringLiteral("dunmere/deny"), true);
    ASSERT_TRUE(openPartnerPage(QStringLiteral("pupil")));
    pressContinue();
    // Waits for both effects, the message and the closed page, so the test doesn't depend on which
    // comes first.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return !alerts.messages.isEmpty() && !partnerPage(); }, 30000));
    // The list was last emptied before the teacher's page, so a single message also shows that the
    // teacher's return raised none.
    EXPECT_EQ(alerts.messages, QStringList{notPartnerUser});
    EXPECT_FALSE(SSOLoginData::sharedInstance()->dicSSOData());
    EXPECT_EQ(chainStarts, 0);
    EXPECT_EQ(demo->requestCount(QStringLiteral("/sso/callback")), 0);
}

// The mark is added to the user agent only once a page has loaded, so the server sees the first
// request without it and the later ones with it.
TEST_F(PartnerSignOn, ThePageMarksItsUserAgentAfterEachLoadAndEscapeClosesItKeepingTheSignInScreen)
{
    ASSERT_TRUE(openPartnerPage(QStringLiteral("pupil")));
    LoginWebVC *page = partnerPage();
    EXPECT_EQ(page->geometry(), login->rect()) << "the page covers the sign-in form";
    const QString suffix = QStringLiteral(" mackelora");
    // The first request goes without the mark; every later one carries it once.
    EXPECT_FALSE(demo->state().value(QStringLiteral("dunmere/authorizeUserAgent")).toString().endsWith(suffix));
    EXPECT_EQ(page->currentUserAgent(), QString(page->defaultUserAgent() + suffix));
    // Two reloads show that the mark doesn't pile up. Adding it a second time would still satisfy
    // endsWith(), so the whole text is compared, both as the server received it and as the page
    // reports it.
    for (int i = 0; i < 2; ++i) {
        int reloaded = 0;
        QObject::connect(page->webView(), &QWebEngineView::loadFinished, page, [&](bool) { ++reloaded; });
        page->webView()->reload();
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return reloaded > 0; }, 10000));
        EXPECT_EQ(demo->state().value(QStringLiteral("dunmere/authorizeUserAgent")).toString(),
                  QString(page->defaultUserAgent() + suffix));
        EXPECT_EQ(page->currentUserAgent(), QString(page->defaultUserAgent() + suffix));
    }
    EXPECT_FALSE(page->loaderView()->isVisible()) << "the loader hides when a load ends";

    // A web view hands keyboard input to its focus proxy when it has one. A key sent to the view
    // itself might not take the way a real key press does.
    SignInTesting::pressKey(page->webView()->focusProxy() ? page->webView()->focusProxy() : page->webView(),
                            Qt::Key_Escape);
    ASSERT_TRUE(TestSupport::runMainUntil([] { return !partnerPage(); }));
    EXPECT_EQ(topScreenName(), QStringLiteral("LoginViewController"));
    EXPECT_TRUE(login->textfieldDunmereSSO()->text().isEmpty()) << "the segue to the page emptied it";
    EXPECT_EQ(demo->requestCount(QStringLiteral("/sso/callback")), 0);
}

TEST_F(PartnerSignOn, ACodeGivenAsTextOpensThePageOnceAndForeignOrRefusedReturnsSignNothingIn)
{
    int chainStarts = 0;
    sessionDependencies().loginWithUsername = [&](const QString &, const QString &, int, std::function<void(bool)>) {
        ++chainStarts;
    };
    const QString base = demo->baseUrl();
    // Replaces the answer to the user check with one whose Code is the text "1" and not a number.
    // arg() fills in both places marked %1, so both addresses point to the demo server.
    DemoFault textCode;
    textCode.path = QStringLiteral("/api/dunmeresso/security/usercheck.json");
    textCode.body = QStringLiteral(R"({"Code":"1","redirectUrl":"%1/sso/authorize","redirectUri":"%1/sso/callback"})")
                        .arg(base)
                        .toUtf8();
    demo->addFault(textCode);
    ASSERT_TRUE(openPartnerPage(QStringLiteral("pupil")));
    EXPECT_EQ(demo->requestCount(QStringLiteral("/sso/authorize")), 1);
    int pages = 0;
    // partnerPage() sees only the top of the stack. Counting through all screens would also find a
    // second page lying underneath.
    for (QObject *screen : PresentationStack::shared().screens())
        pages += qobject_cast<LoginWebVC *>(screen) ? 1 : 0;
    EXPECT_EQ(pages, 1);

    // A return to another path is just a page: it loads and nothing signs in.
    demo->state().setValue(QStringLiteral("dunmere/continueTo"), QStringLiteral("/sso/callback-evil?code=X"));
    pressContinue();
    // The view reaching this address proves that the load was let through, unlike the real return
    // address, which is stopped before it loads.
    ASSERT_TRUE(TestSupport::runMainUntil(
        [&] { return partnerPage() && partnerPage()->webView()->url().path() == QStringLiteral("/sso/callback-evil"); },
        10000));
    EXPECT_EQ(chainStarts, 0);
    // Nothing closes an ordinary page by itself, so the test cancels it before the next attempt.
    partnerPage()->onCancelButtonTap();
    ASSERT_TRUE(TestSupport::runMainUntil([] { return !partnerPage(); }));

    // The partner's refusal with an error: the message, the page closed, no sign-in.
    demo->state().setValue(QStringLiteral("dunmere/continueTo"),
                           QStringLiteral("/sso/callback?error=access_denied&error_code=7"));
    ASSERT_TRUE(openPartnerPage(QStringLiteral("pupil")));
    pressContinue();
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return !alerts.messages.isEmpty() && !partnerPage(); }, 30000));
    EXPECT_EQ(alerts.messages, QStringList{CustomLocalizedString("ID_USER_NOT_EXISTS_DUNMERE_SSO")});
    EXPECT_EQ(chainStarts, 0);
    // The refusal too is read from the address without loading it, and no token is asked for.
    EXPECT_EQ(demo->requestCount(QStringLiteral("/sso/callback")), 0);
    EXPECT_EQ(demo->requestCount(QStringLiteral("/services/authenticate/getToken.json")), 0);
}

// The partner's page over the sign-in form in the application window;
// tools/screenshot-signon.sh runs this under Xvfb and keeps the picture.
TEST_F(PartnerSignOn, ScreenshotOfThePartnersPageOverTheSignInForm)
{
    // An ordinary test run doesn't set the variable and skips this test.
    const QString path = qEnvironmentVariable("DODIZI_SCREENSHOT");
    if (path.isEmpty())
        GTEST_SKIP() << "DODIZI_SCREENSHOT names no file for the picture";
    window->setWindowTitle(QStringLiteral("Dodizi"));
    // The sign-in form under the page, for comparison ("<name>-form.png").
    login->textfieldDunmereSSO()->setText(QStringLiteral("pupil"));
    // The condition is never true, so this simply runs the main loop for the full 500 ms and lets
    // the form be drawn.
    TestSupport::runMainUntil([] { return false; }, 500);
    QString formPath = path;
    // For "signon.png" the form goes to "signon-form.png". The given path has to contain ".png",
    // or both pictures would have the same name.
    formPath.replace(QStringLiteral(".png"), QStringLiteral("-form.png"));
    ASSERT_TRUE(window->screen()->grabWindow(window->winId()).save(formPath));
    ASSERT_TRUE(openPartnerPage(QStringLiteral("pupil")));
    // The web view draws through the GPU path: the screen's picture of the
    // window shows it, a widget grab would not.
    window->raise();
    window->activateWindow();
    TestSupport::runMainUntil([] { return false; }, 1500); // the page's first frames reach the screen
    const QPixmap shot = window->screen()->grabWindow(window->winId());
    ASSERT_FALSE(shot.isNull());
    ASSERT_TRUE(shot.save(path));
}

} // namespace
