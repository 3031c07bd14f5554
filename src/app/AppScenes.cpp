/*
 * Fetches one LibraryAccess and hands it to the four areas that need it; header and sign-in
 * register without it.
 */
#include "app/AppScenes.h"

#include "core/app/ApplicationRoot.h"
#include "core/launch/LibraryAccess.h"
#include "ui/bookshelf/BookshelfScenes.h"
#include "ui/details/DetailScenes.h"
#include "ui/header/HeaderScenes.h"
#include "ui/launch/LaunchScenes.h"
#include "ui/notifications/NotificationScenes.h"
#include "ui/signin/SignInScenes.h"

namespace AppScenes {

void install()
{
    // Session::Started runs this before ApplicationRoot::start(), so the access is obtained while
    // the root is not yet started.
    const LibraryAccess library = ApplicationRoot::libraryAccess();
    BookshelfScenes::install(library);
    DetailScenes::install(library);
    HeaderScenes::install();
    LaunchScenes::install(library);
    NotificationScenes::install(library);
    SignInScenes::install();
}

} // namespace AppScenes
