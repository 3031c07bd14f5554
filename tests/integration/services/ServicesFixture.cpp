#include "ServicesFixture.h"

#include "platform/PropertyList.h"

QVariantMap ServicesFixture::savedSettingsFile()
{
    DodiziManager *manager = DodiziManager::singletonInstance();
    manager->operationsQueue().drain();
    manager->flushPendingSaves();
    const auto value = PropertyList::readFile(manager->strAppSettingsPath());
    return value ? value->toMap() : QVariantMap{};
}
