// The portal web screen against the demo tenant: it signs its user in by a form
// POST, lands on the feature's page, signs in again once when the portal asks,
// closes on about:blank and clears only its own profile when it goes.
#include "DemoServer.h"
#include "DemoUsers.h"
#include "app/AppScenes.h"
#include "core/services/SavedCredentials.h"
#include "core/services/SessionDependencies.h"
#include "core/services/WebServices.h"
#include "core/state/Language.h"
#include "core/state/SettingsStore.h"
#include "core/ui/PresentationStack.h"
#include "core/ui/UtilityScreens.h"
#include "core/util/LocalizedStrings.h"
#include "support/TestSupport.h"
#include "support/ui/PageAnswers.h"
#include "ui/common/FileChooser.h"
#include "ui/header/HeaderScenes.h"
#include "ui/portal/InlineWebVC.h"
#include "ui/portal/OnlineFeaturesWebVC.h"
#include "ui/portal/PortalWebPage.h"
#include "ui/portal/WebUiServices.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/MainStoryboard.h"
#include "ui/shell/Storyboard.h"
#include "ui/shell/WidgetUiServices.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QNetworkCookie>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <memory>

namespace {

// Qt lists a parented dialog among the top-level widgets too, so the search needs no handle on
// whoever opened it. Returns null while no dialog is up, which the polling timer below takes as
// "not yet".
QFileDialog *openFileDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QFileDialog *>(widget);
        // A dialog that has been answered can stay in the list, hidden, until it is deleted;
        // without the visibility check it would be answered a second time.
        if (dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// The bottom screen of every test. Portal and help screens open above it, so finding it on top of
// the PresentationStack again is how a test knows that they have closed.
class HostScreen : public ViewController
{
    Q_OBJECT
public:
    HostScreen() { setObjectName(QStringLiteral("host")); }

protected:
    // Presents itself as soon as it is loaded, so the stack has the host in it before a test opens
    // anything.
    void viewDidLoad() override { Utility::presentViewController(this); }
};

class PortalScreen : public ::testing::Test
{
protected:
    // Runs once per suite name, not per test. PortalScreenshot below is an alias of this class, so
    // a run of both suites does these installs twice.
    static void SetUpTestSuite()
    {
        UiServices::installWidgetImplementations();
        AppScenes::install();
        UiServices::installWebImplementations();
    }

    // The order matters: state is emptied first, then the paths are pointed at the demo server,
    // and only then is the application launched and filled with a user. A failed assertion here
    // skips the test body but not TearDown, which therefore has to cope with a null window.
    void SetUp() override
    {
        TestSupport::resetAppState();
        TestSupport::installPathConfig(demo->hostAndPort());
        delegate = std::make_unique<AppDelegate>();
        MainStoryboard::installLoader(*delegate);
        QString error;
        ASSERT_TRUE(delegate->applicationWillFinishLaunching(&error)) << error.toStdString();
        TestSupport::loadTenantConfiguration(demo.server());
        SharedDictionary &settings = SettingsStore::shared().dicAppSettings();
        // The user name, type and password together are what the sign-in works from. Tests that
        // need another user or password overwrite these after SetUp and before open().
        settings.setValue(CustomLocalizedString("ID_USERDETAIL_USER_NAME"), QStringLiteral("pupil"));
        settings.setValue(CustomLocalizedString("ID_USERDETAIL_TYPE"), CustomLocalizedString("ID_USER_LEARNER_TYPE"));
        SavedCredentials::setPassword(QStringLiteral("demo123"));
        window = std::make_unique<QMainWindow>();
        window->resize(1000, 700);
        delegate->setMainWindow(window.get());
        // A plain pointer which the fixture hands over and never deletes; the tests only compare
        // it with the top of the stack or use it as the context of their connections.
        host = new HostScreen;
        delegate->setContentViewController(host);
        window->show();
    }

    void TearDown() override
    {
        // Screens go first, while the window and the delegate they were shown with still exist.
        PresentationStack::shared().clear();
        window.reset();
        delegate.reset();
        // Drops handlers that a test installed. One of them captures a local variable of its test
        // by reference, and that variable is gone once the body has returned.
        resetSessionDependencies();
        // Runs what the closing screens left in the queue, so that it does not run inside the next
        // test.
        TestSupport::processMainQueue();
    }

    // Makes the screen through its scene name, as the application's header does, and gives null if
    // the scene is of another class; callers assert on that. In these tests type 1 lands on
    // /rivette/index.html, 4 on /admin/home.htm and 5 on /accountdetail.htm.
    OnlineFeaturesViewController *open(int featureType)
    {
        auto *screen = qobject_cast<OnlineFeaturesViewController *>(
            HeaderScenes::make(QString::fromLatin1(HeaderScenes::kOnlineFeatures)));
        if (!screen)
            return nullptr;
        // The type is given before the screen is presented, so it is already there when the screen
        // starts to load.
        screen->setFeatureType(featureType);
        HeaderScenes::presentOnTop(screen);
        return screen;
    }

    // Waits up to 30 seconds for two things at once: the right path and a hidden activity
    // indicator, since the address can change before the load has finished. Only the path counts,
    // so a query or a fragment such as #/assignments makes no difference. It is true at once if
    // the page is already there, so a test that reloads the same page must first wait for
    // something else.
    static bool landedOn(OnlineFeaturesViewController *screen, const char *path)
    {
        return TestSupport::runMainUntil(
            [&] {
                return screen->webViewContent()->url().path() == QLatin1String(path) &&
                       !screen->activityIndicator()->isVisible();
            },
            30000);
    }

    // Read from the server's state on each call, so it can be polled while a sign-in is still
    // under way.
    int signIns() { return demo->state().value(QStringLiteral("portalSignIns")).toInt(); }
    QVariantMap lastForm() { return demo->state().value(QStringLiteral("portalLastForm")).toMap(); }

    // Declared first, so it is built before and destroyed after the delegate and the window that
    // talk to it. The tests compare sign-in counts with fixed numbers and so rely on starting from
    // zero.
    DemoServerScope demo;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<QMainWindow> window;
    HostScreen *host = nullptr;
};

TEST_F(PortalScreen, HomeworkLandsSignedInWithThePasswordIntact)
{
    OnlineFeaturesViewController *screen = open(1);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(landedOn(screen, "/rivette/index.html"));
    EXPECT_EQ(signIns(), 1);
    EXPECT_EQ(lastForm().value(QStringLiteral("j_password")).toString(), QStringLiteral("demo123"));
    // The form value is compared after decoding. For a tenant id of abc it would be
    // isNative=true|tenant=abc#/assignments, with the bar, the equals signs and the hash all
    // arriving as part of one field.
    EXPECT_EQ(lastForm().value(QStringLiteral("landingPageParam")).toString(),
              QString(QStringLiteral("isNative=true|tenant=") + WebServices::singletonInstance()->strTenantID().get() +
                      QStringLiteral("#/assignments")));
    EXPECT_EQ(screen->labelHeader()->text(), CustomLocalizedString("ID_LABEL_HOMEWORK_TEXT").toUpper());
}

TEST_F(PortalScreen, ASecondOpeningRightAfterClosingLandsSignedIn)
{
    OnlineFeaturesViewController *first = open(1);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(landedOn(first, "/rivette/index.html"));
    // Closed and opened again at once: the first screen's clean-up must not reach the new session.
    first->btnBackLogo()->click();
    // No event loop runs between the click and this call, so whatever the first screen does later
    // to clean up happens while the second is signing in.
    OnlineFeaturesViewController *second = open(1);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(landedOn(second, "/rivette/index.html")) << second->webViewContent()->url().toString().toStdString();
    // Two sign-ins: the second screen made its own session and did not live on the first one's.
    EXPECT_EQ(signIns(), 2);
}

TEST_F(PortalScreen, AccountPagesGetAPasswordWithFormCharactersIntact)
{
    // In a form body an unescaped & would end the field, + would be read as a space and = could
    // split name from value, so each of these shows a missing escape.
    const QString password = QStringLiteral("p&ss+w#rd =1");
    // The server and the saved credentials must change together, or the sign-in would be refused
    // for a reason this test is not about.
    DemoUsers::setPassword(demo.server(), QStringLiteral("pupil"), password);
    SavedCredentials::setPassword(password);
    auto *screen = open(5);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(landedOn(screen, "/accountdetail.htm"))
        << screen->webViewContent()->url().toString().toStdString() << " "
        << lastForm().value(QStringLiteral("j_password")).toString().toStdString();
    EXPECT_EQ(lastForm().value(QStringLiteral("j_password")).toString(), password);
    EXPECT_EQ(signIns(), 1);
}

TEST_F(PortalScreen, TheUserAgentMarkIsAddedOnceFromTheFirstFinishedLoad)
{
    // The leading space is part of the mark: it keeps it a separate word after the engine's own
    // user agent.
    const QString suffix = QStringLiteral(" mackelora");
    OnlineFeaturesViewController *screen = open(4);
    ASSERT_NE(screen, nullptr);
    // The screen's own profile: the sign-in goes out with the engine's user agent as it is.
    EXPECT_FALSE(screen->profile()->httpUserAgent().endsWith(suffix));
    EXPECT_FALSE(OnlineFeaturesViewController::portalProfile()->httpUserAgent().contains(suffix));
    ASSERT_TRUE(landedOn(screen, "/admin/home.htm"));
    const QString marked = screen->profile()->httpUserAgent();
    EXPECT_TRUE(marked.endsWith(suffix));
    // Counted without the space, so a second mark joined on in any form would be found as well.
    EXPECT_EQ(marked.count(QStringLiteral("mackelora")), 1);
    // Another sign-in and load: set afresh, never twice.
    screen->btnHome()->click();
    // The page shown is already /admin/home.htm, so landedOn alone would be true before the click
    // had any effect. The second sign-in is the sign that the reload is under way.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return signIns() == 2; }, 30000));
    ASSERT_TRUE(landedOn(screen, "/admin/home.htm"));
    EXPECT_EQ(screen->profile()->httpUserAgent(), marked);
}

TEST_F(PortalScreen, SignsInAgainOnlyOnceWhenThePortalSignsOut)
{
    // Set before the screen opens, so even its first sign-in ends on the logout page. The run is
    // then sign-in 1, logout, sign-in 2, logout, and there it stays.
    demo->state().setValue(QStringLiteral("portalAlwaysLogout"), true);
    OnlineFeaturesViewController *screen = open(4);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(landedOn(screen, "/logout.htm"));
    EXPECT_EQ(signIns(), 2);
    // Home allows one more new sign-in.
    screen->btnHome()->click();
    // Home starts the same pair again: sign-in 3, logout, sign-in 4. Waiting for the count comes
    // first because /logout.htm is still on show from before.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return signIns() == 4; }, 30000));
    ASSERT_TRUE(landedOn(screen, "/logout.htm"));
    // Asked again after the page has settled, to catch a fifth sign-in that the wait for four
    // would have let through.
    EXPECT_EQ(signIns(), 4);
}

TEST_F(PortalScreen, NewWindowsStayInTheScreenAndAboutBlankClosesIt)
{
    bool countsRefreshed = false;
    sessionDependencies().getAssessmentHomeworkCount = [&] { countsRefreshed = true; };
    QWebEngineCookieStore *defaultCookies = QWebEngineProfile::defaultProfile()->cookieStore();
    QStringList removedFromDefault;
    QStringList removedFromPortal;
    // The host is the connection's context, so the lambda, which refers to a local list, is
    // disconnected when the host is destroyed.
    QObject::connect(defaultCookies, &QWebEngineCookieStore::cookieRemoved, host,
                     [&](const QNetworkCookie &c) { removedFromDefault.append(QString::fromLatin1(c.name())); });
    // A cookie of the default profile, which the portal screen does not use. It must survive the
    // screen's clean-up.
    QNetworkCookie kept(QByteArrayLiteral("kept"), QByteArrayLiteral("1"));
    kept.setDomain(QStringLiteral("127.0.0.1"));
    kept.setPath(QStringLiteral("/"));
    defaultCookies->setCookie(kept, QUrl(QStringLiteral("http://") + demo->hostAndPort() + QStringLiteral("/")));

    OnlineFeaturesViewController *screen = open(1);
    ASSERT_NE(screen, nullptr);
    // The profile may be deleted along with the screen. The guarded pointer then turns null, which
    // the wait below accepts as the portal cookie being gone.
    QPointer<QWebEngineProfile> portalProfile = screen->profile();
    QObject::connect(portalProfile->cookieStore(), &QWebEngineCookieStore::cookieRemoved, host,
                     [&](const QNetworkCookie &c) { removedFromPortal.append(QString::fromLatin1(c.name())); });
    ASSERT_TRUE(landedOn(screen, "/rivette/index.html"));
    // A page's new window replaces the page in this screen.
    screen->page()->runJavaScript(QStringLiteral("window.open('/portal/blank.htm', '_blank');"));
    ASSERT_TRUE(landedOn(screen, "/portal/blank.htm"));
    // Its link to about:blank closes the screen, which refreshes the counts.
    screen->page()->runJavaScript(QStringLiteral("document.getElementById('close').click();"));
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return PresentationStack::shared().top() == host; }, 30000));
    EXPECT_TRUE(countsRefreshed);
    // The portal cookie is deleted, or goes with the screen's own profile.
    ASSERT_TRUE(TestSupport::runMainUntil(
        [&] { return !portalProfile || removedFromPortal.contains(QStringLiteral("PORTALSESSION")); }, 10000));
    // Looked at only after the portal's own clean-up has been seen; earlier, an empty list would
    // prove nothing.
    EXPECT_FALSE(removedFromDefault.contains(QStringLiteral("kept")));
}

