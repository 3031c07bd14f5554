/*
 * Packs an alert's texts and handler into a request and queues it. The platform is looked up when
 * the queued block runs; with none installed the request is dropped and its handler is not called.
 */
#include "core/ui/KLAlert.h"

#include "core/state/SessionState.h"
#include "core/ui/UiServices.h"
#include "core/util/LocalizedStrings.h"
#include "platform/MainQueue.h"

void KLAlert::displayAlert(const QString &title, const QString &message, const QString &defaultButton,
                           const QString &alternateButton, CompletionHandler handler)
{
    AlertRequest request{title, message, defaultButton, alternateButton, std::move(handler)};
    // Captured by value, since the caller's strings may be gone when the block runs.
    MainQueue::async([request] {
        if (AlertPlatform *platform = UiServices::alerts())
            platform->beginAlertSheet(request);
    });
}

void KLAlert::showNetworkErrorMessage()
{
    // The texts are read on the main queue, like the sheet itself.
    MainQueue::async([] {
        // displayAlert queues again, so the sheet begins in a later block than this one.
        displayAlert(SessionState::shared().strAppName(), CustomLocalizedString("ID_DEVICE_ACCESS_LIVE_INTERNET_MSG"),
                     CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
    });
}
