// Opening a product: the dispatch by type.
#include "core/bookshelf/BookshelfManager.h"

#include "core/bookshelf/BookshelfLog.h"
#include "core/state/DataFolders.h"
#include "core/state/LaunchContext.h"
#include "core/ui/PresentationStack.h"
#include "core/ui/ScreenInterfaces.h"
#include "core/ui/UiServices.h"
#include "core/ui/UtilityLoaders.h"
#include "core/util/SafePath.h"
#include "core/util/ValueText.h"

#include <QDir>
#include <QFileInfo>

namespace {

using namespace ProductRecordKeys;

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

// The segue to the media and web screen from the screen on top, or none.
const char *launchSegueOnTop(bool fromFolder)
{
    switch (ScreenInterfaces::topScreenKind()) {
    case ScreenKind::Library:
        return BookshelfLaunchSegues::kFromLibrary;
    case ScreenKind::Folder:
        return fromFolder ? BookshelfLaunchSegues::kFromFolder : nullptr;
    case ScreenKind::ProductDetail:
        return BookshelfLaunchSegues::kFromProductDetail;
    default:
        return nullptr;
    }
}

// The path into the launch context, then the segue on the screen on top.
void performLaunchSegue(const char *segue, const QString &path)
{
    if (!segue)
        return;
    LaunchContext::shared().setLaunchedProductPath(path);
    if (ScreenPlatform *screens = UiServices::screens())
        screens->performSegue(PresentationStack::shared().top(), QString::fromLatin1(segue));
}

} // namespace

void BookshelfManager::launchProduct(const QString &productId)
{
    preserveLaunchProductID(productId);
    const std::optional<ProductRecord> found = record(productId);
    const ProductRecord values = found.value_or(ProductRecord());
    const QString type = ValueText::textForm(values.value(QString::fromLatin1(kProductType)));
    setLaunchedProductType(type);
    setLaunchBookTitle(ValueText::textForm(values.value(QString::fromLatin1(kTitle))));
    if (type == QLatin1String("audio") || type == QLatin1String("video"))
        launchAudioVideo(productId);
    else if (type == QLatin1String("simulation") || type.compare(QLatin1String("course"), Qt::CaseInsensitive) == 0 ||
             type == QLatin1String("game"))
        launchMiscellaneousProduct(productId);
    else
        launchOnTopScreen(productId);
}

void BookshelfManager::launchOnTopScreen(const QString &productId)
{
    // Stand-in until the book, document and external-tool launches: the
    // local path, then the top screen's segue to the media and web screen.
    const QString path = localPathOf(productId);
    if (path.isEmpty()) {
        qCWarning(lcLaunch) << "Product" << productId << "has no local path; not opened";
        return;
    }
    const char *segue = launchSegueOnTop(true);
    if (!segue) {
        qCInfo(lcLaunch) << "No library or detail screen on top: product" << productId << "not opened";
        return;
    }
    performLaunchSegue(segue, path);
}
