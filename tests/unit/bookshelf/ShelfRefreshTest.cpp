// The shelf refresh: the bookshelf query on the database queue, the list to
// the library screen on top, requests coalesced; and the sync animation.
#include "core/bookshelf/BookshelfManager.h"
#include "core/services/WebServices.h"
#include "core/state/Language.h"
#include "core/state/Queues.h"
#include "core/ui/LibraryScreen.h"
#include "core/ui/PresentationStack.h"
#include "core/ui/ScreenInterfaces.h"
#include "support/RecordingScreens.h"
#include "support/RecordingUi.h"
#include "support/TestSupport.h"
#include "support/TestText.h"
#include "unit/productdb/ProductDbFixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QObject>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

// A library screen that records what the bookshelf tells it.
class RecordingLibrary : public RecordingScreen, public LibraryIconsReceiver
{
    Q_OBJECT
    Q_INTERFACES(IdentifiedScreen BookshelfScreenEvents LibraryIconsReceiver)
public:
    // The kind is what lets the bookshelf take this screen for the library.
    RecordingLibrary() : RecordingScreen(ScreenKind::Library) {}
    void newIconsAdded() override { ++iconsAdded; }
    void reloadViewsOnFeatureUpdate() override {}
    void updateFilters() override {}
    void startSyncViewAnimation() override { animating = true; }
    void stopSyncViewAnimation() override { animating = false; }
    bool isSyncViewAnimating() const override { return animating; }
    // Both lists grow by one per call, so shown and forced at the same index belong to the same
    // refresh.
    void populateViewWithProducts(const QStringList &productIds, bool forceReload) override
    {
        shown.append(productIds);
        forced.append(forceReload);
    }

    // Read by the bookshelf when a refresh is asked for; tests set the member directly.
    QString librarySearchText() const override { return search; }

    int iconsAdded = 0;
    bool animating = false;
    QString search;
    QList<QStringList> shown;
    QList<bool> forced;
};

namespace {

// Puts a recording library on the shared presentation stack, so that a test can ask the manager
// for a refresh, settle the queues and read what the screen was told. The stack, the assigned ids
// and the manager are shared between tests, so each test must leave them clean.
class ShelfRefresh : public ProductDbFixture
{
protected:
    void SetUp() override
    {
        ProductDbFixture::SetUp();
        bookshelf = BookshelfManager::singletonInstance();
        PresentationStack::shared().clear();
        // The stack gets the address of a member, so it must be cleared before the fixture is
        // destroyed.
        PresentationStack::shared().append(&library);
    }
    void TearDown() override
    {
        // Comes before the clearing, so that a refresh still queued finds the stack it was asked
        // for.
        settle();
        PresentationStack::shared().clear();
        // The assigned ids outlive the test and would decide what the next one shows.
        WebServices::singletonInstance()->arrUserProductIDs().set({});
        ProductDbFixture::TearDown();
    }
    static void settle()
    {
        // A refresh goes back and forth between the main and the database queue; the rounds and
        // the last main pass follow it to the screen.
        for (int round = 0; round < 3; ++round) {
            TestSupport::processMainQueue();
            Queues::shared().databaseQueue().drain();
        }
        TestSupport::processMainQueue();
    }
    void store(int id)
    {
        // Also makes the title, such as Book 402, which the search tests look for.
        const QString text = QString::number(id);
        bookshelf->records().setBookShelfProductsDataWithValue({{s("productId"), id},
                                                                {s("productType"), s("ebook")},
                                                                {s("title"), QString(s("Book ") + text)},
                                                                {s("isAvlToTeachers"), 0}},
                                                               text);
    }

    RecordingLibrary library;
    std::shared_ptr<BookshelfManager> bookshelf;
};

} // namespace

TEST_F(ShelfRefresh, ShowsStoredAndAssignedProductsOnly)
{
    store(401);
    store(402);
    store(403);
    // 402 is stored but not assigned and 404 is assigned but not stored, so only 401 and 403 are
    // in both sets.
    WebServices::singletonInstance()->arrUserProductIDs().set({s("401"), s("403"), s("404")});
    settle();
    // Drops whatever the preparation caused, so that the count below belongs to the one refresh.
    library.shown.clear();
    library.forced.clear();
    bookshelf->forceReloadBookshelf();
    settle();
    ASSERT_EQ(library.shown.size(), 1);
    QStringList shown = library.shown.first();
    // The order of the list is not what this test is about.
    shown.sort();
    EXPECT_EQ(shown, (QStringList{s("401"), s("403")}));
    EXPECT_EQ(bookshelf->bookShelfProductIDList().get().size(), 2);
    EXPECT_TRUE(library.forced.first());
    QStringList stored;
    // The list is read on the database queue, and the local must be filled before it is sorted
    // below.
    TestSupport::runOnQueue(Queues::shared().databaseQueue(), [&] { stored = bookshelf->getProductIdList(); });
    stored.sort();
    EXPECT_EQ(stored, (QStringList{s("401"), s("403")}));
}

