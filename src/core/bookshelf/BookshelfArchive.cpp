// Archiving: a product's content removed from the computer and its record
// back to not downloaded; the reset of records, rows and confirmed reader
// data; and the content-not-found alert that archives a product.
#include "core/bookshelf/BookshelfArchive.h"

#include "core/bookshelf/BookshelfLog.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/bookshelf/ProductState.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/readerdb/DatabaseReaderConnect.h"
#include "core/services/UtilityNetwork.h"
#include "core/state/DataFolders.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsStore.h"
#include "core/ui/BookshelfScreenEvents.h"
#include "core/ui/KLAlert.h"
#include "core/ui/PresentationStack.h"
#include "core/ui/ScreenInterfaces.h"
#include "core/ui/UiServices.h"
#include "core/ui/UtilityLoaders.h"
#include "core/util/LocalizedStrings.h"
#include "platform/FileRemoval.h"
#include "platform/MainQueue.h"

#include <QDir>

namespace {

// The archive run's work starts this long after the call.
constexpr int kArchiveDelayMs = 1000;

// Main queue only: the view the loaders of bookshelf operations go over.
QObject *mainContentView()
{
    // Gives null while no screen platform is set, so the loader calls must be ready for a null
    // view.
    ScreenPlatform *screens = UiServices::screens();
    return screens ? screens->mainContentView() : nullptr;
}

// On the main thread the task has run before this returns; from any other thread it is only
// queued. Callers must not count on its effect being there afterwards.
void onMainQueue(MainQueue::Task task)
{
    if (MainQueue::isMainThread())
        task();
    else
        MainQueue::async(std::move(task));
}

void stopMainWindowLoader()
{
    onMainQueue([] { Utility::stopHSLoaderInView(mainContentView()); });
}

} // namespace

// The owner must already be held by a shared_ptr when the archiving methods are called: they take
// weak_from_this or shared_from_this from it to outlive their queue hops, and the latter throws on
// an object without one.
BookshelfArchive::BookshelfArchive(BookshelfManager &owner, BookshelfStores &stores) : m_owner(owner), m_stores(stores)
{
}

bool BookshelfArchive::removeProductFiles(const QString &productId)
{
    if (!ProductRecords::isAcceptableProductId(productId)) {
        qCWarning(lcBookshelf) << "Nothing removed: not a product id:" << productId;
        return false;
    }
    const QString folder = DataFolders::shared().productDownloadPath();
    // A relative folder would be resolved against the process's working directory, so it counts as
    // no folder at all.
    if (folder.isEmpty() || QDir::isRelativePath(folder)) {
        qCWarning(lcBookshelf) << "Nothing removed: no products folder";
        return false;
    }
    bool removed = true;
    // Both names are tried even when the first fails: for "123" these are "123" and "123.zip". One
    // failure is enough for the result to be false.
    for (const QString &name : {productId, QString(productId + QStringLiteral(".zip"))}) {
        const Status status = FileRemoval::removeEntryInside(folder, name);
        if (!status.ok()) {
            qCInfo(lcBookshelf) << "Not removed:" << status.message();
            removed = false;
        }
    }
    return removed;
}

void BookshelfArchive::archiveProduct(const QString &productId)
{
    // The id must be in the list before the run is started, since the run works from the list and
    // takes no id of its own.
    m_stores.records.arrArchiveEBooks().modify([&](QStringList &ids) { ids.append(productId); });
    archiveProducts();
}

void BookshelfArchive::storeProgressText(const QString &productId, const QString &progress)
{
    // Looked up and written inside one modify, so the record cannot vanish between the two; an
    // unknown id adds no record.
    m_stores.records.bookShelfProductsData().modify([&](auto &records) {
        const auto it = records.find(productId);
        if (it != records.end())
            it->insert(QString::fromLatin1(ProductRecordKeys::kProductProgess), progress);
    });
}

