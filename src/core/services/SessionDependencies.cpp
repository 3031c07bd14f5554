#include "core/services/SessionDependencies.h"

#include "core/services/UserRecord.h"
#include "core/state/FilterState.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/ui/ScreenInterfaces.h"
#include "core/ui/UiServices.h"
#include "core/services/FilterServices.h"
#include "core/services/GetExternalLinkService.h"
#include "core/services/ReaderConfigurationServices.h"

#include <QObject>

namespace {

SessionDependencies defaults()
{
    SessionDependencies d;
    d.cleanLaunchProductID = [] {};
    d.clearPreviousUserSettings = [] {
        SessionState &session = SessionState::shared();
        session.setIsUserLoggedIn(false);
        if (!session.isAppUpdatingProcess())
            UserRecord::clearUserInformation();
        FilterState &filters = FilterState::shared();
        filters.dicFilterSelectionInfo().clear();
        filters.arrFilterSelectionOrder().set({});
        filters.dicFilterForSQLQuery().clear();
        SettingsStore &settings = SettingsStore::shared();
        settings.dicAppSettings().setValue(QString::fromLatin1(SettingsKeys::kHideTitleAndAuthorInfo),
                                           QStringLiteral("0"));
        settings.saveAppSettings();
    };
    d.releaseBookshelf = [] {};
    d.setPreProcessingSessionIDs = [](quint64) {};
    d.deleteDataFromNotificationTable = [] {};
    d.getAssessmentHomeworkCount = [] {};
    d.getAllNotifications = [](const QString &) {};
    d.getProfileImage = [] {};
    d.loginWithUsername = [](const QString &, const QString &, int, std::function<void(bool)> finished) {
        if (finished)
            finished(false);
    };
    d.invokeSync = [] { return false; };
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

SessionDependencies &storage()
{
    static SessionDependencies dependencies = withOperations();
    return dependencies;
}

} // namespace

SessionDependencies &sessionDependencies()
{
    return storage();
}

void resetSessionDependencies()
{
    storage() = withOperations();
}

void setSessionOperations(std::function<void(SessionDependencies &)> install)
{
    operationsInstaller() = std::move(install);
    resetSessionDependencies();
}
