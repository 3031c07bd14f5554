/*
 * Registers a factory that makes a new notification screen at each call. It keeps its own copy of
 * the shelf view, not a reference to library.
 */
#include "ui/notifications/NotificationScenes.h"

#include "core/launch/LibraryAccess.h"
#include "ui/header/HeaderScenes.h"
#include "ui/notifications/NotificationViewController.h"
#include "ui/shell/MainStoryboard.h"

namespace NotificationScenes {

void install(const LibraryAccess &library)
{
    MainStoryboard::registerScene(HeaderScenes::kNotifications,
                                  [shelf = library.shelf()] { return new NotificationViewController(shelf); });
}

} // namespace NotificationScenes
