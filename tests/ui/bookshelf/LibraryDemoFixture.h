#pragma once

#include "LaunchScreenDouble.h"
#include "ListClicks.h"

// The library after a real sign-in through the form against the demo server on
// loopback, with the application's alerts taken by the fixture's own recorder.
#include "DemoCatalogue.h"
#include "DemoServer.h"
#include "app/AppScenes.h"
#include "core/services/SessionDependencies.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "support/TestLauncher.h"
#include "ui/bookshelf/LibraryGridScreen.h"
#include "ui/bookshelf/LibraryGridView.h"
#include "ui/bookshelf/LibraryTileDelegate.h"
#include "ui/bookshelf/LibraryViewController.h"
#include "ui/bookshelf/ShelfPopulation.h"
#include "ui/bookshelf/TilePictureCache.h"
#include "ui/shell/WidgetUiServices.h"
#include "ui/signin/SignInWindowFixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>

#include <atomic>
#include <functional>
#include <memory>

// Alerts recorded with their buttons and handlers, never shown; a test
// answers one by the text of one of its buttons.
class AnsweredAlerts : public AlertPlatform
{
public:
    void beginAlertSheet(const AlertRequest &request) override { requests.append(request); }
    static void answer(const AlertRequest &alert, const QString &button)
    {
        ASSERT_TRUE(alert.handler);
        ASSERT_TRUE(button == alert.defaultButton || button == alert.alternateButton) << button.toStdString();
        alert.handler(button == alert.defaultButton ? 1000 : 1001);
    }
    QList<AlertRequest> requests;
};

// A click on a part of the product's tile in a grid, where the delegate lays
// it out: the tile scrolled into view, pressed and released there.
inline void clickTile(LibraryGridScreen *screen, const QString &id, LibraryTileDelegate::Part part)
{
    using Part = LibraryTileDelegate::Part;
    const int row = screen->gridModel()->rowOfProduct(id);
    ASSERT_GE(row, 0) << id.toStdString();
    LibraryGridView *grid = screen->libraryCollectionView();
    const QModelIndex index = grid->model()->index(row, 0);
    grid->scrollTo(index);
    TestSupport::processMainQueue();
    const LibraryTiles::TileState state = screen->gridModel()->tileState(row);
    const TileLayout layout = TileLayout::compute(state.title, TileLayout::titlesHidden());
    const QRect area = part == Part::MainButton     ? layout.mainButton
                       : part == Part::UpdateButton ? layout.updateButton
                       : part == Part::InfoButton   ? layout.infoButton
                                                    : layout.cover;
    const QPoint inTile = area.center();
    // The tile shows that part: the click lands on it.
    ASSERT_EQ(LibraryTileDelegate::hitTest(state, inTile), part) << id.toStdString();
    const QPoint at = grid->visualRect(index).topLeft() + inTile;
    const QPoint global = grid->viewport()->mapToGlobal(at);
    QMouseEvent down(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &up);
}

