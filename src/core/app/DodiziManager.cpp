/*
 * Hands callers the root's operations object and runs the database migrations.
 */
#include "core/app/DodiziManager.h"

#include "core/app/AppUpgrade.h"
#include "core/app/ApplicationRoot.h"

DodiziManager *DodiziManager::singletonInstance()
{
    // Also starts the root when it is not running.
    return ApplicationRoot::manager();
}

void DodiziManager::updateAppsDatabaseVersionsSchema()
{
    AppUpgrade upgrade;
    upgrade.updateDatabaseSchema();
}
