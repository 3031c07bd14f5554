/*
 * Runs a synchronisation as another pass of the sign-in chain over an emptied shelf.
 * beginSyncOperation prepares the state and the screen at once, then leaves the credentials and
 * the chain to the database queue; whatever touches the shelf or shows an alert afterwards comes
 * back through the main queue. A pass that does not sign in ends in endFailedSync, and one that
 * does refills the shelf from the product database. The time is stored at the start, so invokeSync
 * counts its interval from the last start, whatever came of it. The replaceable operations are
 * shared behind a mutex and copied out before use.
 */
#include "core/services/SyncManager.h"

#include "core/services/SSOLoginData.h"
#include "core/services/SavedCredentials.h"
#include "core/services/ServicesLog.h"
#include "core/services/SessionDependencies.h"
#include "core/services/SessionShelf.h"
#include "core/services/TenantSettingsManager.h"
#include "core/services/UtilityNetwork.h"
#include "core/state/FilterState.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/ui/KLAlert.h"
#include "core/ui/LibraryScreen.h"
#include "core/ui/UiServices.h"
#include "core/ui/UtilityLoaders.h"
#include "core/util/Clock.h"
#include "core/util/LocalizedStrings.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"

#include <mutex>

namespace {

const QString kSyncDateTime = QString::fromLatin1(SettingsKeys::kSyncDateTime);
const QString kManualCancel = QStringLiteral("MANUAL");

// Fills every entry, because beginSyncOperation calls them without a test and an empty
// std::function throws std::bad_function_call when called.
SyncOperations defaultOperations()
{
    SyncOperations d;
    d.updateLibraryFilters = [] {
        if (LibraryIconsReceiver *library = LibraryScreen::receiver(LibraryScreen::libraryOnTop()))
            library->updateFilters();
    };
    // The completion still has to run when nothing is pushed: beginSyncOperation hangs
    // syncTinCanInit on it.
    d.syncReaderDataWithServer = [](std::function<void()> completion) {
        if (completion)
            completion();
    };
    d.syncTinCanInit = [] {};
    return d;
}

// Guards the object behind installed(). That function hands out a reference, so the lock must be
// held until the caller has finished copying or assigning.
std::mutex operationsMutex;

SyncOperations &installed()
{
    static SyncOperations operations = defaultOperations();
    return operations;
}

// Null when no screen platform is installed; the loader calls are then given a null view.
QObject *mainView()
{
    ScreenPlatform *screens = UiServices::screens();
    return screens ? screens->mainContentView() : nullptr;
}

struct Credentials
{
    QString userName;
    QString password;
};

// The chain's user name and password: for a Dunmere sign-on the code is both,
// otherwise the stored user name and the saved password. Reads the keyring:
// off the main queue.
std::optional<Credentials> savedCredentials()
{
    SSOLoginData *sso = SSOLoginData::sharedInstance();
    if (sso->loginType() == SSOLoginTypeDunmere) {
        // Missing sign-on data and a missing "accessToken" both come out as an empty text, so the
        // one test below covers them.
        const QString code = sso->dicSSOData().value_or(QVariantMap{}).value(QStringLiteral("accessToken")).toString();
        if (code.isEmpty())
            return std::nullopt;
        return Credentials{code, code};
    }
    const QString userName =
        SettingsStore::shared().dicAppSettings().string(CustomLocalizedString("ID_USERDETAIL_USER_NAME"));
    // A password that was never saved turns into an empty text and is refused together with an
    // empty user name.
    const QString password = SavedCredentials::password().value_or(QString());
    if (userName.isEmpty() || password.isEmpty())
        return std::nullopt;
    return Credentials{userName, password};
}

// Ends a synchronisation that did not sign in again: the flag is cleared, the
// animation and the loader stop, and the shelf emptied at the start is made
// again from the product database (while the user is still signed in).
void endFailedSync()
{
    SessionState &session = SessionState::shared();
    // checkForSyncFinish returns early while this flag is set, so it must be down before a later
    // loader stop can have any effect.
    session.setIsSynchingInProgress(false);
    SessionShelf &shelf = sessionShelf();
    shelf.stopSyncViewAnimation();
    if (session.isUserLoggedIn())
        shelf.rebuildShelfFromDatabase();
}

} // namespace

SyncOperations SyncManager::operations()
{
    // The copy is made under the lock, so the caller can run the functions without holding it, and
    // a replacement installed meanwhile does not reach that copy.
    std::lock_guard lock(operationsMutex);
    return installed();
}

void SyncManager::setOperations(const SyncOperations &replacement)
{
    std::lock_guard lock(operationsMutex);
    installed() = replacement;
}

void SyncManager::resetOperations()
{
    std::lock_guard lock(operationsMutex);
    installed() = defaultOperations();
}

