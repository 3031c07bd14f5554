#include "core/services/SessionDependencies.h"

#include "core/services/ServicesLog.h"
#include "core/services/TincanOperations.h"
#include "core/services/UserRecord.h"
#include "core/state/FilterState.h"
#include "core/state/SessionGeneration.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/ui/ScreenInterfaces.h"
#include "core/ui/UiServices.h"

#include <QObject>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace {

SessionDependencies defaults()
{
    SessionDependencies d;
    // Runs after markSignedOut: the record reads the stored user name, which is still there.
    d.setTinCanForUserLogout = [] {
        if (TincanOperations *records = TincanOperations::sharedInstance())
            records->setTinCanForUserLogout();
    };
    // The notifications' own entries come from installNotifications.
    d.deleteDataFromNotificationTable = [] {};
    d.getAssessmentHomeworkCount = [] {};
    d.getAllNotifications = [](const QString &) {};
    // The services' own entries come from installServiceHooks (ServiceHooks.h).
    d.getProfileImage = [] {};
    d.loginWithUsername = [](const QString &, const QString &, int, std::function<void(bool)> finished) {
        qCWarning(lcServices) << "sign-in: no sign-in chain installed";
        if (finished)
            finished(false);
    };
    d.invokeSync = [] { return false; };
    d.servicesAfterToken = [] {};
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
    return d;
}

std::function<void(SessionDependencies &)> &operationsInstaller()
{
    static std::function<void(SessionDependencies &)> install;
    return install;
}

using AreaEntries = std::vector<std::pair<QString, std::function<void(SessionDependencies &)>>>;

// Written on the main thread before any queue starts, like the root's installer.
AreaEntries &areaEntries()
{
    static AreaEntries entries;
    return entries;
}

SessionDependencies withOperations()
{
    SessionDependencies d = defaults();
    for (const auto &[area, install] : areaEntries())
        install(d);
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
    // Timers and replies of the session that ends do nothing from now on.
    SessionGeneration::next();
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

void installSessionEntries(const QString &area, std::function<void(SessionDependencies &)> install)
{
    AreaEntries &entries = areaEntries();
    const auto known =
        std::find_if(entries.begin(), entries.end(), [&area](const auto &entry) { return entry.first == area; });
    if (!install) {
        if (known != entries.end())
            entries.erase(known);
    } else if (known != entries.end()) {
        known->second = std::move(install);
    } else {
        entries.emplace_back(area, std::move(install));
    }
    resetSessionDependencies();
}

void setSessionOperations(std::function<void(SessionDependencies &)> install)
{
    operationsInstaller() = std::move(install);
    resetSessionDependencies();
}