template <typename Alerts> class LibraryDemoFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        UiServices::installWidgetImplementations();
        AppScenes::install();
        LaunchScreenDouble::install();
    }

    // A fresh application with the first `products` products of the demo
    // catalogue assigned to `userName`.
    void prepare(int products, const char *userName)
    {
        TestSupport::resetAppState();
        previousAlerts = UiServices::alerts();
        UiServices::setAlerts(&alerts);
        TestLauncher::install();
        DemoCatalogue::setSize(demo.server(), products, QString::fromUtf8(userName));
        prepared = true;
    }

    void TearDown() override
    {
        if (!prepared)
            return;
        ShelfPopulation::waitForWorker();
        TilePictureCache::shared().waitForDecodes();
        screen.reset();
        TestLauncher::uninstall();
        UiServices::setAlerts(previousAlerts);
        TilePictureCache::shared().clear();
        TestSupport::clearBundleOverlay();
        TestSupport::processMainQueue();
    }

    // Signs the user in through the form with the demo password; waits for the
    // library, the end of the synchronisation and a shelf that `shown` accepts.
    // `placeWindow` may size the window before the form opens.
    LibraryViewController *signIn(const char *userName, const std::function<bool(const QStringList &)> &shown,
                                  const std::function<void(QWidget &)> &placeWindow = {})
    {
        using namespace SignInTesting;
        TestSupport::installPathConfig(demo->hostAndPort(), QStringLiteral("dodizi-demo"));
        screen = std::make_unique<SignInWindow>();
        MainStoryboard::installLoader(*screen->delegate);
        QString error;
        EXPECT_TRUE(screen->delegate->applicationWillFinishLaunching(&error)) << error.toStdString();
        if (placeWindow)
            placeWindow(*screen->window);
        watchSignInChains();
        const int chainsBefore = chainEnds->load();
        LoginViewController *login = screen->open();
        typeInto(login->textfieldUsername(), QString::fromUtf8(userName));
        typeInto(login->textfieldPassword(), QStringLiteral("demo123"));
        pressKey(login->textfieldPassword(), Qt::Key_Return);
        if (!TestSupport::runMainUntil([] { return topScreenName() == QLatin1String("LibraryViewController"); }, 60000))
            return nullptr;
        return settledLibrary(chainsBefore, shown);
    }

    // Counts the ends of sign-in chains: installed over the sign-in hook once
    // the application's hooks are in place.
    void watchSignInChains()
    {
        sessionDependencies().loginWithUsername = [login = sessionDependencies().loginWithUsername,
                                                   ends = chainEnds](const QString &user, const QString &password,
                                                                     int mode, std::function<void(bool)> finished) {
            login(user, password, mode, [ends, finished](bool signedIn) {
                if (finished)
                    finished(signedIn);
                ends->fetch_add(1);
            });
        };
    }

    // The library on top after a sign-in, handed over once the synchronisation
    // and then the chain have ended (the unpacking check and the theme
    // synchronisation come after the synchronisation display: nothing they
    // start late, such as a theme download, meets the test's own steps), the
    // shelf is one that `shown` accepts and nothing more is on its way to it.
    LibraryViewController *settledLibrary(int chainsBefore, const std::function<bool(const QStringList &)> &shown)
    {
        auto *library = qobject_cast<LibraryViewController *>(PresentationStack::shared().top());
        if (!library || !waitForSyncEnd() ||
            !TestSupport::runMainUntil([&] { return chainEnds->load() > chainsBefore; }, 60000) ||
            !TestSupport::runMainUntil([library, &shown] { return shown(library->arrProductList()); }, 30000))
            return nullptr;
        settleShelf(library);
        return library;
    }

    // Runs the shelf's work in flight to its end: a reload asked on the main
    // queue, its query on the database queue, the list back on the main queue
    // and its population on the worker (the theme synchronisation's read goes
    // the same road). Done once a whole round applies no new population.
    static void settleShelf(LibraryGridScreen *screen)
    {
        int applied = -1;
        for (int round = 0; round < 50 && applied != screen->populationsApplied(); ++round) {
            applied = screen->populationsApplied();
            for (int hop = 0; hop < 2; ++hop) {
                TestSupport::runOnQueue(Queues::shared().databaseQueue(), [] {});
                TestSupport::processMainQueue();
                ShelfPopulation::waitForWorker();
                TestSupport::processMainQueue();
            }
        }
    }

    static bool waitForSyncEnd()
    {
        return TestSupport::runMainUntil([] { return !SessionState::shared().isSynchingInProgress(); }, 60000);
    }

    DemoServerScope demo;
    // Sign-in chains ended since the fixture began watching them.
    std::shared_ptr<std::atomic<int>> chainEnds = std::make_shared<std::atomic<int>>(0);
    Alerts alerts;
    AlertPlatform *previousAlerts = nullptr;
    DocumentOpenerDouble documentOpener;
    std::unique_ptr<SignInTesting::SignInWindow> screen;

private:
    bool prepared = false;
};
