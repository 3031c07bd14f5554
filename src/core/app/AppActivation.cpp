/*
 * Decides on activation whether to queue a background token check.
 */
#include "core/app/AppActivation.h"

#include "core/app/AppLog.h"
#include "core/app/DodiziManager.h"
#include "core/services/TokenServices.h"

namespace AppActivation {

bool applicationDidBecomeActive()
{
    qCInfo(lcApp) << "Application became active";
    DodiziManager *manager = DodiziManager::singletonInstance();
    if (!manager->isUserLoggedIn() || manager->isSynchingInProgress())
        return false;
    // The empty callback drops the outcome here, so the true returned below means queued, not that
    // the token is valid.
    manager->operationsQueue().async([] { TokenServices::validateTokenWithBlock([](bool, int) {}); });
    return true;
}

} // namespace AppActivation
