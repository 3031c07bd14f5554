/*
 * Reads the settings back from disk once queued operations and pending saves are done; an
 * unreadable file gives an empty map.
 */
#include "ServicesFixture.h"
#include "core/state/Queues.h"
#include "core/state/SettingsStore.h"

#include "platform/PropertyList.h"

QVariantMap ServicesFixture::savedSettingsFile()
{
    Queues::shared().operationsQueue().drain();
    SettingsStore::shared().flushPendingSaves();
    const auto value = PropertyList::readFile(SettingsStore::shared().strAppSettingsPath());
    return value ? value->toMap() : QVariantMap{};
}
