#include "ui/launch/LaunchScenes.h"

#include "core/bookshelf/LaunchSegues.h"
#include "ui/launch/PSSViewController.h"
#include "ui/shell/MainStoryboard.h"

namespace LaunchScenes {

void install()
{
    // The media and web product screen's scene comes with the media area
    // (UiServices::installMediaImplementations).
    for (const char *segue : {BookshelfLaunchSegues::kFromLibrary, BookshelfLaunchSegues::kFromFolder,
                              BookshelfLaunchSegues::kFromProductDetail})
        MainStoryboard::registerSegue(segue, MainStoryboard::kMiscProductLaunchScene, Storyboard::SegueKind::CrossFade);
    MainStoryboard::registerScene(kPSSScene, [] { return new PSSViewController; });
    MainStoryboard::registerSegue(kLibraryToPSSSegue, kPSSScene, Storyboard::SegueKind::Plain);
}

} // namespace LaunchScenes