TEST_F(PortalScreen, EscapeClosesHelpAlsoFromItsPage)
{
    SettingsStore::shared().dicAppSettings().setValue(CustomLocalizedString("ID_USERDETAIL_FIRST_NAME"),
                                                      QStringLiteral("Ivy"));
    // Once the key goes to the screen itself and once to the widget inside the web view that has
    // the keyboard, because a key pressed in the page does not start at the screen.
    for (const bool fromThePage : {false, true}) {
        auto *help =
            qobject_cast<InlineWebViewController *>(HeaderScenes::make(QString::fromLatin1(HeaderScenes::kInlineWeb)));
        ASSERT_NE(help, nullptr);
        help->setLaunchWindowType(InlineWebViewController::kHelpWindow);
        HeaderScenes::presentOnTop(help);
        ASSERT_EQ(PresentationStack::shared().top(), help);
        QWidget *target = help;
        if (fromThePage) {
            // The view has no focus proxy until the engine has made the widget that draws the
            // page, so the test waits for it.
            ASSERT_TRUE(TestSupport::runMainUntil([&] { return help->webView()->focusProxy() != nullptr; }, 30000));
            target = help->webView()->focusProxy();
        }
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(target, &escape);
        EXPECT_TRUE(TestSupport::runMainUntil([&] { return PresentationStack::shared().top() == host; }, 10000))
            << (fromThePage ? "from the page" : "from the screen");
        // Brings the stack back to the host alone even when Escape failed, so that the second
        // round starts like the first.
        PresentationStack::shared().clear();
        Utility::presentViewController(host);
    }
}

