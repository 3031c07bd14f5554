// Sign-in, sign-out and automatic sign-in of the shared state object.
// Stand-ins until the service core lands: each does the least its callers need.
#include "core/app/DodiziManager.h"

#include "platform/Log.h"

void DodiziManager::recordUserInformation(const QVariantMap &) {}

void DodiziManager::logOutUser()
{
    setIsUserLoggedIn(false);
    if (!isAppUpdatingProcess())
        clearUserInformation();
}

void DodiziManager::clearUserInformation()
{
    setIsSyncOnly(false);
    setIsSynchingInProgress(false);
    setStrToken({});
}

void DodiziManager::startAutoSyncProcess() {}

void DodiziManager::logOutUserWithUpgrade(bool upgrade)
{
    setIsAppUpdatingProcess(upgrade);
    logOutUser();
}

void DodiziManager::autoLoginWithDelay(bool) {}

void DodiziManager::proceedForLoginWithUsername(const QString &, const QString &) {}
