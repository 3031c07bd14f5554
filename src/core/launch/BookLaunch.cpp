// A book in the reader screen: its checks, the reader launch address and the
// hand-over to the reader screen.
#include "core/launch/ProductLauncher.h"

#include "core/bookshelf/BookshelfManager.h"
#include "core/launch/LaunchLog.h"
#include "core/launch/ReaderLaunchURL.h"
#include "core/services/ReaderConfigurationServices.h"
#include "core/services/TenantSettingsManager.h"
#include "core/services/TincanOperations.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"
#include "core/state/FilterState.h"
#include "core/state/LaunchContext.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/ui/KLAlert.h"
#include "core/ui/ReaderScreen.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/ProductKind.h"
#include "core/util/SafePath.h"
#include "core/util/ValueText.h"
#include "platform/MainQueue.h"

#include <QFileInfo>

namespace {

using namespace ProductRecordKeys;

const QString kThemeStyleSheet = QStringLiteral("ostrel-0.3.9.css");
// Starts with a slash because pagePathOf joins it straight onto the data folder.
const QString kEnginePage = QStringLiteral("/ostrel/web/build/index.html");

QString textOf(const ProductRecord &record, const char *name)
{
    return ValueText::textForm(record.value(QString::fromLatin1(name)));
}

QString settingsText(const QString &key)
{
    return ValueText::textForm(SettingsStore::shared().dicAppSettings().value(key));
}

void showAlert(const QString &message)
{
    KLAlert::displayAlert(SessionState::shared().strAppName(), message,
                          CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
}

// The reader engine's page opens books of the engine, and books that name none.
bool opensInEngine(const ProductRecord &record)
{
    // Only a missing key counts as naming no engine. A key with text other than the two names
    // below sends the book to its own page.
    const auto it = record.constFind(QString::fromLatin1(kRenderMetadata));
    if (it == record.constEnd())
        return true;
    const QString engine = ValueText::textForm(*it);
    return engine.compare(QLatin1String("ostrel"), Qt::CaseInsensitive) == 0 ||
           engine.compare(QLatin1String("quorl"), Qt::CaseInsensitive) == 0;
}

// Gives an empty path when there is no folder to build on, which launchBookAttempt treats like a
// missing file. Without the test, an empty data folder would turn the engine page into a path from
// the root of the disk.
QString pagePathOf(const QString &productId, bool enginePage)
{
    const DataFolders &folders = DataFolders::shared();
    if (enginePage)
        return folders.dataDownloadPath().isEmpty() ? QString() : folders.dataDownloadPath() + kEnginePage;
    // The id becomes a folder name, so it goes through SafePath first; an empty answer means no
    // path.
    const QString folder = SafePath::safePathComponent(folders.productDownloadPath(), productId);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/index.html");
}

// The signed-in user's name: the session's, else the one in the settings.
QString readerUserName()
{
    // An empty result means that neither place holds a valid name; presentReader then keeps the
    // reader closed.
    const QString session = SessionState::shared().strUserName();
    if (ValueText::isValidText(session))
        return session;
    const QVariant stored =
        SettingsStore::shared().dicAppSettings().value(QString::fromLatin1(SettingsKeys::kUserName));
    return ValueText::isValidText(stored) ? ValueText::textForm(stored) : QString();
}

} // namespace

void ProductLauncher::launchBook(const QString &productId)
{
    launchBookAttempt(productId, true);
}

// Checks the download flags, then the theme, then the page, and stops at the first that fails.
// mayInstallEngine is true for the first attempt and false for the one after an install, so one
// launch installs the engine at most once and cannot loop.
void ProductLauncher::launchBookAttempt(const QString &productId, bool mayInstallEngine)
{
    const std::shared_ptr<BookshelfManager> bookshelf = shelf();
    // An unknown id or an absent bookshelf yields an empty record, so the checks below need no
    // null test.
    const ProductRecord values = bookshelf ? bookshelf->record(productId).value_or(ProductRecord()) : ProductRecord();
    // All four flags must match. The two download flags have to read exactly "true"; the other two
    // accept any letter case.
    const bool ready = textOf(values, kIsProductDownloading) == QLatin1String("true") &&
                       textOf(values, kIsProductDownloaded) == QLatin1String("true") &&
                       textOf(values, kIsProductExtracted).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 &&
                       textOf(values, kIsArchived).compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
    if (!ready) {
        removeMainLoader();
        showAlert(QLatin1Char('"') + textOf(values, kTitle) + QLatin1Char('"') +
                  CustomLocalizedString("ID_PRODUCT_NOT_DOWNLOAD_MSG"));
        return;
    }

    const QString themeId = textOf(values, kReaderThemeId);
    const QString themesFolder = DataFolders::shared().readerThemesDownloadPath();
    // The theme id becomes a folder name, so an unsafe one leaves the path empty and ends in the
    // same alert as a missing style sheet.
    const QString themePath = SafePath::isSafeThemeId(themeId) && !themesFolder.isEmpty()
                                  ? themesFolder + QLatin1Char('/') + themeId + QLatin1Char('/') + kThemeStyleSheet
                                  : QString();
    if (themePath.isEmpty() || !QFileInfo(themePath).isFile()) {
        qCInfo(lcLaunch) << "Book" << productId << "has no reader theme in place";
        removeMainLoader();
        showAlert(CustomLocalizedString("ID_THEME_NOT_FOUND_MSG"));
        return;
    }

    const QString type = textOf(values, kProductType);
    LaunchContext::shared().setLaunchBookTitle(textOf(values, kTitle));
    // The launch's type: the e-book name in any letter case is written as the server writes it.
    const QString ebook = productTypeName(ProductKind::Ebook);
    // This has to be set before presentReader is queued, since that reads the type from the launch
    // context and not from the record.
    LaunchContext::shared().setLaunchedProductType(type.compare(ebook, Qt::CaseInsensitive) == 0 ? ebook : type);

    const bool enginePage = opensInEngine(values);
    const QString pagePath = pagePathOf(productId, enginePage);
    // Held by the install callback below, so the launcher outlives the install and the retry.
    const std::shared_ptr<ProductLauncher> self = shared_from_this();
    if (!pagePath.isEmpty() && QFileInfo(pagePath).isFile()) {
        // The library's loader stays until the reader's fade-in takes it down (ReaderScreen::open): the library
        // would show undimmed in between.
        MainQueue::async([productId, pagePath, enginePage, values, themePath] {
            // Runs later and needs no launcher object: the closure carries its own copies of the
            // record and paths.
            presentReader(productId, pagePath, enginePage, values, themePath);
        });
        return;
    }
    // From here this attempt opens no reader, so the loader goes before an install or an alert.
    removeMainLoader();
    if (enginePage && mayInstallEngine) {
        // The engine is the application's own: it is put in place again and
        // the book tried once more; the book itself is not at fault.
        qCWarning(lcLaunch) << "Reader engine page missing; installing the engine";
        // The install's result is ignored, because the second attempt looks for the page itself
        // and shows the error if it is still missing. The retry is queued on the main queue
        // whatever thread the callback runs on.
        m_installReaderEngine([self, productId](bool) {
            MainQueue::async([self, productId] { self->launchBookAttempt(productId, false); });
        });
        return;
    }
    if (enginePage) {
        qCWarning(lcLaunch) << "Reader engine page still missing after its install";
        showAlert(CustomLocalizedString("ID_SERVICE_ERROR"));
    } else {
        qCInfo(lcLaunch) << "Book" << productId << "has no page of its own";
        if (bookshelf)
            bookshelf->displayDownloadCorruptedErrorMessageForProduct(productId);
    }
    // The modified date is written by the launch dispatch, once per launch.
}

// Collects what the page address needs and opens the reader. Each early return takes the loader
// down itself, as launchBookAttempt left it up for the reader's fade-in.
void ProductLauncher::presentReader(const QString &productId, const QString &pagePath, bool enginePage,
                                    const ProductRecord &record, const QString &themePath)
{
    const QString userName = readerUserName();
    if (userName.isEmpty()) {
        qCWarning(lcLaunch) << "No signed-in user name; the reader stays closed";
        removeMainLoader();
        showAlert(CustomLocalizedString("ID_SERVICE_ERROR"));
        return;
    }
    const DataFolders &folders = DataFolders::shared();
    WebServices *services = WebServices::singletonInstance();
    ReaderLaunchURL::Parameters p;
    p.pagePath = pagePath;
    p.enginePage = enginePage;
    p.productId = productId;
    p.userName = userName;
    p.tenantId = services->strTenantID().get();
    p.token = launchToken();
    p.serverUrl = services->strServerURL().get();
    p.domainProtocol = SessionState::shared().domainProtocolType();
    p.productType = LaunchContext::shared().launchedProductType();
    if (TenantSettingsManager::isFeatureAvailable("CorvelVisibility"))
        p.corvelPath = folders.corvelDownloadPath();
    p.language = settingsText(QString::fromLatin1(SettingsKeys::kAppleLanguage));
    p.productsFolder = folders.dataDownloadPath() + QStringLiteral("/content/en/");
    // The settings key is itself looked up in the string table.
    p.userType = settingsText(CustomLocalizedString("ID_USERDETAIL_TYPE"));
    p.objectId = record.value(QStringLiteral("EntityObjectID"));
    // A missing level gives an empty map, so the links end up as an invalid value and the launch
    // goes on.
    p.externalLinks = FilterState::shared()
                          .dicExternalLinkInfo()
                          .value(QStringLiteral("userTypeUrlLinkSrvRes"))
                          .toMap()
                          .value(QStringLiteral("menuNameAndUrl"));
    p.themePath = themePath;
    const QString configPath = ReaderConfigurationServices::readerConfigFilePath();
    // The path is passed on only if the file exists now; otherwise the field is empty.
    p.readerConfigPath = !configPath.isEmpty() && QFileInfo(configPath).isFile() ? configPath : QString();

    // The address carries the token: it is never logged.
    if (!ReaderScreen::open(ReaderLaunchURL::url(p))) {
        qCWarning(lcLaunch) << "The reader screen could not be shown for book" << productId;
        removeMainLoader();
        return;
    }
    // Reached only once the reader is open, so a launch that failed records no attempt and starts
    // no time count.
    if (TincanOperations *tincan = TincanOperations::sharedInstance()) {
        tincan->setTinCanForAttemptingProduct(productId);
        tincan->initializeTinCanForTimeSpentOnProduct();
    }
}
