/*
 * Connects the session layer to the services by assigning its callbacks, and gives the single
 * sign-on data the function that ends a web sign-in. The callbacks capture nothing, so they depend
 * on no state of the installing call.
 */
#include "core/services/ServiceHooks.h"

#include "core/services/DunmereSSO.h"
#include "core/services/FilterServices.h"
#include "core/services/GetExternalLinkService.h"
#include "core/services/ProfileImageServices.h"
#include "core/services/ReaderConfigurationServices.h"
#include "core/services/SSOLoginData.h"
#include "core/services/SessionDependencies.h"
#include "core/services/SyncManager.h"
#include "core/services/UserLogin.h"

void installServiceHooks()
{
    installSessionEntries(QStringLiteral("services"), [](SessionDependencies &session) {
        session.getProfileImage = [] { ProfileImageServices::create()->getProfileImage(); };
        session.loginWithUsername = [](const QString &userName, const QString &password, int mode,
                                       std::function<void(bool)> finished) {
            // The mode must not be negative, as the unsigned conversion would turn -1 into a huge
            // number. finished is handed over to UserLogin.
            UserLogin::loginWithUsername(userName, password, quint64(mode), std::move(finished));
        };
        session.invokeSync = [] { return SyncManager::invokeSync(); };
        session.servicesAfterToken = [] {
            // Filters, then links, each waited for (30 seconds at most); the
            // reader configuration is only started.
            FilterServices::executeSynchronousRequestForFilterData();
            GetExternalLinkService::executeAsynchronousRequestForExternalLinkData();
            ReaderConfigurationServices::executeAsynchronousRequestForReaderConfigParameters();
        };
    });
    // A plain function pointer kept outside the instance; clearAllSSOData() calls it when the
    // cached type is Dunmere.
    SSOLoginData::setWebSignOnLogout(&DunmereSSO::logoutOperations);
}
