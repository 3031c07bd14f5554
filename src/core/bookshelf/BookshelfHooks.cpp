#include "core/bookshelf/BookshelfHooks.h"

#include "core/bookshelf/BookshelfManager.h"
#include "platform/Log.h"

namespace {

BookshelfHooks defaults()
{
    BookshelfHooks h;
    h.requestForProductDownloading = [](const QString &, const QString &productId) {
        qCWarning(lcDownload) << "No download queue: product" << productId << "not downloaded";
    };
    h.requestForCancelDownloading = [](const QString &, const QString &) {};
    h.queuedProductIds = [] { return QStringList(); };
    h.unZipEBook = [](const QString &productId) {
        qCInfo(lcDownload) << "Package of product" << productId << "handed over for unpacking";
    };
    h.launchProduct = [](const QString &productId) {
        qCInfo(lcLaunch) << "No launcher yet: product" << productId << "not opened";
    };
    // The offline road of the reader-data sync: open at once.
    h.syncAndGetReaderDataWithServer = [] {
        const QString productId = BookshelfManager::singletonInstance()->launchBookID();
        bookshelfHooks().launchProduct(productId);
    };
    h.updateContentWithProductID = [](const QString &productId) {
        qCInfo(lcBookshelf) << "No content update yet for product" << productId;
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