TEST_F(ShelfRefresh, RequestsWhileAQueryRunsBecomeOneMore)
{
    settle();
    library.shown.clear();
    // Hold the database queue so that the first query cannot finish.
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
    // Captures locals by reference, so the task must have ended before the test returns; settle
    // sees to that.
    Queues::shared().databaseQueue().async([&] {
        std::unique_lock lock(mutex);
        // The condition covers both a wake-up without cause and a release that comes before the
        // wait begins.
        released.wait(lock, [&] { return open; });
    });
    for (int i = 0; i < 5; ++i)
        bookshelf->reloadBookshelf();
    // Lets the requests get as far as they can while the queue is still held; otherwise the first
    // query would not yet be under way.
    TestSupport::processMainQueue();
    {
        // The flag is changed under the same mutex the waiting task checks it with, so the release
        // cannot be missed.
        std::lock_guard lock(mutex);
        open = true;
    }
    released.notify_all();
    settle();
    // Five requests give two lists: the first query, and one more that stands for the other four.
    EXPECT_EQ(library.shown.size(), 2);
    // Later requests run as usual again.
    bookshelf->reloadBookshelf();
    settle();
    // A third list shows that the mark for a running query was taken back.
    EXPECT_EQ(library.shown.size(), 3);
}

TEST_F(ShelfRefresh, OnlyReloadBookshelfPutsTheTenantSortBack)
{
    store(401);
    WebServices::singletonInstance()->arrUserProductIDs().set({s("401")});
    bookshelf->configureDefaultSortTypeForMultiTenant();
    const QString tenantDefault = bookshelf->bookShelfDataDefaultSortType();
    const QString chosen = s("Lexile Level");
    // If the two were equal, the checks below could not tell a kept sort from a restored one.
    ASSERT_NE(tenantDefault, chosen);
    bookshelf->setBookShelfDataDefaultSortType(chosen);
    settle();
    library.shown.clear();

    bookshelf->updateBookshelf();
    settle();
    // Neither an update nor a forced reload may discard the sort the user chose.
    EXPECT_EQ(bookshelf->bookShelfDataDefaultSortType(), chosen);
    bookshelf->forceReloadBookshelf();
    settle();
    EXPECT_EQ(bookshelf->bookShelfDataDefaultSortType(), chosen);
    bookshelf->reloadBookshelf();
    settle();
    EXPECT_EQ(bookshelf->bookShelfDataDefaultSortType(), tenantDefault);
    EXPECT_EQ(library.shown.size(), 3);
    // One flag for each refresh in the order asked: only forceReloadBookshelf sets it.
    EXPECT_EQ(library.forced, (QList<bool>{false, true, false}));
}

TEST_F(ShelfRefresh, TheScreenOnTopGetsTheListOnlyWhenItIsAGrid)
{
    for (int id : {401, 402, 403})
        store(id);
    WebServices::singletonInstance()->arrUserProductIDs().set({s("401"), s("402"), s("403")});
    settle();
    library.shown.clear();
    // Matches one title of three, so a list holding just 402 proves that the search was applied.
    library.search = s("Book 402");

    // The folder on top is searched with the library's text below it.
    RecordingScreen folder(ScreenKind::Folder);
    PresentationStack::shared().append(&folder);
    bookshelf->updateBookshelf();
    bookshelf->forceReloadBookshelf();
    settle();
    // Two requests give two lists for the folder, each narrowed to 402 by the text of the library
    // below it.
    EXPECT_EQ(folder.events, (QStringList{s("populate:402:"), s("populate:402:")}));
    EXPECT_TRUE(library.shown.isEmpty());

    // A detail screen on top: nobody is told.
    RecordingScreen detail(ScreenKind::ProductDetail, s("402"));
    PresentationStack::shared().append(&detail);
    folder.events.clear();
    // All four kinds of request are tried, as each could reach a screen by its own way.
    bookshelf->updateBookshelf();
    bookshelf->reloadBookshelf();
    bookshelf->forceReloadBookshelf();
    bookshelf->reloadCollectionView();
    settle();
    EXPECT_TRUE(detail.events.isEmpty());
    EXPECT_TRUE(folder.events.isEmpty());
    EXPECT_TRUE(library.shown.isEmpty());

    PresentationStack::shared().remove(&detail);
    bookshelf->reloadCollectionView();
    settle();
    // This call only asks the grid to redraw and brings no new list.
    EXPECT_EQ(folder.events, QStringList{s("reload")});
    // The folder is a local, so the stack must let go of it before the test ends.
    PresentationStack::shared().remove(&folder);
}

