#include "core/bookshelf/BookshelfHooks.h"

#include "core/bookshelf/BookshelfManager.h"
#include "core/state/LaunchContext.h"

namespace {

BookshelfHooks defaults()
{
    BookshelfHooks h;
    // Stand-in until the reader-data sync: the offline road, the book opened
    // at once, one opening at a time.
    h.syncAndGetReaderDataWithServer = [] {
        LaunchContext &launch = LaunchContext::shared();
        if (launch.isProductLaunchInProgress())
            return;
        launch.setIsProductLaunchInProgress(true);
        BookshelfManager::singletonInstance()->launchProduct(launch.launchBookID());
        launch.setIsProductLaunchInProgress(false);
    };
    return h;
}

BookshelfHooks &storage()
{
    static BookshelfHooks hooks = defaults();
    return hooks;
}

} // namespace

BookshelfHooks &bookshelfHooks()
{
    return storage();
}

void resetBookshelfHooks()
{
    storage() = defaults();
}
