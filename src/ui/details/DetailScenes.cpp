#include "ui/details/DetailScenes.h"

#include "ui/details/ProductDetailViewController.h"
#include "ui/shell/MainStoryboard.h"

namespace DetailScenes {

void install()
{
    MainStoryboard::registerScene(MainStoryboard::kProductDetailScene, [] { return new ProductDetailViewController; });
}

} // namespace DetailScenes