// A file input's dialog is the application's file chooser: over the page's
// window, in the chooser's start folder (never the working folder), one file
// at most whatever the page asks, and its folder remembered for the next one.
TEST_F(PortalScreen, AFileInputChoosesOneFileThroughTheFileChooser)
{
    // The queued answers and the last folder are kept by FileChooser beyond one test, so they are
    // cleared here and again at the end.
    FileChooser::clearQueuedAnswers();
    FileChooser::forgetLastFolder();
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString chosen = elsewhere.path() + QStringLiteral("/homework.pdf");
    ASSERT_TRUE(TestSupport::writeFile(chosen));
    // If both folders were the same, the folder checks below could not tell which one the dialog
    // had started in.
    ASSERT_NE(QDir::currentPath().toStdString(), FileChooser::startFolder().toStdString())
        << "the working folder must differ from the chooser's start";

    // The view belongs to the window and the page to the view, so neither is deleted here.
    auto *view = new QWebEngineView(window.get());
    auto *page = new PortalWebPage(OnlineFeaturesViewController::portalProfile(), view);
    view->setPage(page);

    // What the dialog looked like when it was first found. The fields stay empty if none appeared,
    // which the last check uses.
    struct Seen
    {
        std::string name;
        std::string folder;
        QWidget *parent = nullptr;
    };
    // The user's answer to the dialog the page opens: the file, or a cancel when empty.
    const auto answerDialog = [](const QString &answer, Seen *seen) {
        // chooseFiles does not return while its dialog is open, so the answer has to come from a
        // timer that fires inside the dialog's own event loop. The caller holds the timer, and its
        // polling ends with the caller's scope.
        auto poll = std::make_unique<QTimer>();
        poll->setInterval(10);
        QObject::connect(poll.get(), &QTimer::timeout, poll.get(), [answer, seen, answered = false]() mutable {
            QFileDialog *dialog = openFileDialog();
            if (!dialog)
                return;
            // Still open after the answer: cancelled, so that the test fails instead of hanging.
            if (answered) {
                dialog->reject();
                return;
            }
            // Set before the dialog is answered: accepting may itself show a message and run
            // events, and the next tick must then cancel instead of typing again.
            answered = true;
            *seen = {dialog->objectName().toStdString(), QDir(dialog->directory()).absolutePath().toStdString(),
                     dialog->parentWidget()};
            // The object name Qt gives the name field of its own, non-native dialog. Without that
            // field there is nothing to type into and the dialog is cancelled.
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (answer.isEmpty() || !name) {
                dialog->reject();
                return;
            }
            // Typed into the name field (selectFile leaves a field that has the keyboard as it is).
            name->setText(answer);
            // QFileDialog makes accept protected while QDialog has it public; the call is virtual,
            // so the file dialog's own version still runs.
            static_cast<QDialog *>(dialog)->accept(); // the Open button
        });
        poll->start();
        return poll;
    };

    // The rows depend on their order: the second leaves its folder remembered, which the third
    // expects. The start folders are worked out here, before anything is chosen.
    const struct
    {
        const char *step;
        QWebEnginePage::FileSelectionMode mode;
        QString answer;
        QString expectedFolder;
        QStringList expectedFiles;
    } steps[] = {
        {"cancelled: nothing", QWebEnginePage::FileSelectOpen, {}, FileChooser::startFolder(), {}},
        {"many asked, one chosen",
         QWebEnginePage::FileSelectOpenMultiple,
         chosen,
         FileChooser::startFolder(),
         {chosen}},
        {"next: where the user chose last", QWebEnginePage::FileSelectOpen, {}, elsewhere.path(), {}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.step);
        Seen seen;
        // Declared after seen, so the timer that writes to it is destroyed first.
        const auto user = answerDialog(step.answer, &seen);
        EXPECT_EQ(page->chooseFiles(step.mode, {}, {}), step.expectedFiles);
        EXPECT_EQ(seen.name, "fileChooser");
        EXPECT_EQ(seen.folder, QDir(step.expectedFolder).absolutePath().toStdString());
        EXPECT_EQ(seen.parent, window.get());
    }

    // A test's queued answer is taken without a dialog.
    FileChooser::queueAnswer(chosen);
    Seen seen;
    // Should a dialog open after all, this cancels it and records its name, so the test fails
    // instead of waiting.
    const auto user = answerDialog({}, &seen);
    EXPECT_EQ(page->chooseFiles(QWebEnginePage::FileSelectOpen, {}, {}), QStringList{chosen});
    EXPECT_EQ(seen.name, "") << "a dialog opened";
    FileChooser::clearQueuedAnswers();
    FileChooser::forgetLastFolder();
}

