// The unread-update counters: loaded from the settings, changed by the
// notification services, stored back and announced on the main queue.
#include "core/app/DodiziManager.h"

#include "core/app/SettingsKeys.h"
#include "core/app/UpdateNotifier.h"
#include "platform/MainQueue.h"

#include <QCoreApplication>

UpdateNotifier *UpdateNotifier::instance()
{
    static UpdateNotifier *notifier = [] {
        auto *made = new UpdateNotifier;
        // Listeners are screens; keep the object on their thread whoever asks first.
        if (QCoreApplication *app = QCoreApplication::instance())
            made->moveToThread(app->thread());
        return made;
    }();
    return notifier;
}

namespace {
QString countsKey()
{
    return QLatin1String(SettingsKeys::kCurrentUpdatesCount);
}
} // namespace

void DodiziManager::initializeCurrentUpdatesCount()
{
    const QVariantMap stored = dicAppSettings().value(countsKey()).toMap();
    dicCurrentUpdatesCountData().replace(stored);
}

void DodiziManager::storeCurrentUpdatesCount()
{
    // The settings hold their own copy; later changes reach them only here.
    dicAppSettings().setValue(countsKey(), dicCurrentUpdatesCountData().snapshot());
    saveAppSettings();
    updateNotificationCount();
}

void DodiziManager::updateCurrentUpdatesCountWithData(const QVariant &value, const QString &key)
{
    // Changed at once, so a following read on the same queue sees it.
    if (!value.isValid() || value.isNull())
        dicCurrentUpdatesCountData().remove(key);
    else
        dicCurrentUpdatesCountData().setValue(key, value);
    // The object may have been replaced by then (tests); reach it afresh.
    MainQueue::async([] { DodiziManager::singletonInstance()->storeCurrentUpdatesCount(); });
}

void DodiziManager::updateCurrentUpdatesCountWithData(const QVariantMap &counts)
{
    MainQueue::async([counts] {
        DodiziManager *manager = DodiziManager::singletonInstance();
        manager->dicCurrentUpdatesCountData().modify([&](QVariantMap &current) {
            for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                current.insert(it.key(), it.value());
        });
        manager->storeCurrentUpdatesCount();
    });
}

void DodiziManager::updateNotificationCount()
{
    Q_EMIT UpdateNotifier::instance()->updateNotificationCount();
}
