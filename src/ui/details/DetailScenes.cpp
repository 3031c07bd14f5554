/*
 * Registers a function that makes a new product detail controller at each call, from its own copy
 * of the library access.
 */
#include "ui/details/DetailScenes.h"

#include "core/launch/LibraryAccess.h"
#include "ui/details/ProductDetailViewController.h"
#include "ui/shell/MainStoryboard.h"

namespace DetailScenes {

void install(const LibraryAccess &library)
{
    MainStoryboard::registerScene(MainStoryboard::kProductDetailScene,
                                  [library] { return new ProductDetailViewController(library); });
}

} // namespace DetailScenes
