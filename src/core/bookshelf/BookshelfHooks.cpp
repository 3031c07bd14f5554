#include "core/bookshelf/BookshelfHooks.h"

#include "core/bookshelf/BookshelfManager.h"
#include "core/state/LaunchContext.h"

namespace {

BookshelfHooks defaults()
{
    BookshelfHooks h;
    // Until the root installs the reader-data sync: no sync; the book opens at
    // once, one opening at a time (the launch frees the guard after its date task).
    h.syncAndGetReaderDataWithServer = [] {
        LaunchContext &launch = LaunchContext::shared();
        if (launch.isProductLaunchInProgress())
            return;
        launch.setIsProductLaunchInProgress(true);
        BookshelfManager::singletonInstance()->launchProduct(launch.launchBookID());
    };
    h.moveReaderToAppPathWithCompletion = [](const std::function<void(bool)> &completion) {
        if (completion)
            completion(false);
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