TEST_F(ShelfRefresh, RefreshesReachTheScreenInTheOrderTheyWereAskedFor)
{
    for (int id : {401, 402, 403})
        store(id);
    WebServices::singletonInstance()->arrUserProductIDs().set({s("401"), s("402"), s("403")});
    settle();
    library.shown.clear();
    // Each refresh reads the search text when it is asked for.
    library.search = s("Book 401");
    bookshelf->updateBookshelf();
    library.search = s("Book 403");
    bookshelf->updateBookshelf();
    library.search.clear();
    bookshelf->updateBookshelf();
    settle();
    // Unlike reloadBookshelf, these requests are not merged: each has its own search text and
    // needs its own list.
    ASSERT_EQ(library.shown.size(), 3);
    EXPECT_EQ(library.shown[0], QStringList{s("401")});
    EXPECT_EQ(library.shown[1], QStringList{s("403")});
    EXPECT_EQ(library.shown[2].size(), 3);
}

TEST_F(ShelfRefresh, ThemeRedrawReachesTheLibraryAnywhereOnTheStack)
{
    RecordingScreen grid(ScreenKind::Library);
    RecordingScreen detail(ScreenKind::ProductDetail, s("402"));
    // Also removes the fixture's library, so the grid below is the only one on the stack.
    PresentationStack::shared().clear();
    // With an empty stack the call must simply do nothing; the grid's events later hold theme 9
    // alone.
    bookshelf->shelf().reloadBookshelfForTheme(s("7"));
    PresentationStack::shared().append(&grid);
    PresentationStack::shared().append(&detail);
    bookshelf->shelf().reloadBookshelfForTheme(s("9"));
    // Checked without settling, so the redraw has to reach the screen within the call itself.
    EXPECT_EQ(grid.events, QStringList{s("theme:9")});
    EXPECT_TRUE(detail.events.isEmpty());
    PresentationStack::shared().clear();
}

TEST_F(ShelfRefresh, SyncAnimationOnlyWithLibraryOnTop)
{
    bookshelf->startSyncViewAnimation();
    EXPECT_TRUE(library.animating);
    EXPECT_TRUE(bookshelf->isSyncViewAnimating());
    bookshelf->stopSyncViewAnimation();
    EXPECT_FALSE(bookshelf->isSyncViewAnimating());

    // A plain object without any screen interface, which the manager has to cope with on top.
    QObject other;
    PresentationStack::shared().append(&other);
    bookshelf->startSyncViewAnimation();
    EXPECT_FALSE(library.animating);
    EXPECT_FALSE(bookshelf->isSyncViewAnimating());
    // The header below still turning is not seen, nor stopped, from another screen.
    library.animating = true;
    EXPECT_FALSE(bookshelf->isSyncViewAnimating());
    bookshelf->stopSyncViewAnimation();
    EXPECT_TRUE(library.animating);
    PresentationStack::shared().remove(&other);
}

#include "ShelfRefreshTest.moc"

TEST_F(ShelfRefresh, AnUnreadableShelfIsToldOnceNotShownEmpty)
{
    RecordingUi ui;
    // The message is compared as text, so the strings have to be loaded first.
    Language::initializeLocalization();
    store(401);
    WebServices::singletonInstance()->arrUserProductIDs().set({s("401")});
    // A good load first: it gives the list that must survive the failures.
    bookshelf->forceReloadBookshelf();
    settle();
    library.shown.clear();
    {
        const Sqlite::MainThreadAllowance onTestThread;
        // Renaming the table makes the shelf query fail. The block ends the connection before the
        // refresh runs.
        Sqlite::Connection c = raw();
        ASSERT_TRUE(c.execute(s("ALTER TABLE Products RENAME TO Gone")));
    }
    bookshelf->forceReloadBookshelf();
    settle();
    bookshelf->reloadBookshelf();
    settle();
    // A failed read must not look like an empty library, so the screen is told nothing.
    EXPECT_TRUE(library.shown.isEmpty());
    // The last good list stays.
    EXPECT_EQ(bookshelf->bookShelfProductIDList().get(), QStringList{s("401")});
    // Two failures in a row, forced and plain, give one message.
    EXPECT_EQ(ui.alertMessages(), QStringList{s("Your library could not be read. Please restart the application.")});

    // Readable again: the shelf comes back, and a later failure is told again.
    {
        const Sqlite::MainThreadAllowance onTestThread;
        Sqlite::Connection c = raw();
        ASSERT_TRUE(c.execute(s("ALTER TABLE Gone RENAME TO Products")));
    }
    bookshelf->forceReloadBookshelf();
    settle();
    ASSERT_EQ(library.shown.size(), 1);
    EXPECT_EQ(library.shown.first(), QStringList{s("401")});
    {
        const Sqlite::MainThreadAllowance onTestThread;
        Sqlite::Connection c = raw();
        ASSERT_TRUE(c.execute(s("ALTER TABLE Products RENAME TO Gone")));
    }
    bookshelf->forceReloadBookshelf();
    settle();
    // The successful load in between allows the message again: one for the first run of failures
    // and one for this.
    EXPECT_EQ(ui.alertMessages().size(), 2);
}
