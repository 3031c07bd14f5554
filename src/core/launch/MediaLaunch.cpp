// Opening audio, video, HTML products and documents: the file each type
// opens, the private copy media plays from, and the screen it opens on.
#include "core/launch/ProductLauncher.h"

#include "core/bookshelf/BookshelfManager.h"
#include "core/launch/LaunchLog.h"
#include "core/services/TincanOperations.h"
#include "core/state/DataFolders.h"
#include "core/state/LaunchContext.h"
#include "core/state/Queues.h"
#include "core/state/UtilityFolders.h"
#include "core/ui/DocumentOpener.h"
#include "core/ui/PresentationStack.h"
#include "core/ui/ScreenInterfaces.h"
#include "core/ui/UiServices.h"
#include "core/ui/UtilityLoaders.h"
#include "core/util/ProductKind.h"
#include "core/util/SafePath.h"
#include "platform/FileCopy.h"
#include "platform/MainQueue.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>

namespace {

std::atomic<bool> mediaCopyHardLinks{true};
// Main queue only: the media launch whose copy still counts.
quint64 currentMediaLaunch = 0;

QObject *mainContentView()
{
    ScreenPlatform *screens = UiServices::screens();
    return screens ? screens->mainContentView() : nullptr;
}

bool isType(const QString &type, const char *name)
{
    return type.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// The segue to the media and web screen from the screen on top, or none.
// Audio and video from a folder take the folder's own segue, as HTML does.
const char *launchSegueOnTop()
{
    switch (ScreenInterfaces::topScreenKind()) {
    case ScreenKind::Library:
        return BookshelfLaunchSegues::kFromLibrary;
    case ScreenKind::Folder:
        return BookshelfLaunchSegues::kFromFolder;
    case ScreenKind::ProductDetail:
        return BookshelfLaunchSegues::kFromProductDetail;
    default:
        return nullptr;
    }
}

// The path into the launch context, then the segue on the screen on top.
void performLaunchSegue(const QString &path)
{
    const char *segue = launchSegueOnTop();
    if (!segue)
        return;
    LaunchContext::shared().setLaunchedProductPath(path);
    if (ScreenPlatform *screens = UiServices::screens())
        screens->performSegue(PresentationStack::shared().top(), QString::fromLatin1(segue));
}

// The attempt record and, unless only the attempt counts, a new time-spent
// count, while a user is signed in.
void startLearningRecords(const QString &productId, bool attemptOnly = false)
{
    if (TincanOperations *tincan = TincanOperations::sharedInstance()) {
        tincan->setTinCanForAttemptingProduct(productId);
        if (!attemptOnly)
            tincan->initializeTinCanForTimeSpentOnProduct();
    }
}

// The file's real path lies in the product's real folder: a link inside a
// package never leads a launch out of it.
bool liesInFolder(const QString &path, const QString &folder)
{
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    const QString realFile = QFileInfo(path).canonicalFilePath();
    return !realFolder.isEmpty() && realFile.startsWith(realFolder + QLatin1Char('/')) && QFileInfo(realFile).isFile();
}

// What the worker of a media launch found.
struct MediaCopy
{
    bool folderMade = false;
    QString chosen; // the copy, or the product's own file when copying failed
};

MediaCopy copyMediaFile(const QString &productId, const QString &type)
{
    MediaCopy result;
    const QString hidden = Utility::createTempHiddenDir();
    result.folderMade = !hidden.isEmpty();
    if (!result.folderMade || !isAudioOrVideo(productKindOf(type)))
        return result;
    result.chosen = ProductLauncher::launchFilePath(productId, type);
    if (result.chosen.isEmpty())
        return result;
    const QString copy = hidden + QLatin1Char('/') + productId + QLatin1Char('.') + QFileInfo(result.chosen).suffix();
    const Status copied = FileCopy::copyFile(result.chosen, copy,
                                             mediaCopyHardLinks.load() ? FileCopy::Link::Allowed : FileCopy::Link::Off);
    if (copied)
        result.chosen = copy;
    else
        qCWarning(lcLaunch).noquote() << "Media copy failed; the product plays from its folder:" << copied.message();
    return result;
}

} // namespace

void ProductLauncher::setMediaCopyHardLinks(bool allowed)
{
    mediaCopyHardLinks.store(allowed);
}

QStringList ProductLauncher::launchFileNames(const QString &productId, const QString &productType)
{
    const auto named = [&](const char *extension) {
        return QString(productId + QLatin1Char('.') + QLatin1String(extension));
    };
    const ProductKind kind = productKindOf(productType);
    if (kind == ProductKind::Video)
        return {named("mp4"), named("mov"), named("avi")};
    if (kind == ProductKind::Audio)
        return {named("mp3")};
    if (kind == ProductKind::Simulation || kind == ProductKind::Course)
        return {QStringLiteral("index.htm"), QStringLiteral("index.html")};
    if (kind == ProductKind::Game)
        return {QStringLiteral("index.html"), QStringLiteral("index.htm")};
    if (kind == ProductKind::Document) {
        if (isType(productType, "word"))
            return {named("doc"), named("docx")};
        if (isType(productType, "excel"))
            return {named("xls"), named("xlsx")};
        if (isType(productType, "ppt"))
            return {named("ppt"), named("pptx")};
    }
    // Any other type names the extension; only a safe one names a file.
    if (productType.isEmpty() || !SafePath::isSafeExtension(productType))
        return {};
    return {QString(productId + QLatin1Char('.') + productType)};
}

QString ProductLauncher::launchFilePath(const QString &productId, const QString &productType)
{
    const QString folder = SafePath::safePathComponent(DataFolders::shared().productDownloadPath(), productId);
    if (folder.isEmpty())
        return {};
    const QStringList names = launchFileNames(productId, productType);
    for (const QString &name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        if (liesInFolder(path, folder))
            return path;
    }
    // "<id>.<type>": the extension in any case ("PDF" opens "<id>.pdf").
    if (names.size() == 1 && names.first().endsWith(QString(QLatin1Char('.') + productType))) {
        const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &entry : entries) {
            if (entry.compare(names.first(), Qt::CaseInsensitive) == 0 &&
                liesInFolder(folder + QLatin1Char('/') + entry, folder))
                return folder + QLatin1Char('/') + entry;
        }
    }
    return {};
}

