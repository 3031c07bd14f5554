// Reader engine install and update check of the shared state object.
#include "core/app/DodiziManager.h"

#include "core/app/AppLog.h"
#include "core/app/AppUpgrade.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/productdb/ReaderVersion.h"
#include "core/services/PackageChecks.h"
#include "core/services/ReaderEngineUpdate.h"
#include "core/services/TenantConfigurationServices.h"
#include "core/services/WebServices.h"
#include "core/state/SettingsKeys.h"
#include "core/ui/PresentationStack.h"
#include "core/ui/UiServices.h"
#include "core/ui/UtilityLoaders.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/ReaderEnginePackage.h"
#include "core/util/Validity.h"
#include "platform/Bundle.h"
#include "platform/MainQueue.h"

#include <QFile>
#include <QFileInfo>

namespace {

// The engine's name in the reader-version table and its folder and top folder.
const QString kEngineName = ReaderEnginePackage::engineName();
// The version of the engine the bundle carries.
const QString kBuiltInVersion = QStringLiteral("101.4");

QObject *loaderHost()
{
    ScreenPlatform *screens = UiServices::screens();
    return screens ? screens->mainContentView() : nullptr;
}

void removePackage(const QString &package)
{
    QFile file(package);
    if (file.exists() && !file.remove())
        qCWarning(lcApp) << "the reader package could not be deleted:" << file.errorString();
}

// Sends the screen on top its appearing hook, on the main queue.
void refreshTopScreen()
{
    MainQueue::async([] {
        ScreenPlatform *screens = UiServices::screens();
        QObject *top = PresentationStack::shared().top();
        if (screens && top)
            screens->viewWillAppear(top);
    });
}

} // namespace

void DodiziManager::updateAppsDatabaseVersionsSchema()
{
    AppUpgrade upgrade;
    upgrade.updateDatabaseSchema();
}

// Installs the engine when the recorded version is older than the built-in
// one or the engine folder is missing: a package waiting in the data folder
// first (a downloaded update), else the built-in one. Runs on the operations
// queue, which keeps two installs apart.
void DodiziManager::moveReaderToAppPathWithCompletion(const std::function<void(bool)> &completion)
{
    const auto done = [&completion](bool success) {
        if (completion)
            completion(success);
    };
    const QString dataFolder = dataDownloadPath();
    if (dataFolder.isEmpty()) {
        qCWarning(lcApp) << "no data folder for the reader engine";
        done(false);
        return;
    }
    const QString engineFolder = dataFolder + QLatin1Char('/') + kEngineName;
    const QString installed = DatabaseConnect::getReaderVersionFromDatabase(kEngineName).value_or(QString());
    if (QFileInfo(engineFolder).isDir() && ReaderVersion::isAtLeast(installed, kBuiltInVersion)) {
        qCInfo(lcApp) << "reader folder exists";
        // A package left by an update stopped mid-install is never installed
        // from here; one an update under way is about to install stays.
        if (!ReaderEngineUpdate::isRunning())
            removePackage(dataFolder + QStringLiteral("/reader.zip"));
        done(true);
        return;
    }

    Utility::startHSLoaderInView(loaderHost(), CustomLocalizedString("ID_READER_UNZIP_MESSAGE"), QString());
    const QString package = dataFolder + QStringLiteral("/reader.zip");
    if (QFileInfo::exists(package)) {
        const Status waiting = ReaderEnginePackage::install(package, engineFolder);
        removePackage(package);
        if (waiting) {
            setReaderVersionInDBWithCompletion(completion);
            return;
        }
        qCWarning(lcApp) << "the waiting reader package was refused:" << waiting.message();
    }

    const QString builtIn = Bundle::pathForResource(QStringLiteral("reader"), QStringLiteral("zip"));
    QFile source(builtIn);
    if (builtIn.isEmpty() || !source.copy(package)) {
        qCWarning(lcApp) << "the built-in reader package could not be copied:"
                         << (builtIn.isEmpty() ? QStringLiteral("not in the bundle") : source.errorString());
        removePackage(package);
        done(false);
        return;
    }
    const Status builtInInstalled = ReaderEnginePackage::install(package, engineFolder);
    removePackage(package);
    if (!builtInInstalled) {
        qCWarning(lcApp) << "the built-in reader package was not installed:" << builtInInstalled.message();
        done(false);
        return;
    }
    setReaderVersionInDBWithCompletion(completion);
}

// Installs first, then asks the update service on the operations queue; with
// existing data NO the tenant configuration is fetched before, under the
// loader, and the top screen is refreshed after.
void DodiziManager::initiateReaderUpdateProcessWithExistingData(bool existingData)
{
    moveReaderToAppPathWithCompletion([existingData](bool) {
        if (!existingData)
            Utility::startHSLoaderInView(loaderHost(), CustomLocalizedString("ID_READER_UPDATE_CHECK_AVAILABILITY"),
                                         QString());
        DodiziManager *manager = singletonInstance();
        manager->operationsQueue().async([manager, existingData] {
            if (existingData) {
                packageChecks().getUpdatedReaderService(kEngineName, true, [](bool) {});
                return;
            }
            const QString embedded = manager->strEmbeddedAppID();
            const QString appId =
                Validity::isStringValid(embedded) ? embedded : WebServices::singletonInstance()->strAppID().get();
            TenantConfigurationServices::getTenantConfigurationDataForAppID(appId, [](bool success, int) {
                if (!success) {
                    Utility::stopHSLoaderInView(loaderHost());
                    refreshTopScreen();
                    return;
                }
                packageChecks().getUpdatedReaderService(kEngineName, false, [](bool) { refreshTopScreen(); });
            });
        });
    });
}

// Records the installed engine's version, in the settings and the engine's
// row of the product database; the row is what the next install test reads.
void DodiziManager::setReaderVersionInDBWithCompletion(const std::function<void(bool)> &completion)
{
    const QString engineFolder = dataDownloadPath() + QLatin1Char('/') + kEngineName;
    if (!dataDownloadPath().isEmpty() && QFileInfo(engineFolder + QStringLiteral("/version.xml")).isFile()) {
        const QString version = ReaderEnginePackage::installedVersion(engineFolder);
        const QString key = QString::fromLatin1(SettingsKeys::kReaderVersion);
        if (version.isEmpty())
            dicAppSettings().remove(key);
        else
            dicAppSettings().setValue(key, version);
        SettingsStore::shared().saveAppSettings();
        if (!version.isEmpty())
            DatabaseConnect::updateReaderVersionToDatabase(kEngineName, version);
    }
    if (completion)
        completion(true);
}
