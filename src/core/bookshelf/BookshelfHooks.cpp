#include "core/bookshelf/BookshelfHooks.h"

#include "core/bookshelf/BookshelfManager.h"
#include "core/bookshelf/ProductDownloadServices.h"
#include "platform/Log.h"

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
    h.launchProduct = [](const QString &productId) {
        qCInfo(lcLaunch) << "No launcher yet: product" << productId << "not opened";
    };
    // The offline road of the reader-data sync: open at once.
    h.syncAndGetReaderDataWithServer = [] {
        const QString productId = BookshelfManager::singletonInstance()->launchBookID();
        bookshelfHooks().launchProduct(productId);
    };
    h.updateContentWithProductID = [](const QString &productId) {
        BookshelfManager::singletonInstance()->updateContentWithProductID(productId);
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
