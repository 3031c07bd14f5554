// The shelf refresh (the bookshelf query and the list handed to the library
// screen) and the sync animation of the library's header.
#include "core/bookshelf/BookshelfShelf.h"

#include "core/bookshelf/BookshelfManager.h"

#include "core/bookshelf/BookshelfLog.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/services/UtilityNetwork.h"
#include "core/services/WebServices.h"
#include "core/state/FilterState.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/ui/BookshelfScreenEvents.h"
#include "core/ui/KLAlert.h"
#include "core/ui/LibraryScreen.h"
#include "core/ui/PresentationStack.h"
#include "core/ui/ScreenInterfaces.h"
#include "core/util/LocalizedStrings.h"
#include "platform/MainQueue.h"

#include <QPointer>
#include <QSet>

namespace {

// On the main queue now, else queued there.
void onMainQueue(MainQueue::Task task)
{
    if (MainQueue::isMainThread())
        task();
    else
        MainQueue::async(std::move(task));
}

BookshelfQueryState::UserType currentUserType()
{
    if (Utility::isUserTypeTeacher())
        return BookshelfQueryState::UserType::Teacher;
    if (Utility::isUserTypeStudent())
        return BookshelfQueryState::UserType::Student;
    return BookshelfQueryState::UserType::Other;
}

// Set while the user has been told that the shelf can't be read; a refresh
// asked for many times (a search, every sync) tells it once. Main queue only.
bool shelfQueryFailureShown = false;

// An unreadable library must not look like an empty one.
void showShelfQueryFailure()
{
    if (shelfQueryFailureShown)
        return;
    shelfQueryFailureShown = true;
    KLAlert::displayAlert(SessionState::shared().strAppName(), CustomLocalizedString("ID_LIBRARY_NOT_READ_MSG"),
                          CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
}

} // namespace

BookshelfShelf::BookshelfShelf(BookshelfManager &owner, BookshelfStores &stores) : m_owner(owner), m_stores(stores) {}

void BookshelfShelf::updateBookshelf()
{
    // Callers are on the main queue; one posted there runs as soon as it can.
    onMainQueue([bookshelf = m_owner.shared_from_this()] { bookshelf->shelf().runShelfQuery(false, {}); });
}

void BookshelfShelf::reloadBookshelf()
{
    MainQueue::async([bookshelf = m_owner.shared_from_this()] { bookshelf->shelf().requestShelfQuery(false, true); });
}

void BookshelfShelf::forceReloadBookshelf()
{
    MainQueue::async([bookshelf = m_owner.shared_from_this()] { bookshelf->shelf().requestShelfQuery(true, false); });
}

void BookshelfShelf::requestShelfQuery(bool force, bool resetSort)
{
    if (m_shelfQueryRunning) {
        // The waiting query starts after the running one and reads everything
        // afresh then, so one is enough however many asked meanwhile.
        m_shelfQueryWaiting = true;
        m_waitingForce = m_waitingForce || force;
        m_waitingResetSort = m_waitingResetSort || resetSort;
        return;
    }
    startShelfQuery(force, resetSort);
}

void BookshelfShelf::startShelfQuery(bool force, bool resetSort)
{
    m_shelfQueryRunning = true;
    if (resetSort)
        m_owner.configureDefaultSortTypeForMultiTenant();
    runShelfQuery(force, [bookshelf = m_owner.shared_from_this()] {
        BookshelfShelf &shelf = bookshelf->shelf();
        shelf.m_shelfQueryRunning = false;
        if (shelf.m_shelfQueryWaiting) {
            const bool waitingForce = shelf.m_waitingForce;
            const bool waitingResetSort = shelf.m_waitingResetSort;
            shelf.m_shelfQueryWaiting = shelf.m_waitingForce = shelf.m_waitingResetSort = false;
            shelf.startShelfQuery(waitingForce, waitingResetSort);
        }
    });
}

void BookshelfShelf::runShelfQuery(bool force, std::function<void()> done)
{
    const QStringList assigned = WebServices::singletonInstance()->arrUserProductIDs().get();
    const QSet<QString> assignedSet(assigned.cbegin(), assigned.cend());
    QStringList ids;
    for (const QString &id : m_stores.records.bookShelfProductsData().get().keys()) {
        if (assignedSet.contains(id))
            ids.append(id);
    }
    // The library screen's search text, wherever it stands on the stack: a
    // folder on top is searched with it too.
    QString searchText;
    if (LibraryIconsReceiver *library = LibraryScreen::receiver(LibraryScreen::libraryOnStack()))
        searchText = library->librarySearchText();
    BookshelfQueryState state;
    state.filters = FilterState::shared().dicFilterForSQLQuery().snapshot();
    state.userType = currentUserType();
    state.selectedResourceType = m_owner.selectedResourceType();
    state.sortType = m_owner.bookShelfDataDefaultSortType();
    state.currentFolderParentId = m_owner.currentFolderParentId();

    Queues::shared().databaseQueue().async(
        [bookshelf = m_owner.shared_from_this(), ids, searchText, state, force, done = std::move(done)] {
            const Result<QStringList> shelf = DatabaseConnect::updateBookShelf(searchText, ids, state);
            if (!shelf)
                qCWarning(lcBookshelf) << "Bookshelf query failed; the shelf shown stays:" << shelf.message();
            // The screen on top is looked at where the stack changes, so the one
            // on top when the list arrives is the one that gets it.
            MainQueue::async([bookshelf, shelf, force, done, folder = state.currentFolderParentId] {
                // A list made for a folder that is no longer the open one (its
                // screen closed meanwhile) belongs to no screen now.
                if (!shelf) {
                    showShelfQueryFailure();
                } else if (bookshelf->currentFolderParentId() != folder) {
                    qCInfo(lcBookshelf) << "Shelf list of folder" << folder << "dropped: no longer open";
                } else {
                    shelfQueryFailureShown = false;
                    bookshelf->bookShelfProductIDList().set(shelf.value());
                    ScreenKind kind = ScreenKind::Other;
                    if (BookshelfScreenEvents *screen = BookshelfScreens::topReceiver(
                            BookshelfScreens::Grids, QString(), BookshelfScreens::DetailTest::SameProduct, &kind)) {
                        // Only the library screen is ever told to reload whole.
                        screen->populateViewWithProducts(shelf.value(), force && kind == ScreenKind::Library);
                    }
                }
                if (done)
                    done();
            });
        });
}

void BookshelfShelf::reloadCollectionView()
{
    onMainQueue([] {
        BookshelfScreens::sendNow(BookshelfScreens::Grids, QString(),
                                  [](BookshelfScreenEvents &screen, ScreenKind) { screen.reloadCollectionView(); });
    });
}

void BookshelfShelf::reloadBookshelfForTheme(const QString &themeId)
{
    onMainQueue([themeId] {
        for (QObject *screen : PresentationStack::shared().screens()) {
            if (ScreenInterfaces::kindOf(screen) != ScreenKind::Library)
                continue;
            if (auto *library = qobject_cast<BookshelfScreenEvents *>(screen))
                library->reloadViewForTheme(themeId);
            return;
        }
    });
}

void BookshelfShelf::startSyncViewAnimation()
{
    m_syncAnimationAsked.store(true);
    onMainQueue([] {
        if (LibraryIconsReceiver *library = LibraryScreen::receiver(LibraryScreen::libraryOnTop()))
            library->startSyncViewAnimation();
    });
}

void BookshelfShelf::stopSyncViewAnimation()
{
    m_syncAnimationAsked.store(false);
    onMainQueue([] {
        if (LibraryIconsReceiver *library = LibraryScreen::receiver(LibraryScreen::libraryOnTop()))
            library->stopSyncViewAnimation();
    });
}

bool BookshelfShelf::isSyncViewAnimating()
{
    if (!MainQueue::isMainThread())
        return m_syncAnimationAsked.load();
    LibraryIconsReceiver *library = LibraryScreen::receiver(LibraryScreen::libraryOnTop());
    return library && library->isSyncViewAnimating();
}
