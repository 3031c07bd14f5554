// Sign-out takes the window back to the sign-in screen.
#include "DemoCatalogue.h"
#include "DemoServer.h"
#include "SignInWindowFixture.h"
#include "app/AppScenes.h"
#include "core/app/AppSetup.h"
#include "core/app/DodiziManager.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/bookshelf/ProductDownloadServices.h"
#include "core/services/SavedCredentials.h"
#include "core/services/SessionDependencies.h"
#include "core/state/Language.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsStore.h"
#include "core/ui/PresentationStack.h"
#include "platform/PropertyList.h"
#include "support/LogLines.h"
#include "support/TestSupport.h"
#include "ui/header/HeaderView.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/MainStoryboard.h"
#include "ui/shell/ViewController.h"
#include "ui/shell/WidgetUiServices.h"
#include "ui/signin/LoginViewController.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

#include <atomic>

namespace {

using SignInTesting::topScreenName;

// Resumes a saved session, signs out through DodiziManager and checks what is left on the
// presentation stack, in the session and among the downloads. resumeSavedSession() writes the
// settings file before it launches the delegate, since the launch has to find the saved user, and
// returns once the library is on top. Each test then signs out and turns the main loop until the
// sign-in screen is on top. A test that needs a server installs its own path configuration over
// the one from SetUp before it resumes the session.
class SignOutScreens : public ::testing::Test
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
        TestSupport::installPathConfig(QStringLiteral("127.0.0.1:9"));
    }

    void TearDown() override
    {
        // The screens leave the stack first, then the window goes, and last the delegate, which
        // was given a raw pointer to that window.
        PresentationStack::shared().clear();
        window.reset();
        delegate.reset();
        // The automatic sign-in test installs a function that refers to a counter local to its
        // body. The counter is gone by now, so the function must not stay installed.
        resetSessionDependencies();
        // Saves still waiting are written now, so that they can't land in the next test's data.
        SettingsStore::shared().flushPendingSaves();
        TestSupport::clearBundleOverlay();
        TestSupport::processMainQueue();
    }

    // A saved session resumed at launch: the library over the first scene,
    // no sign-in screen on the stack.
    void resumeSavedSession()
    {
        ASSERT_TRUE(QDir().mkpath(TestSupport::dataFolder()));
        // A user name alone is enough for the launch to resume the session; no password or token
        // is saved with it.
        ASSERT_TRUE(PropertyList::writeFile(TestSupport::dataFolder() + QStringLiteral("/.Settings.plist"),
                                            QVariantMap{{QStringLiteral("userName"), QStringLiteral("pupil")}}));
        delegate = std::make_unique<AppDelegate>();
        MainStoryboard::installLoader(*delegate);
        QString error;
        ASSERT_TRUE(delegate->applicationWillFinishLaunching(&error)) << error.toStdString();
        window = std::make_unique<QMainWindow>();
        window->resize(800, 600);
        delegate->setMainWindow(window.get());
        MainStoryboard::showInitialScene(*delegate);
        window->show();
        ASSERT_TRUE(TestSupport::runMainUntil([] { return topScreenName() == QStringLiteral("LibraryViewController"); },
                                              10000));
    }

    // Both stay null until resumeSavedSession() has run. The window is declared last and so is
    // destroyed first if TearDown has not already done it.
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<QMainWindow> window;
};

} // namespace

TEST_F(SignOutScreens, SignOutAfterAResumedSessionShowsTheSignInScreen)
{
    resumeSavedSession();
    DodiziManager *manager = DodiziManager::singletonInstance();
    manager->logOutUser();
    ASSERT_TRUE(
        TestSupport::runMainUntil([] { return topScreenName() == QStringLiteral("LoginViewController"); }, 10000));
    const QList<QObject *> screens = PresentationStack::shared().screens();
    // Two screens, the splash and the sign-in form: the library was taken off the stack, not just
    // covered.
    ASSERT_EQ(screens.size(), 2);
    EXPECT_EQ(screens.first()->objectName(), QStringLiteral("SplashViewController"));
    EXPECT_FALSE(SessionState::shared().isUserLoggedIn());
    EXPECT_FALSE(SettingsStore::shared().dicAppSettings().contains(CustomLocalizedString("ID_USERDETAIL_USER_NAME")));
}

TEST_F(SignOutScreens, SignOutForAnUpdateThenFillsTheSignInFormForTheAutomaticSignIn)
{
    resumeSavedSession();
    // The password is kept apart from the settings file, and is what the form must show below.
    SavedCredentials::setPassword(QStringLiteral("secret"));
    // Atomic, so that the count stays right whichever thread the sign-in function is called on.
    std::atomic<int> attempts{0};
    // Stands in for the real sign-in: it counts the call and reports failure, so no library
    // replaces the form and the filled fields can be examined.
    sessionDependencies().loginWithUsername = [&attempts](const QString &, const QString &, int,
                                                          std::function<void(bool)> finished) {
        attempts += 1;
        // Calling an empty std::function throws, so a caller that passes no callback is allowed
        // for.
        if (finished)
            finished(false);
    };
    DodiziManager *manager = DodiziManager::singletonInstance();
    // As a changed tenant configuration does it.
    manager->logOutUserWithUpgrade(true);
    // Follows the sign-out directly, without a turn of the main loop between the two.
    manager->autoLoginWithDelay(false);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return attempts == 1; }, 10000));
    ASSERT_TRUE(
        TestSupport::runMainUntil([] { return topScreenName() == QStringLiteral("LoginViewController"); }, 10000));
    auto *login = qobject_cast<LoginViewController *>(PresentationStack::shared().top());
    ASSERT_NE(login, nullptr);
    // The form may be filled after its screen has come up, so the user name gets a wait of its
    // own.
    ASSERT_TRUE(
        TestSupport::runMainUntil([&] { return login->textfieldUsername()->text() == QStringLiteral("pupil"); }));
    EXPECT_FALSE(login->textfieldUsername()->isEnabled());
    EXPECT_EQ(login->textfieldPassword()->text(), QStringLiteral("secret"));
    EXPECT_EQ(login->textfieldPassword()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(login->textfieldPassword()->isEnabled());
}