void SyncManager::beginSyncOperation()
{
    // Tested before anything changes: offline, the shelf, the filters and the stored time all stay
    // as they were.
    if (!Utility::checkInternetConnectivity()) {
        KLAlert::showNetworkErrorMessage();
        return;
    }
    // One copy serves the whole pass, including the queued block, so a replacement halfway through
    // cannot mix two sets of operations.
    const SyncOperations ops = operations();
    SessionShelf &shelf = sessionShelf();
    SessionState::shared().setIsSynchingInProgress(true);
    shelf.startSyncViewAnimation();
    // Stored before the outcome is known, so a failed pass also holds back the automatic one for a
    // full interval.
    setSyncTime();
    updateUIForSyncBegin();

    FilterState &filters = FilterState::shared();
    // The selection, its order and the query values are emptied together, and before
    // updateLibraryFilters, which rebuilds the filter bar and shelf from an empty selection.
    filters.dicFilterSelectionInfo().clear();
    filters.arrFilterSelectionOrder().set({});
    filters.dicFilterForSQLQuery().clear();
    ops.updateLibraryFilters();

    // Downloads listed now are cancelled before the shelf goes, so that their
    // record updates are queued ahead of the chain on the database queue.
    for (const QString &productId : shelf.productsDownloading())
        shelf.cancelDownloadZipFile(productId, kManualCancel);
    for (const QString &themeId : shelf.readerThemesDownloading())
        shelf.cancelDownloadReaderThemeZipFile(themeId);
    shelf.emptyShelf();
    shelf.forceReloadBookshelf();

    Queues::shared().databaseQueue().async([ops] {
        const std::optional<Credentials> credentials = savedCredentials();
        if (!credentials) {
            qCWarning(lcServices) << "synchronisation: no saved password or sign-on code, nothing started";
            // This block runs on the database queue, while the shelf, the loader and the alert
            // belong to the main queue.
            MainQueue::async([] {
                endFailedSync();
                Utility::stopHSLoaderInView(mainView());
                KLAlert::displayAlert(SessionState::shared().strAppName(),
                                      CustomLocalizedString("ID_ENTER_PASSWORD_MSG"),
                                      CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
            });
            return;
        }
        // The callback only forwards its result, so the shelf is touched on the main queue
        // whichever thread the chain answers on.
        sessionDependencies().loginWithUsername(credentials->userName, credentials->password, 3, [](bool signedIn) {
            MainQueue::async([signedIn] {
                if (!signedIn) {
                    endFailedSync();
                    return;
                }
                // Signed in, a later step (the catalogue) may still have
                // failed: whatever the emptied shelf lacks comes back.
                sessionShelf().rebuildShelfFromDatabase();
            });
        });
        // Reached once loginWithUsername has returned, and without looking at its result; only
        // missing credentials skip it.
        ops.syncReaderDataWithServer([ops] { ops.syncTinCanInit(); });
    });
}

void SyncManager::updateUIForSyncBegin()
{
    Utility::startHSLoaderInView(mainView(), CustomLocalizedString("ID_LIBRARY_POPULATED_MSG"), QString());
}

bool SyncManager::invokeSync()
{
    if (!TenantSettingsManager::isFeatureAvailable(FeatureIds::kEnableTimerBasedSync))
        return false;
    // beginSyncOperation makes the same test but shows an alert. Testing here first keeps an
    // automatic attempt silent when the device is offline.
    if (!Utility::checkInternetConnectivity())
        return false;
    const QDateTime last = SettingsStore::shared().dicAppSettings().value(kSyncDateTime).toDateTime();
    // A start stored 86399 seconds ago still holds the next one back, and at 86400 it may go. A
    // missing or unreadable time gives an invalid date and counts as due.
    if (last.isValid() && last.secsTo(Clock::current().now()) < kAutomaticSyncInterval)
        return false;
    beginSyncOperation();
    return true;
}

void SyncManager::checkForSyncFinish()
{
    const SessionState &session = SessionState::shared();
    // Loaders also stop in the middle of a synchronisation, so the animation is left alone until
    // the flag is down.
    if (session.isSynchingInProgress() || !session.isUserLoggedIn())
        return;
    SessionShelf &shelf = sessionShelf();
    if (shelf.isSyncViewAnimating())
        shelf.stopSyncViewAnimation();
}

void SyncManager::setSyncTime()
{
    SettingsStore &settings = SettingsStore::shared();
    settings.dicAppSettings().setValue(kSyncDateTime, Clock::current().now());
    settings.saveAppSettings();
}

void SyncManager::resetSyncTime()
{
    SettingsStore &settings = SettingsStore::shared();
    // Without the key invokeSync reads an invalid date, so the next automatic synchronisation is
    // due at once.
    settings.dicAppSettings().remove(kSyncDateTime);
    settings.saveAppSettings();
}
