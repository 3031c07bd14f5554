#include "core/services/SessionDependencies.h"

#include "core/services/FilterServices.h"
#include "core/services/GetExternalLinkService.h"
#include "core/services/ProfileImageServices.h"
#include "core/services/ReaderConfigurationServices.h"
#include "core/services/ServiceResponseCode.h"
#include "core/services/SyncManager.h"
#include "core/services/UserLogin.h"
#include "core/services/UserRecord.h"
#include "core/state/FilterState.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/ui/ScreenInterfaces.h"
#include "core/ui/UiServices.h"
#include "platform/Log.h"

#include <QObject>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace {

SessionDependencies defaults()
{
    SessionDependencies d;
    d.cleanLaunchProductID = [] {};
    d.clearPreviousUserSettings = [] {
        SessionReset::markSignedOut();
        sessionDependencies().setTinCanForUserLogout();
        SessionReset::clearUserValuesAndFilters();
        SessionReset::showTitlesAndSaveSettings();
    };
    d.setTinCanForUserLogout = [] { qCInfo(lcServices) << "logout learning record: not available yet"; };
    d.releaseBookshelf = [] {};
    d.setPreProcessingSessionIDs = [](quint64) {};
    d.deleteDataFromNotificationTable = [] {};
    d.getAssessmentHomeworkCount = [] {};
    d.getAllNotifications = [](const QString &) {};
    d.getProfileImage = [] { ProfileImageServices::create()->getProfileImage(); };
    d.loginWithUsername = [](const QString &userName, const QString &password, int mode,
                             std::function<void(bool)> finished) {
        UserLogin::loginWithUsername(userName, password, quint64(mode), std::move(finished));
    };
    d.invokeSync = [] { return SyncManager::invokeSync(); };
    d.servicesAfterToken = [] {
        // Filters, then links, each waited for (30 seconds at most); the
        // reader configuration is only started.
        FilterServices::executeSynchronousRequestForFilterData();
        GetExternalLinkService::executeAsynchronousRequestForExternalLinkData();
        ReaderConfigurationServices::executeAsynchronousRequestForReaderConfigParameters();
    };
    d.performSegue = [](QObject *screen, const QString &identifier) {
        ScreenPlatform *screens = UiServices::screens();
        if (screen && screens)
            screens->performSegue(screen, identifier);
    };
    d.fillLoginForm = [](const QString &userName, const QString &password) {
        if (SignInForm *form = ScreenInterfaces::signInForm())
            form->showSignInInDisabledFields(userName, password);
    };
    d.logOutUserWithUpgrade = [](bool) {};
    d.autoLoginWithDelay = [](bool) {};
    d.configureDefaultResourceTypeForMultiTenant = [] {};
    d.productTitle = [](const QString &) { return QString(); };
    d.manageCatalogueServiceRequest = [](quint64, auto completion) {
        completion(false, ServiceResponseCodeNoProductIds, std::nullopt);
    };
    d.callForProductIconsDownload = [](const QVariantMap &, std::function<void(bool)> completion) { completion(true); };
    d.getProductIdList = [] { return QStringList(); };
    d.setBookShelfProductIDList = [](const QStringList &) {};
    d.startUnzippingProcess = [](const QStringList &) {};
    d.startReaderThemeSyncProcess = [] {};
    d.reloadBookshelf = [] {};
    d.stopSyncViewAnimation = [] {};
    return d;
}

std::function<void(SessionDependencies &)> &operationsInstaller()
{
    static std::function<void(SessionDependencies &)> install;
    return install;
}

SessionDependencies withOperations()
{
    SessionDependencies d = defaults();
    if (operationsInstaller())
        operationsInstaller()(d);
    return d;
}

// The table is published whole and atomically: the queues read it while a
// reset (tests) puts a new one in place. Entries are filled on the main thread
// before the work that uses them starts. A replaced table is kept, never
// freed, since a queue task may still be calling into it.
std::atomic<SessionDependencies *> published{nullptr};
std::mutex replacedMutex;

SessionDependencies *publish(SessionDependencies *table)
{
    static auto *replaced = new std::vector<std::unique_ptr<SessionDependencies>>;
    SessionDependencies *old = published.exchange(table, std::memory_order_acq_rel);
    if (old) {
        std::lock_guard lock(replacedMutex);
        replaced->emplace_back(old);
    }
    return table;
}

SessionDependencies &storage()
{
    if (SessionDependencies *table = published.load(std::memory_order_acquire))
        return *table;
    static SessionDependencies *first = publish(new SessionDependencies(withOperations()));
    (void)first;
    return *published.load(std::memory_order_acquire);
}

} // namespace

void SessionReset::markSignedOut()
{
    SessionState::shared().setIsUserLoggedIn(false);
}

void SessionReset::clearUserValuesAndFilters()
{
    if (!SessionState::shared().isAppUpdatingProcess())
        UserRecord::clearUserInformation();
    FilterState &filters = FilterState::shared();
    filters.dicFilterSelectionInfo().clear();
    filters.arrFilterSelectionOrder().set({});
    filters.dicFilterForSQLQuery().clear();
}

void SessionReset::showTitlesAndSaveSettings()
{
    SettingsStore &settings = SettingsStore::shared();
    settings.dicAppSettings().setValue(QString::fromLatin1(SettingsKeys::kHideTitleAndAuthorInfo), QStringLiteral("0"));
    settings.saveAppSettings();
}

SessionDependencies &sessionDependencies()
{
    return storage();
}

void resetSessionDependencies()
{
    storage();
    publish(new SessionDependencies(withOperations()));
}

void setSessionOperations(std::function<void(SessionDependencies &)> install)
{
    operationsInstaller() = std::move(install);
    resetSessionDependencies();
}