void BookshelfArchive::archiveProducts()
{
    onMainQueue([] {
        Utility::startHSLoaderInView(mainContentView(), CustomLocalizedString("ID_APPLICATION_ARCHIVING_MSG"),
                                     QString());
    });
    // Held weakly, so the waiting second does not keep a dropped bookshelf alive. Once locked, the
    // shared pointer is passed on to the main queue step and keeps it alive to the end of the run.
    Queues::shared().operationsQueue().after(kArchiveDelayMs, [weak = m_owner.weak_from_this()] {
        // A bookshelf dropped meanwhile (signed out) archives nothing more.
        const std::shared_ptr<BookshelfManager> bookshelf = weak.lock();
        // The loader was put up before the wait, so this early way out has to take it down too.
        if (!bookshelf) {
            stopMainWindowLoader();
            return;
        }
        // The run archives what the list holds now; ids added later wait
        // for the next run.
        const QStringList snapshot = bookshelf->arrArchiveEBooks().get();
        // Posted to the main queue ahead of the end below, so the row writes
        // are queued before the shelf query that reads them.
        bookshelf->archive().resetProductsData(snapshot);
        // A removal that fails is logged there and does not stop the run: the remaining ids are
        // still handled.
        for (const QString &productId : snapshot)
            removeProductFiles(productId);
        // Posted after the reset and after the file removal, so the screen refreshed here finds
        // records already reset.
        MainQueue::async([bookshelf, snapshot] {
            bookshelf->dicPreprocessingMessage().modify([&](QMap<QString, QVariantMap> &messages) {
                for (const QString &productId : snapshot)
                    messages.remove(productId);
            });
            // One entry leaves the list per snapshot entry: with 7 in the snapshot once and added
            // again since, one 7 stays for the next run.
            bookshelf->arrArchiveEBooks().modify([&](QStringList &list) {
                for (const QString &productId : snapshot)
                    list.removeOne(productId);
            });
            // Asked for only now, because the user may have changed screens while the run was
            // waiting or removing files.
            QObject *top = PresentationStack::shared().top();
            switch (ScreenInterfaces::kindOf(top)) {
            case ScreenKind::Library:
            case ScreenKind::Folder:
                bookshelf->shelf().updateBookshelf();
                break;
            case ScreenKind::ProductDetail:
                // Whichever product it shows: it reads its own record again.
                if (auto *detail = qobject_cast<BookshelfScreenEvents *>(top))
                    detail->setProductData();
                break;
            default:
                break;
            }
        });
        // Queued behind the main queue step above, so the loader goes after the refresh has been
        // started.
        stopMainWindowLoader();
        SettingsStore::shared().saveAppSettings();
    });
}

void BookshelfArchive::resetProductsData(const QStringList &productIds)
{
    // Records are changed on the main queue only. The call made again there holds the bookshelf,
    // so the references in this object stay valid until it runs.
    if (!MainQueue::isMainThread()) {
        MainQueue::async([bookshelf = m_owner.shared_from_this(), productIds] {
            bookshelf->archive().resetProductsData(productIds);
        });
        return;
    }
    // Read once, so the whole batch deletes reader data of the same user.
    const QString userName = SessionState::shared().strUserName();
    for (const QString &productId : productIds) {
        if (!ProductRecords::isAcceptableProductId(productId)) {
            qCWarning(lcBookshelf) << "Reset skipped: not a product id:" << productId;
            continue;
        }
        std::optional<ProductRecord> found = m_owner.record(productId);
        if (!found)
            continue;
        ProductState::markArchived(*found);
        m_owner.storeRecord(productId, *found);
        // Compared by value, not position. If the last id is skipped above, no task of this loop
        // stops the loader; archiveProducts therefore stops it itself as well.
        const bool last = productId.compare(productIds.last(), Qt::CaseInsensitive) == 0;
        // The task writes its own copy, the record as it stands now, whatever happens to the
        // stored one before the database queue gets there.
        Queues::shared().databaseQueue().async([bookshelf = m_owner.shared_from_this(), copy = *found, last] {
            DatabaseConnect::updateDataToProductTable(copy);
            bookshelf->shelf().reloadCollectionView();
            if (last)
                stopMainWindowLoader();
        });
        // The user name and the content id are the only fields set here to tell the deletion whose
        // data of which product is meant.
        DataObjectReaderVO data;
        data.userName = userName;
        data.content_id = productId;
        Queues::shared().readerDatabaseQueue().async(
            [data] { DatabaseReaderConnect::deleteDataFromProductInformationTable(data); });
    }
}

void BookshelfArchive::displayDownloadCorruptedErrorMessageForProduct(const QString &productId)
{
    // Called on the main thread, this shows the alert before returning; from elsewhere it is
    // queued, with the bookshelf kept alive until then.
    onMainQueue([bookshelf = m_owner.shared_from_this(), productId] {
        KLAlert::displayAlert(SessionState::shared().strAppName(),
                              CustomLocalizedString(Utility::isUserTypeStudent() ? "ID_CONTENT_NOT_FOUND_MSG_LEARNER"
                                                                                 : "ID_CONTENT_NOT_FOUND_MSG_TEACHER"),
                              CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
        // The alert only informs: the archive goes ahead whatever is pressed.
        bookshelf->arrArchiveEBooks().modify([&](QStringList &list) { list.append(productId); });
        bookshelf->archive().archiveProducts();
    });
}
