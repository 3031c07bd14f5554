// Opening a product and the external tool's set-up.
#include "core/bookshelf/BookshelfManager.h"

#include "core/bookshelf/BookshelfLog.h"
#include "core/state/DataFolders.h"
#include "core/state/LaunchContext.h"
#include "core/ui/PresentationStack.h"
#include "core/ui/ScreenInterfaces.h"
#include "core/ui/UiServices.h"
#include "core/util/SafePath.h"

#include <QDir>

namespace {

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

} // namespace

void BookshelfManager::launchProduct(const QString &productId)
{
    // Stand-in until the media, document and external-tool launches: the
    // path, then the top screen's segue to the launch screen, whatever the type.
    const QString path = localPathOf(productId);
    if (path.isEmpty()) {
        qCWarning(lcLaunch) << "Product" << productId << "has no local path; not opened";
        return;
    }
    LaunchContext::shared().setLaunchedProductPath(path);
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

void BookshelfManager::setupPSSDialogWorkflowForProduct(const QString &productId)
{
    // Stand-in until the external-tool credential workflow: the press is only logged.
    qCInfo(lcLaunch) << "External tool set-up not available yet for product" << productId;
}
