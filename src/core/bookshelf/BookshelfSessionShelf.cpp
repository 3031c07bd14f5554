/*
 * Passes the session's requests on to the bookshelf, so session code can drive it through an
 * interface. Calls go either to the shared bookshelf object or straight to the stores for records,
 * downloads and themes. Most methods add no logic; the title lookup, the emptying and the rebuild
 * do work of their own. The rebuild moves from the database queue to the main queue, where records
 * are stored before the shelf query runs.
 */
#include "core/bookshelf/BookshelfSessionShelf.h"

#include "core/bookshelf/BookshelfManager.h"
#include "core/bookshelf/ProductCatalogueServices.h"
#include "core/bookshelf/ProductThumbnailDownload.h"
#include "core/services/WebServices.h"
#include "core/state/BookshelfStores.h"
#include "core/state/Queues.h"
#include "core/util/ValueText.h"

namespace {

std::shared_ptr<BookshelfManager> bookshelf()
{
    return BookshelfManager::singletonInstance();
}

} // namespace

void BookshelfSessionShelf::cleanLaunchProductID()
{
    bookshelf()->cleanLaunchProductID();
}

void BookshelfSessionShelf::clearPreviousUserSettings()
{
    BookshelfManager::clearPreviousUserSettings();
}

void BookshelfSessionShelf::releaseBookshelf()
{
    BookshelfManager::releaseSingletonInstance();
}

void BookshelfSessionShelf::setPreProcessingSessionIDs(quint64 id)
{
    BookshelfManager::setPreProcessingSessionIDs(id);
}

void BookshelfSessionShelf::configureDefaultResourceTypeForMultiTenant()
{
    bookshelf()->configureDefaultResourceTypeForMultiTenant();
}

// An unknown id yields a default-made record instead of an error, so it ends like a record without
// a valid title: with empty text.
QString BookshelfSessionShelf::productTitle(const QString &productId)
{
    const ProductRecord record = BookshelfManager::stores().records.bookShelfProductsData().read(
        [&](const QMap<QString, ProductRecord> &records) { return records.value(productId); });
    const QVariant title = record.value(QString::fromLatin1(ProductRecordKeys::kTitle));
    return ValueText::isValidText(title) ? ValueText::textForm(title) : QString();
}

void BookshelfSessionShelf::manageCatalogueServiceRequest(quint64 mode, CatalogueAnswer answer)
{
    ProductCatalogueServices::manageCatalogueServiceRequestForAction(mode, std::move(answer));
}

void BookshelfSessionShelf::callForProductIconsDownload(const QVariantMap &reply, std::function<void(bool)> completion)
{
    ProductThumbnailDownload::create(BookshelfManager::stores().records, bookshelf())
        ->callForProductIconsDownload(reply, std::move(completion));
}

QStringList BookshelfSessionShelf::getProductIdList()
{
    return bookshelf()->getProductIdList();
}

// Replaces the id list alone; records and screens are not touched here, and the next successful
// shelf query for the open folder overwrites the list.
void BookshelfSessionShelf::setBookShelfProductIDList(const QStringList &ids)
{
    BookshelfManager::stores().records.bookShelfProductIDList().set(ids);
}

void BookshelfSessionShelf::startUnzippingProcess(const QStringList &ids)
{
    bookshelf()->startUnzippingProcess(ids);
}

void BookshelfSessionShelf::startReaderThemeSyncProcess()
{
    BookshelfManager::startReaderThemeSyncProcess();
}

void BookshelfSessionShelf::reloadBookshelf()
{
    bookshelf()->reloadBookshelf();
}

void BookshelfSessionShelf::startSyncViewAnimation()
{
    bookshelf()->startSyncViewAnimation();
}

void BookshelfSessionShelf::stopSyncViewAnimation()
{
    bookshelf()->stopSyncViewAnimation();
}

// On the main thread the library screen on top is asked; on other threads the answer is the last
// start or stop request, whether or not a screen showed it.
bool BookshelfSessionShelf::isSyncViewAnimating()
{
    return bookshelf()->isSyncViewAnimating();
}

QStringList BookshelfSessionShelf::productsDownloading()
{
    return BookshelfManager::stores().downloads.arrBooksDownloading().get();
}

QStringList BookshelfSessionShelf::readerThemesDownloading()
{
    return BookshelfManager::stores().themes.arrReaderThemesDownloading().get();
}

void BookshelfSessionShelf::cancelDownloadZipFile(const QString &productId, const QString &cancelType)
{
    bookshelf()->cancelDownloadZipFile(productId, cancelType);
}

void BookshelfSessionShelf::cancelDownloadReaderThemeZipFile(const QString &readerThemeId)
{
    bookshelf()->cancelDownloadReaderThemeZipFile(readerThemeId);
}

// Memory only: the stored product rows stay, so rebuildShelfFromDatabase can fill the shelf again.
void BookshelfSessionShelf::emptyShelf()
{
    ShelfRecords &records = BookshelfManager::stores().records;
    records.bookShelfProductsData().set({});
    records.bookShelfProductIDList().set({});
}

// Unlike reloadBookshelf, this keeps the current sort type and has the library screen, when on
// top, reload whole.
void BookshelfSessionShelf::forceReloadBookshelf()
{
    bookshelf()->forceReloadBookshelf();
}

// The records of assigned ids the shelf lacks, from their stored rows (read on
// the database queue), then the shelf reloaded.
void BookshelfSessionShelf::rebuildShelfFromDatabase()
{
    Queues::shared().databaseQueue().async([] {
        const std::shared_ptr<BookshelfManager> shelf = bookshelf();
        // A snapshot: records rebuilt in the loop are stored later on the main queue and don't
        // show up here. With 11 held and 11, 12, 13 assigned, rows are read for 12 and 13.
        const auto records = shelf->bookShelfProductsData().get();
        bool missing = false;
        for (const QString &productId : WebServices::singletonInstance()->arrUserProductIDs().get()) {
            if (records.contains(productId))
                continue;
            shelf->getProductsDataFromDBForProduct(productId);
            missing = true;
        }
        // The reload is queued on the main queue behind the record stores, so its query sees them.
        // An empty id list also needs it, even when no record was missing.
        if (missing || shelf->bookShelfProductIDList().get().isEmpty())
            shelf->reloadBookshelf();
    });
}
