/*
 * Shows, updates and removes loader overlays on a host object through the platform object that
 * UiServices supplies. Starting, updating and stopping are posted to the main queue and look up
 * the platform only when they run there; the two functions on existing loaders work directly in
 * the caller.
 */
#include "core/util/UtilityLoaders.h"

#include "core/ui/UiServices.h"
#include "platform/MainQueue.h"

#include <QPointer>

namespace Utility {

void startHSLoaderInView(QObject *host)
{
    startHSLoaderInView(host, QString(), QString());
}

void startHSLoaderInView(QObject *host, const QString &message, const QString &percentage)
{
    if (!host)
        return;
    // The host may be destroyed before the queued block runs; the QPointer then reads as null and
    // the block does nothing.
    QPointer<QObject> guardedHost(host);
    MainQueue::async([guardedHost, message, percentage] {
        LoaderOverlayPlatform *platform = UiServices::loaders();
        if (!guardedHost || !platform)
            return;
        // A second start on the same host adds no second overlay but updates the texts of the
        // present one. A host that is itself an overlay gets none added either.
        if (platform->allHSLoadersForView(guardedHost).isEmpty() && !platform->isLoaderOverlay(guardedHost))
            platform->addLoaderOverlay(guardedHost, message, percentage);
        else
            updateMessagesInHSLoaderInView(guardedHost, message, percentage);
    });
}

void updateMessagesInHSLoaderInView(QObject *host, const QString &message, const QString &percentage)
{
    if (!host)
        return;
    QPointer<QObject> guardedHost(host);
    MainQueue::async([guardedHost, message, percentage] {
        LoaderOverlayPlatform *platform = UiServices::loaders();
        if (!guardedHost || !platform)
            return;
        const QList<QObject *> overlays = platform->allHSLoadersForView(guardedHost);
        // Only the first overlay gets the texts, and setLoaderTexts() takes the percentage before
        // the message, the reverse of this function's order.
        if (!overlays.isEmpty())
            platform->setLoaderTexts(overlays.first(), percentage, message);
    });
}

void stopHSLoaderInView(QObject *host)
{
    // There is no early return for a null host, because the stop notice below is sent even when
    // the host is gone or no platform is set.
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
    // A null view needs no test here: allHSLoadersForView() returns an empty list for it.
    for (QObject *overlay : allHSLoadersForView(view))
        platform->updateLayerView(overlay);
}

} // namespace Utility
