#include "core/bookshelf/BookshelfInstall.h"

#include "core/bookshelf/BookshelfManager.h"
#include "core/bookshelf/ProductCatalogueServices.h"
#include "core/bookshelf/ProductDownloadCompletion.h"
#include "core/bookshelf/ProductThumbnailDownload.h"
#include "core/services/SessionDependencies.h"
#include "core/services/SyncManager.h"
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

void installBookshelf(SessionDependencies &session)
{
    session.clearPreviousUserSettings = [] { BookshelfManager::clearPreviousUserSettings(); };
    session.releaseBookshelf = [] { BookshelfManager::releaseSingletonInstance(); };
    session.setPreProcessingSessionIDs = BookshelfManager::setPreProcessingSessionIDs;
    session.cleanLaunchProductID = [] { bookshelf()->cleanLaunchProductID(); };
    session.configureDefaultResourceTypeForMultiTenant = [] {
        bookshelf()->configureDefaultResourceTypeForMultiTenant();
    };
    session.productTitle = [](const QString &productId) {
        const ProductRecord record = BookshelfManager::stores().records.bookShelfProductsData().read(
            [&](const QMap<QString, ProductRecord> &records) { return records.value(productId); });
        const QVariant title = record.value(QString::fromLatin1(ProductRecordKeys::kTitle));
        return ValueText::isValidText(title) ? ValueText::textForm(title) : QString();
    };
    // The bookshelf steps of the sign-in chain.
    session.manageCatalogueServiceRequest = [](quint64 mode, auto completion) {
        ProductCatalogueServices::manageCatalogueServiceRequestForAction(mode, completion);
    };
    session.callForProductIconsDownload = [](const QVariantMap &reply, std::function<void(bool)> completion) {
        ProductThumbnailDownload::create(BookshelfManager::stores().records, bookshelf())
            ->callForProductIconsDownload(reply, std::move(completion));
    };
    session.setBookShelfProductIDList = [](const QStringList &ids) {
        BookshelfManager::stores().records.bookShelfProductIDList().set(ids);
    };
    session.startUnzippingProcess = [](const QStringList &ids) { bookshelf()->startUnzippingProcess(ids); };
    session.startReaderThemeSyncProcess = [] { BookshelfManager::startReaderThemeSyncProcess(); };
    session.getProductIdList = [] { return bookshelf()->getProductIdList(); };
    session.reloadBookshelf = [] { bookshelf()->reloadBookshelf(); };
    session.stopSyncViewAnimation = [] { bookshelf()->stopSyncViewAnimation(); };
}

void installBookshelf(BookshelfStores &stores)
{
    BookshelfManager::setStores(stores);
    ProductDownloadCompletion::installDownloadReports();

    SyncOperations sync;
    sync.startSyncViewAnimation = [] { bookshelf()->startSyncViewAnimation(); };
    sync.stopSyncViewAnimation = [] { bookshelf()->stopSyncViewAnimation(); };
    sync.isSyncViewAnimating = [] { return bookshelf()->isSyncViewAnimating(); };
    sync.productsDownloading = [&stores] { return stores.downloads.arrBooksDownloading().get(); };
    sync.readerThemesDownloading = [&stores] { return stores.themes.arrReaderThemesDownloading().get(); };
    sync.cancelDownloadZipFile = [](const QString &productId, const QString &cancelType) {
        bookshelf()->cancelDownloadZipFile(productId, cancelType);
    };
    sync.cancelDownloadReaderThemeZipFile = [](const QString &themeId) {
        bookshelf()->cancelDownloadReaderThemeZipFile(themeId);
    };
    sync.emptyShelf = [&stores] {
        ShelfRecords &records = stores.records;
        records.bookShelfProductsData().set({});
        records.bookShelfProductIDList().set({});
    };
    sync.forceReloadBookshelf = [] { bookshelf()->forceReloadBookshelf(); };
    // The records of assigned ids the shelf lacks, from their stored rows (read
    // on the database queue), then the shelf reloaded.
    sync.rebuildShelfFromDatabase = [] {
        Queues::shared().databaseQueue().async([] {
            const std::shared_ptr<BookshelfManager> shelf = bookshelf();
            const auto records = shelf->bookShelfProductsData().get();
            bool missing = false;
            for (const QString &productId : WebServices::singletonInstance()->arrUserProductIDs().get()) {
                if (records.contains(productId))
                    continue;
                shelf->getProductsDataFromDBForProduct(productId);
                missing = true;
            }
            if (missing || shelf->bookShelfProductIDList().get().isEmpty())
                shelf->reloadBookshelf();
        });
    };
    SyncManager::setOperations(sync);
}
