#include "core/packages/ReaderEngineInstall.h"

#include "core/packages/PackagesLog.h"
#include "core/packages/ReaderEngineUpdate.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/productdb/ReaderVersion.h"
#include "core/services/PackageChecks.h"
#include "core/services/TenantConfigurationServices.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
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
        qCWarning(lcPackages) << "the reader package could not be deleted:" << file.errorString();
}

// The install's loader, but no new one over a sign-in form in use: it would dim the form for the install's
// few frames as the pupil types. A loader already up there (an automatic sign-in's) takes the install's text.
void showInstallLoader()
{
    MainQueue::async([] {
        QObject *host = loaderHost();
        if (ReaderEngineUpdate::signInFormInUse() && Utility::allHSLoadersForView(host).isEmpty())
            return;
        Utility::startHSLoaderInView(host, CustomLocalizedString("ID_READER_UNZIP_MESSAGE"), QString());
    });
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

void ReaderEngineInstall::install(const std::function<void(bool)> &completion)
{
    const auto done = [&completion](bool success) {
        if (completion)
            completion(success);
    };
    const QString dataFolder = DataFolders::shared().dataDownloadPath();
    if (dataFolder.isEmpty()) {
        qCWarning(lcPackages) << "no data folder for the reader engine";
        done(false);
        return;
    }
    const QString engineFolder = dataFolder + QLatin1Char('/') + kEngineName;
    const QString installed = DatabaseConnect::getReaderVersionFromDatabase(kEngineName).value_or(QString());
    if (QFileInfo(engineFolder).isDir() && ReaderVersion::isAtLeast(installed, kBuiltInVersion)) {
        qCInfo(lcPackages) << "reader folder exists";
        // A package left by an update stopped mid-install is never installed
        // from here; one an update under way is about to install stays.
        if (!ReaderEngineUpdate::isRunning())
            removePackage(dataFolder + QStringLiteral("/reader.zip"));
        done(true);
        return;
    }

    showInstallLoader();
    const QString package = dataFolder + QStringLiteral("/reader.zip");
    if (QFileInfo::exists(package)) {
        const Status waiting = ReaderEnginePackage::install(package, engineFolder);
        removePackage(package);
        if (waiting) {
            recordInstalledVersion(completion);
            return;
        }
        qCWarning(lcPackages) << "the waiting reader package was refused:" << waiting.message();
    }

    const QString builtIn = Bundle::pathForResource(QStringLiteral("reader"), QStringLiteral("zip"));
    QFile source(builtIn);
    if (builtIn.isEmpty() || !source.copy(package)) {
        qCWarning(lcPackages) << "the built-in reader package could not be copied:"
                              << (builtIn.isEmpty() ? QStringLiteral("not in the bundle") : source.errorString());
        removePackage(package);
        done(false);
        return;
    }
    const Status builtInInstalled = ReaderEnginePackage::install(package, engineFolder);
    removePackage(package);
    if (!builtInInstalled) {
        qCWarning(lcPackages) << "the built-in reader package was not installed:" << builtInInstalled.message();
        done(false);
        return;
    }
    recordInstalledVersion(completion);
}

void ReaderEngineInstall::startUpdateCheck(bool existingData)
{
    install([existingData](bool) {
        if (existingData) {
            Queues::shared().operationsQueue().async(
                [] { packageChecks().getUpdatedReaderService(kEngineName, true, [](bool) {}); });
            return;
        }
        // Over the sign-in form the check runs unseen, as the install before it did: its loader would dim
        // the form as the pupil starts typing. The form is the main thread's to look at, and the check's
        // request follows the loader's turn, so that no answer of the request overtakes the loader.
        MainQueue::async([] {
            if (ReaderEngineUpdate::signInFormInUse())
                Utility::stopHSLoaderInView(loaderHost());
            else
                Utility::startHSLoaderInView(loaderHost(), CustomLocalizedString("ID_READER_UPDATE_CHECK_AVAILABILITY"),
                                             QString());
            Queues::shared().operationsQueue().async([] {
                const QString embedded = SessionState::shared().strEmbeddedAppID();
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
    });
}

void ReaderEngineInstall::recordInstalledVersion(const std::function<void(bool)> &completion)
{
    const QString dataFolder = DataFolders::shared().dataDownloadPath();
    const QString engineFolder = dataFolder + QLatin1Char('/') + kEngineName;
    if (!dataFolder.isEmpty() && QFileInfo(engineFolder + QStringLiteral("/version.xml")).isFile()) {
        const QString version = ReaderEnginePackage::installedVersion(engineFolder);
        const QString key = QString::fromLatin1(SettingsKeys::kReaderVersion);
        SharedDictionary &settings = SettingsStore::shared().dicAppSettings();
        if (version.isEmpty())
            settings.remove(key);
        else
            settings.setValue(key, version);
        SettingsStore::shared().saveAppSettings();
        if (!version.isEmpty())
            DatabaseConnect::updateReaderVersionToDatabase(kEngineName, version);
    }
    if (completion)
        completion(true);
}
