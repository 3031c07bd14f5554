#include "app/AppScenes.h"

#include "ui/bookshelf/BookshelfScenes.h"
#include "ui/details/DetailScenes.h"
#include "ui/header/HeaderScenes.h"
#include "ui/launch/LaunchScenes.h"
#include "ui/notifications/NotificationScenes.h"
#include "ui/signin/SignInScenes.h"

namespace AppScenes {

void install()
{
    BookshelfScenes::install();
    DetailScenes::install();
    HeaderScenes::install();
    LaunchScenes::install();
    NotificationScenes::install();
    SignInScenes::install();
}

} // namespace AppScenes
