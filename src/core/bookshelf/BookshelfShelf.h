#pragma once

#include <QString>

#include <atomic>
#include <functional>

class BookshelfManager;
struct BookshelfStores;

// The shelf query and what it feeds: the coalescing of refresh requests, the
// list handed to the library or folder screen on top, grid redraws and the
// library header's sync animation. Owns the coalescing state (main queue
// only) and the sync animation asked for (any queue); writes the shelf's id
// list (ShelfRecords::bookShelfProductIDList) on the main queue. The query
// itself runs on the database queue.
class BookshelfShelf
{
public:
    BookshelfShelf(BookshelfManager &owner, BookshelfStores &stores);

    // The shelf's ids are the products that have a record and are assigned to
    // the user; the query orders and filters them (search text of the library
    // screen on the stack, filters, folder, sort, user type) and the list goes
    // to the library or folder screen on top when it arrives (else dropped).
    // Main queue: reads the inputs now and queues one query.
    void updateBookshelf();
    // Any queue: the tenant's default sort order again, then the query.
    // Requests coalesce: at most one query runs and one more waits.
    void reloadBookshelf();
    // The same without the sort reset, the library view told to reload whole.
    void forceReloadBookshelf();
    // Any queue: the grid screen on top redraws (main queue); no query.
    void reloadCollectionView();
    // Any queue: the library screen anywhere on the stack redraws the tiles
    // of the theme's products (main queue).
    void reloadBookshelfForTheme(const QString &themeId);

    // The library screen's sync animation, when it is the top screen. Any
    // queue; off the main queue isSyncViewAnimating answers the state last
    // asked for through start and stop.
    void startSyncViewAnimation();
    void stopSyncViewAnimation();
    bool isSyncViewAnimating();

private:
    // Main queue: runs a query or, while one runs, marks one more.
    void requestShelfQuery(bool force, bool resetSort);
    void startShelfQuery(bool force, bool resetSort);
    // Main queue: queues one query with inputs read now; the list reaches the
    // top grid screen on the main queue, then done runs.
    void runShelfQuery(bool force, std::function<void()> done);

    BookshelfManager &m_owner;
    BookshelfStores &m_stores;
    bool m_shelfQueryRunning = false;
    bool m_shelfQueryWaiting = false;
    bool m_waitingForce = false;
    bool m_waitingResetSort = false;
    std::atomic<bool> m_syncAnimationAsked{false};
};
