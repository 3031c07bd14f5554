#include "core/bookshelf/BookshelfHooks.h"

#include "core/bookshelf/BookshelfManager.h"
#include "core/bookshelf/ProductDownloadServices.h"
#include "core/state/DataFolders.h"
#include "core/ui/PresentationStack.h"
#include "core/ui/ScreenInterfaces.h"
#include "core/ui/UiServices.h"
#include "core/util/SafePath.h"
#include "platform/Log.h"

#include <QDir>

namespace {

bool g_launchInProgress = false;

// The product's local path: its folder, or the one file a single-file
// product's folder holds.
QString localPathOf(const QString &productId)
{
    const QString folder = SafePath::safePathComponent(DataFolders::shared().productDownloadPath(), productId);
    if (folder.isEmpty())
        return {};
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot);
    return files.size() == 1 ? folder + QLatin1Char('/') + files.first() : folder;
}

// Until the launch area is built: the path, then the top screen's segue to
// the launch screen.
void launchOnTopScreen(const QString &productId)
{
    const QString path = localPathOf(productId);
    if (path.isEmpty()) {
        qCWarning(lcLaunch) << "Product" << productId << "has no local path; not opened";
        return;
    }
    BookshelfManager::singletonInstance()->setLaunchedProductPath(path);
    const char *segue = nullptr;
    switch (ScreenInterfaces::topScreenKind()) {
    case ScreenKind::Library:
        segue = BookshelfLaunchSegues::kFromLibrary;
        break;
    case ScreenKind::Folder:
        segue = BookshelfLaunchSegues::kFromFolder;
        break;
    case ScreenKind::ProductDetail:
        segue = BookshelfLaunchSegues::kFromProductDetail;
        break;
    default:
        qCInfo(lcLaunch) << "No library or detail screen on top: product" << productId << "not opened";
        return;
    }
    if (ScreenPlatform *screens = UiServices::screens())
        screens->performSegue(PresentationStack::shared().top(), QString::fromLatin1(segue));
}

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
    h.launchProduct = launchOnTopScreen;
    // The offline road of the reader-data sync: open at once, one at a time.
    h.syncAndGetReaderDataWithServer = [] {
        if (g_launchInProgress)
            return;
        g_launchInProgress = true;
        const QString productId = BookshelfManager::singletonInstance()->launchBookID();
        bookshelfHooks().launchProduct(productId);
        g_launchInProgress = false;
    };
    h.updateContentWithProductID = [](const QString &productId) {
        BookshelfManager::singletonInstance()->updateContentWithProductID(productId);
    };
    // The set-up dialog's area is not built yet: the press is only logged.
    h.setupPSSDialogWorkflowForProduct = [](const QString &productId) {
        qCInfo(lcLaunch) << "External tool set-up not available yet for product" << productId;
    };
    return h;
}

BookshelfHooks &storage()
{
    static BookshelfHooks hooks = defaults();
    return hooks;
}

} // namespace

bool isProductLaunchInProgress()
{
    return g_launchInProgress;
}

BookshelfHooks &bookshelfHooks()
{
    return storage();
}

void resetBookshelfHooks()
{
    storage() = defaults();
}
