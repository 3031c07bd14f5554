// Reader engine install of the shared state object. Until its area is built,
// each step below completes at once.
#include "core/app/DodiziManager.h"

#include "core/app/AppUpgrade.h"

void DodiziManager::updateAppsDatabaseVersionsSchema()
{
    AppUpgrade upgrade;
    upgrade.updateDatabaseSchema();
}

// Nothing to make: the reader database is a plain file the application owns,
// no web page keeps it.
void DodiziManager::initDatabaseInstanceThroughJavaScript() {}

// Stand-in until the reader engine install: reports the engine in place.
void DodiziManager::moveReaderToAppPathWithCompletion(const std::function<void(bool)> &completion)
{
    if (completion)
        completion(true);
}

// Stand-in until the reader engine install: no update check.
void DodiziManager::initiateReaderUpdateProcessWithExistingData(bool) {}

// Stand-in until the reader engine install: no version recorded.
void DodiziManager::setReaderVersionInDBWithCompletion(const std::function<void()> &completion)
{
    if (completion)
        completion();
}
