#include "core/ui/UtilityLoaders.h"

#include "core/ui/UiServices.h"
#include "platform/MainQueue.h"

#include <QPointer>

namespace Utility {

void startHSLoaderInView(QObject *host)
{
    startHSLoaderInView(host, QString(), QString());
}

namespace {

// Loader work always happens on the main queue, and only while the host
// still exists and a loader implementation is installed.
template <typename Fn> void onMainQueueWithLoaders(QObject *host, Fn fn)
{
    if (!host)
        return;
    MainQueue::async(host, [host, fn = std::move(fn)] {
        if (LoaderOverlayPlatform *platform = UiServices::loaders())
            fn(platform, host);
    });
}

} // namespace

void startHSLoaderInView(QObject *host, const QString &message, const QString &percentage)
{
    onMainQueueWithLoaders(host, [message, percentage](LoaderOverlayPlatform *platform, QObject *guardedHost) {
        // A host carries one overlay at most: a second start only updates it,
        // through the update operation, so its texts arrive one turn later.
        if (platform->allHSLoadersForView(guardedHost).isEmpty() && !platform->isLoaderOverlay(guardedHost))
            platform->addLoaderOverlay(guardedHost, message, percentage);
        else
            updateMessagesInHSLoaderInView(guardedHost, message, percentage);
    });
}

void updateMessagesInHSLoaderInView(QObject *host, const QString &message, const QString &percentage)
{
    onMainQueueWithLoaders(host, [message, percentage](LoaderOverlayPlatform *platform, QObject *guardedHost) {
        const QList<QObject *> overlays = platform->allHSLoadersForView(guardedHost);
        if (!overlays.isEmpty())
            platform->setLoaderTexts(overlays.first(), percentage, message);
    });
}

void stopHSLoaderInView(QObject *host)
{
    // The stop is told even when the host has gone, so the overlay itself is
    // guarded by hand.
    QPointer<QObject> guardedHost(host);
    MainQueue::async([guardedHost] {
        LoaderOverlayPlatform *platform = UiServices::loaders();
        if (guardedHost && platform) {
            for (QObject *overlay : platform->allHSLoadersForView(guardedHost))
                platform->removeLoaderOverlay(overlay);
        }
        UiServices::notifyLoaderStopped();
    });
}

QList<QObject *> allHSLoadersForView(QObject *view)
{
    LoaderOverlayPlatform *platform = UiServices::loaders();
    if (!view || !platform)
        return {};
    return platform->allHSLoadersForView(view);
}

void updateLayerViewOfLoadersInView(QObject *view)
{
    LoaderOverlayPlatform *platform = UiServices::loaders();
    if (!platform)
        return;
    for (QObject *overlay : allHSLoadersForView(view))
        platform->updateLayerView(overlay);
}

} // namespace Utility
