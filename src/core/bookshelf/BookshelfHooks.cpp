#include "core/bookshelf/BookshelfHooks.h"

#include "core/bookshelf/BookshelfManager.h"
#include "core/bookshelf/ProductDownloadServices.h"
#include "core/state/LaunchContext.h"

namespace {

BookshelfHooks defaults()
{
    BookshelfHooks h;
    h.requestForProductDownloading = [](const QString &downloadPath, const QString &productId) {
        ProductDownloadServices::sharedInstance().requestForProductDownloading(downloadPath, productId);
    };
    h.requestForCancelDownloading = [](const QString &productId, const QString &downloadPath) {
        ProductDownloadServices::sharedInstance().requestForCancelDownloading(productId, downloadPath);
    };
    h.queuedProductIds = [] { return ProductDownloadServices::sharedInstance().queuedProductIds(); };
    h.unZipEBook = [](const QString &productId) { BookshelfManager::singletonInstance()->unZipEBook(productId); };
    h.launchProduct = [](const QString &productId) { BookshelfManager::singletonInstance()->launchProduct(productId); };
    // Stand-in until the reader-data sync: the offline road, the book opened
    // at once, one opening at a time.
    h.syncAndGetReaderDataWithServer = [] {
        LaunchContext &launch = LaunchContext::shared();
        if (launch.isProductLaunchInProgress())
            return;
        launch.setIsProductLaunchInProgress(true);
        bookshelfHooks().launchProduct(launch.launchBookID());
        launch.setIsProductLaunchInProgress(false);
    };
    h.updateContentWithProductID = [](const QString &productId) {
        BookshelfManager::singletonInstance()->updateContentWithProductID(productId);
    };
    h.setupPSSDialogWorkflowForProduct = [](const QString &productId) {
        BookshelfManager::singletonInstance()->setupPSSDialogWorkflowForProduct(productId);
    };
    return h;
}

BookshelfHooks &storage()
{
    static BookshelfHooks hooks = defaults();
    return hooks;
}

} // namespace

BookshelfHooks &bookshelfHooks()
{
    return storage();
}

void resetBookshelfHooks()
{
    storage() = defaults();
}
