#include "ui/launch/LaunchScenes.h"

#include "core/bookshelf/BookshelfManager.h"
#include "ui/launch/MiscProductLaunchViewController.h"
#include "ui/shell/MainStoryboard.h"

namespace LaunchScenes {

void install()
{
    MainStoryboard::registerScene(MainStoryboard::kMiscProductLaunchScene,
                                  [] { return new MiscProductLaunchViewController; });
    for (const char *segue : {BookshelfLaunchSegues::kFromLibrary, BookshelfLaunchSegues::kFromFolder,
                              BookshelfLaunchSegues::kFromProductDetail})
        MainStoryboard::registerSegue(segue, MainStoryboard::kMiscProductLaunchScene, Storyboard::SegueKind::CrossFade);
}

} // namespace LaunchScenes
