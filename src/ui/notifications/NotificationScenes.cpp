#include "ui/notifications/NotificationScenes.h"

#include "ui/header/HeaderScenes.h"
#include "ui/notifications/NotificationViewController.h"
#include "ui/shell/MainStoryboard.h"

namespace NotificationScenes {

void install()
{
    MainStoryboard::registerScene(HeaderScenes::kNotifications, [] { return new NotificationViewController; });
}

} // namespace NotificationScenes
