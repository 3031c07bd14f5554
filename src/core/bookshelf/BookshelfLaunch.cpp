// Opening a product and the external tool's set-up.
#include "core/bookshelf/BookshelfManager.h"

#include "core/bookshelf/BookshelfLog.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/services/TincanOperations.h"
#include "core/services/TokenServices.h"
#include "core/services/UtilityNetwork.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"
#include "core/state/LaunchContext.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/ui/KLAlert.h"
#include "core/ui/PresentationStack.h"
#include "core/ui/ScreenInterfaces.h"
#include "core/ui/UiServices.h"
#include "core/ui/UtilityLoaders.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/SafePath.h"
#include "core/util/ValueText.h"
#include "platform/MainQueue.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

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

// The attempt record and a new time-spent count, while a user is signed in.
void startLearningRecords(const QString &productId)
{
    if (TincanOperations *tincan = TincanOperations::sharedInstance()) {
        tincan->setTinCanForAttemptingProduct(productId);
        tincan->initializeTinCanForTimeSpentOnProduct();
    }
}

QString firstExisting(const QString &folder, const QStringList &names)
{
    for (const QString &name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

} // namespace

QStringList BookshelfManager::launchFileNames(const QString &productId, const QString &productType)
{
    const auto named = [&](const char *extension) {
        return QString(productId + QLatin1Char('.') + QLatin1String(extension));
    };
    if (productType == QLatin1String("video"))
        return {named("mp4"), named("mov"), named("avi")};
    if (productType == QLatin1String("audio"))
        return {named("mp3")};
    if (productType == QLatin1String("simulation") ||
        productType.compare(QLatin1String("course"), Qt::CaseInsensitive) == 0)
        return {QStringLiteral("index.htm"), QStringLiteral("index.html")};
    if (productType == QLatin1String("game"))
        return {QStringLiteral("index.html"), QStringLiteral("index.htm")};
    return {};
}

QString BookshelfManager::launchFilePath(const QString &productId, const QString &productType)
{
    const QString folder = SafePath::safePathComponent(DataFolders::shared().productDownloadPath(), productId);
    if (folder.isEmpty())
        return {};
    return firstExisting(folder, launchFileNames(productId, productType));
}

bool BookshelfManager::isDocumentType() const
{
    static const char *const documentTypes[] = {"excel", "word", "doc", "docx", "ppt", "pptx", "xls", "xlsx", "pdf"};
    const QString type = launchedProductType();
    for (const char *document : documentTypes) {
        if (type.compare(QLatin1String(document), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void BookshelfManager::launchProduct(const QString &productId)
{
    preserveLaunchProductID(productId);
    const std::optional<ProductRecord> found = record(productId);
    const ProductRecord values = found.value_or(ProductRecord());
    const QString type = ValueText::textForm(values.value(QString::fromLatin1(kProductType)));
    setLaunchedProductType(type);
    setLaunchBookTitle(ValueText::textForm(values.value(QString::fromLatin1(kTitle))));
    const auto anyCase = [&type](const char *name) {
        return type.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    if (type == QLatin1String("ebook") || type == QLatin1String("ePub")) {
        launchBook(productId);
    } else if (type == QLatin1String("audio") || type == QLatin1String("video")) {
        launchAudioVideo(productId);
    } else if (type == QLatin1String("simulation") || anyCase("course") || type == QLatin1String("game")) {
        launchMiscellaneousProduct(productId);
    } else if (anyCase("pdf") || isDocumentType() || anyCase("EXT_RESOURCE") || anyCase("External Resources")) {
        launchOnTopScreen(productId);
    } else if (anyCase("link")) {
        openLink(ValueText::textForm(values.value(QString::fromLatin1(kDownloadPath))));
        removeMainLoader();
    } else if (anyCase("LTI_TOOL")) {
        openLtiTool(productId);
        removeMainLoader();
    } else {
        // A type nothing opens is no sign of damaged content: the product stays.
        qCInfo(lcLaunch) << "Product" << productId << "has a type no launch opens";
        removeMainLoader();
        showUnsupportedFormat();
    }
    // Every launch, whatever its end: the modified date, then the guard freed
    // two seconds later.
    // A bookshelf gone by then (sign-out) frees no guard of the next session.
    Queues::shared().databaseQueue().async([productId, bookshelf = weak_from_this()] {
        DatabaseConnect::updateModifiedDateForProduct(productId);
        MainQueue::after(kLaunchGuardReleaseMs, [bookshelf] {
            if (bookshelf.lock())
                LaunchContext::shared().setIsProductLaunchInProgress(false);
        });
    });
}

void BookshelfManager::launchedContentErrorHandling(const QString &productId)
{
    removeMainLoader();
    const QString folder = SafePath::safePathComponent(DataFolders::shared().productDownloadPath(), productId);
    const QStringList names = folder.isEmpty()
                                  ? QStringList()
                                  : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &name : names) {
        if (name.contains(productId)) {
            showUnsupportedFormat();
            return;
        }
    }
    displayDownloadCorruptedErrorMessageForProduct(productId);
}

void BookshelfManager::removeMainLoader()
{
    ScreenPlatform *screens = UiServices::screens();
    Utility::stopHSLoaderInView(screens ? screens->mainContentView() : nullptr);
}

void BookshelfManager::showUnsupportedFormat()
{
    KLAlert::displayAlert(SessionState::shared().strAppName(),
                          CustomLocalizedString("ID_FILE_FORMAT_NOT_SUPPORTED_MSG"),
                          CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
}

void BookshelfManager::openLink(const QString &address)
{
    // Only a web address reaches the browser: a server-given link never opens
    // a local file or another kind of address.
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        qCInfo(lcLaunch) << "Link refused: not a web address";
        showUnsupportedFormat();
        return;
    }
    Utility::openSafariControllerWithURL(address);
}

QString BookshelfManager::launchToken()
{
    const QString token = TokenServices::savedToken();
    return token.isEmpty() ? QStringLiteral("(null)") : token;
}

void BookshelfManager::openLtiTool(const QString &productId)
{
    const QString token = BookshelfManager::launchToken();
    const QString server = WebServices::singletonInstance()->strServerURL().get();
    // Each value encoded on its own: a "+" or "&" in the token stays in the token.
    const QString address = server + QStringLiteral("/ltiConsumerLauncher/ltiLauncher.htm?productid=") +
                            QString::fromLatin1(QUrl::toPercentEncoding(productId)) + QStringLiteral("&token=") +
                            QString::fromLatin1(QUrl::toPercentEncoding(token));
    openLink(address);
}

void BookshelfManager::launchAudioVideo(const QString &productId)
{
    const QString path = launchFilePath(productId, launchedProductType());
    if (path.isEmpty()) {
        qCInfo(lcLaunch) << "No media file for product" << productId;
        displayDownloadCorruptedErrorMessageForProduct(productId);
        return;
    }
    // The folder screen has its own segue to the media screen: audio and video
    // open from it as HTML products do.
    performLaunchSegue(launchSegueOnTop(true), path);
    startLearningRecords(productId);
}

void BookshelfManager::launchMiscellaneousProduct(const QString &productId)
{
    removeMainLoader();
    const QString path = launchFilePath(productId, launchedProductType());
    if (path.isEmpty()) {
        qCInfo(lcLaunch) << "No start page for product" << productId;
        displayDownloadCorruptedErrorMessageForProduct(productId);
        return;
    }
    performLaunchSegue(launchSegueOnTop(true), path);
    startLearningRecords(productId);
}

void BookshelfManager::launchOnTopScreen(const QString &productId)
{
    // Stand-in until the document and external-tool launches: the local
    // path, then the top screen's segue to the media and web screen.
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

void BookshelfManager::setupPSSDialogWorkflowForProduct(const QString &productId)
{
    // Stand-in until the external-tool credential workflow: the press is only logged.
    qCInfo(lcLaunch) << "External tool set-up not available yet for product" << productId;
}
