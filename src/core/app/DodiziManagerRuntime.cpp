// Reader engine install, reader data and learning-record pushes of the shared
// state object. Stand-ins until the runtime packages and the reader land: each
// completes at once.
#include "core/app/DodiziManager.h"

#include "core/readerdb/AppUpgrade.h"

void DodiziManager::updateAppsDatabaseVersionsSchema()
{
    AppUpgrade upgrade;
    upgrade.updateDatabaseSchema();
}

void DodiziManager::initDatabaseInstanceThroughJavaScript() {}

void DodiziManager::moveReaderToAppPathWithCompletion(const std::function<void(bool)> &completion)
{
    if (completion)
        completion(true);
}

void DodiziManager::initiateReaderUpdateProcessWithExistingData(bool) {}

void DodiziManager::setReaderVersionInDBWithCompletion(const std::function<void()> &completion)
{
    if (completion)
        completion();
}

void DodiziManager::syncAndGetReaderDataWithServer() {}

void DodiziManager::syncReaderDataWithServerWithCompletion(const std::function<void()> &completion)
{
    if (completion)
        completion();
}

void DodiziManager::syncTinCanInit() {}

void DodiziManager::syncTinCanDataWithServer() {}