TEST_F(SignOutScreens, SignOutDuringDownloadsReachesTheSignInScreenWithoutAnAlert)
{
    DemoServerScope demo;
    // Replaces the path configuration from SetUp, and has to come before the launch inside
    // resumeSavedSession().
    TestSupport::installPathConfig(demo->hostAndPort());
    resumeSavedSession();
    DodiziManager *manager = DodiziManager::singletonInstance();
    // The resumed session was saved with a user name only, so the token is set by hand.
    SessionState::shared().setStrToken(QStringLiteral("demo-token"));
    TestSupport::loadTenantConfiguration(demo.server());
    const auto bookshelf = BookshelfManager::singletonInstance();
    for (const QString &id : {QStringLiteral("101"), QStringLiteral("102")}) {
        bookshelf->records().setBookShelfProductsDataWithValue(DemoCatalogue::entry(demo.server(), id)->toVariantMap(),
                                                               id);
        // 400000 bytes at 20000 bytes per second take about 20 seconds for each package, which
        // keeps the transfers unfinished when the sign-out comes.
        QFile big(demo->dataDir() + QStringLiteral("/packages/") + id + QStringLiteral(".zip"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(big).absolutePath()));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        big.write(QByteArray(400000, 'x'));
        // Closing writes out what is buffered, so the server finds the package at its full size.
        big.close();
        DemoFault slow;
        slow.path = QStringLiteral("/packages/") + id + QStringLiteral(".zip");
        slow.bytesPerSecond = 20000;
        demo->addFault(slow);
    }
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return bookshelf->bookShelfProductsData().get().size() == 2; }));
    bookshelf->onClickProductThumbnail(QStringLiteral("101"), 0);
    bookshelf->onClickProductThumbnail(QStringLiteral("102"), 0);
    ASSERT_TRUE(TestSupport::runMainUntil(
        [] { return ProductDownloadServices::sharedInstance().queuedProductIds().size() == 2; }, 10000));
    // Being queued is not enough: at least one transfer must have reached the server, so that the
    // sign-out interrupts a running download. How many run at once is left open.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return demo->maxInFlight(QStringLiteral("/packages/")) >= 1; }, 10000));

    manager->logOutUser();
    ASSERT_TRUE(
        TestSupport::runMainUntil([] { return topScreenName() == QStringLiteral("LoginViewController"); }, 10000));
    // Checked without a further wait: the queue, the list of running downloads and the shelf must
    // be empty by the time the sign-in screen is up.
    EXPECT_TRUE(ProductDownloadServices::sharedInstance().queuedProductIds().isEmpty());
    EXPECT_TRUE(bookshelf->arrBooksDownloading().get().isEmpty());
    EXPECT_TRUE(bookshelf->bookShelfProductsData().get().isEmpty());
    // What the stopped transfers and cancels queued has run: still no alert.
    Queues::shared().databaseQueue().drain();
    // Comes after the database queue has drained, so that whatever its work handed to the main
    // thread runs before the search for an alert.
    TestSupport::processMainQueue();
    EXPECT_EQ(window->findChild<QMessageBox *>(QStringLiteral("KLAlert")), nullptr);
    EXPECT_EQ(topScreenName(), QStringLiteral("LoginViewController"));
}

// Signed out while the sync icon turns (as after a sign-in, while the first synchronisation runs): the library fades
// out with the icon drawn through an effect of its own, and nothing paints outside its turn.
TEST_F(SignOutScreens, SignOutWhileTheSyncIconTurnsPaintsWithoutWarnings)
{
    resumeSavedSession();
    // The pointer turns null by itself if the sign-out deletes the library, so the wait below can
    // test it without touching a deleted widget.
    QPointer<QWidget> library = qobject_cast<QWidget *>(PresentationStack::shared().top());
    ASSERT_NE(library, nullptr);
    auto *bar = library->findChild<HeaderView *>();
    ASSERT_NE(bar, nullptr);
    // The animation is started directly, so the test doesn't depend on how long a real
    // synchronisation takes.
    bar->startSyncAnimation();
    TestSupport::processMainQueue();
    // Created just before the sign-out, after the launch and the start of the animation.
    const LogLines log;
    DodiziManager::singletonInstance()->logOutUser();
    ASSERT_TRUE(
        TestSupport::runMainUntil([] { return topScreenName() == QStringLiteral("LoginViewController"); }, 10000));
    // The library's fade-out painted to its end.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return !library || !library->isVisible(); }, 10000));
    TestSupport::processMainQueue();
    // Qt reports painting at the wrong time as a logged warning and carries on, so the log is
    // where such a mistake shows.
    EXPECT_EQ(log.matching("QPainter"), QStringList());
    EXPECT_EQ(log.matching("Painter not active"), QStringList());
}
