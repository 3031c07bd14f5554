/*
 * Builds a ProductLauncher from three callbacks and hands it to ApplicationRoot as the one to use,
 * until uninstall() passes null in its place.
 */
#include "support/TestLauncher.h"

#include "core/app/ApplicationRoot.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/state/LaunchContext.h"

namespace TestLauncher {

std::shared_ptr<ProductLauncher> install(ProductLauncher::PullReaderData pull)
{
    if (!pull) {
        pull = [](const QString &, std::function<void()> open) {
            LaunchContext &launch = LaunchContext::shared();
            if (launch.isProductLaunchInProgress())
                return;
            // Raised before open(): a launch that frees the guard inside open() would otherwise
            // find it set again afterwards, and later pulls would return without opening.
            launch.setIsProductLaunchInProgress(true);
            open();
        };
    }
    auto launcher =
        std::make_shared<ProductLauncher>([] { return BookshelfManager::singletonInstance(); }, std::move(pull),
                                          [](std::function<void(bool)> done) { done(false); });
    ApplicationRoot::setProductLauncherForTesting(launcher);
    return launcher;
}

void uninstall()
{
    ApplicationRoot::setProductLauncherForTesting(nullptr);
}

} // namespace TestLauncher