// Screenshots of the account page and the Help page; saved when
// DODIZI_SCREENSHOT_DIR names a folder (tools/screenshot-topbar.sh).
using PortalScreenshot = PortalScreen;

// Without a screenshot folder the test still opens both pages and checks their text; only the
// saving is left out.
TEST_F(PortalScreenshot, AccountPageAndHelp)
{
    Language::initializeLocalization();
    SharedDictionary &settings = SettingsStore::shared().dicAppSettings();
    // Replaces the learner that SetUp entered with a user of another type, and adds the full name
    // the help page is expected to show.
    settings.setValue(CustomLocalizedString("ID_USERDETAIL_USER_NAME"), QStringLiteral("indie"));
    settings.setValue(CustomLocalizedString("ID_USERDETAIL_TYPE"), CustomLocalizedString("ID_USER_IND_USER_TYPE"));
    settings.setValue(CustomLocalizedString("ID_USERDETAIL_FIRST_NAME"), QStringLiteral("Ivy"));
    settings.setValue(CustomLocalizedString("ID_USERDETAIL_LAST_NAME"), QStringLiteral("Example"));
    const QString dir = qEnvironmentVariable("DODIZI_SCREENSHOT_DIR");
    OnlineFeaturesViewController *screen = open(5);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(landedOn(screen, "/accountdetail.htm"));
    bool painted = false;
    // A hidden activity indicator says that the page is loaded, not that it is drawn, so the
    // picture is taken 800 ms later.
    QTimer::singleShot(800, host, [&] { painted = true; });
    TestSupport::runMainUntil([&] { return painted; });
    if (!dir.isEmpty()) {
        ASSERT_TRUE(window->grab().save(dir + QStringLiteral("/portal-account.png")));
    }
    screen->btnBackLogo()->click();

    auto *help =
        qobject_cast<InlineWebViewController *>(HeaderScenes::make(QString::fromLatin1(HeaderScenes::kInlineWeb)));
    ASSERT_NE(help, nullptr);
    help->setLaunchWindowType(InlineWebViewController::kHelpWindow);
    HeaderScenes::presentOnTop(help);
    QString text;
    ASSERT_TRUE(TestSupport::runMainUntil(
        [&] {
            text = PageAnswers::plainText(help->page(), 1000);
            return text.contains(QStringLiteral("Ivy Example"));
        },
        30000));
    // The name has taken the place of the page's placeholder and does not merely stand beside it.
    EXPECT_FALSE(text.contains(QStringLiteral("<fullname>")));
    // Reset before it is used again, or the next wait would end at once.
    painted = false;
    QTimer::singleShot(800, host, [&] { painted = true; });
    TestSupport::runMainUntil([&] { return painted; });
    if (!dir.isEmpty()) {
        ASSERT_TRUE(window->grab().save(dir + QStringLiteral("/help.png")));
    }
}

} // namespace

#include "PortalScreenTest.moc"