void ProductLauncher::launchAudioVideo(const QString &productId)
{
    const QString type = LaunchContext::shared().launchedProductType();
    const quint64 launch = ++currentMediaLaunch;
    Utility::startHSLoaderInView(mainContentView());
    // The copy of a large video takes seconds: it runs off the main queue,
    // and the screen opens once it is there.
    const std::weak_ptr<BookshelfManager> weak = shelf();
    const std::shared_ptr<ProductLauncher> self = shared_from_this();
    Queues::shared().operationsQueue().async([weak, self, productId, type, launch] {
        const MediaCopy found = copyMediaFile(productId, type);
        MainQueue::async([weak, self, productId, type, launch, found] {
            const std::shared_ptr<BookshelfManager> bookshelf = weak.lock();
            // A later launch has taken over (and emptied the folder).
            if (launch != currentMediaLaunch)
                return;
            if (!bookshelf) {
                Utility::stopHSLoaderInView(mainContentView());
                return;
            }
            if (!found.folderMade) {
                self->launchedContentErrorHandling(productId);
                return;
            }
            if (!isAudioOrVideo(productKindOf(type))) {
                Utility::stopHSLoaderInView(mainContentView());
                return;
            }
            if (found.chosen.isEmpty() || !QFileInfo(found.chosen).isFile()) {
                qCInfo(lcLaunch) << "No media file for product" << productId;
                self->launchedContentErrorHandling(productId);
                return;
            }
            Utility::stopHSLoaderInView(mainContentView());
            performLaunchSegue(found.chosen);
            startLearningRecords(productId);
        });
    });
}

void ProductLauncher::launchMiscellaneousProduct(const QString &productId)
{
    removeMainLoader();
    const QString type = LaunchContext::shared().launchedProductType();
    const QString path = launchFilePath(productId, type);
    if (path.isEmpty()) {
        qCInfo(lcLaunch) << "No start page or document for product" << productId;
        if (const std::shared_ptr<BookshelfManager> bookshelf = shelf())
            bookshelf->displayDownloadCorruptedErrorMessageForProduct(productId);
        return;
    }
    if (productKindOf(type) == ProductKind::Document) {
        startLearningRecords(productId, true);
        if (!DocumentOpener::openFile(path))
            showUnsupportedFormat();
        return;
    }
    performLaunchSegue(path);
    startLearningRecords(productId);
}
