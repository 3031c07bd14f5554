/*
 * Registers three cross-fade segues that share one target scene, and the credentials scene with
 * its own segue. The segues name their scenes by identifier, and the credentials screen is made
 * only when its factory is called.
 */
#include "ui/launch/LaunchScenes.h"

#include "core/bookshelf/LaunchSegues.h"
#include "core/launch/LibraryAccess.h"
#include "ui/launch/PSSViewController.h"
#include "ui/shell/MainStoryboard.h"

namespace LaunchScenes {

void install(const LibraryAccess &library)
{
    // The media and web product screen's scene comes with the media area
    // (UiServices::installMediaImplementations).
    for (const char *segue : {BookshelfLaunchSegues::kFromLibrary, BookshelfLaunchSegues::kFromFolder,
                              BookshelfLaunchSegues::kFromProductDetail})
        MainStoryboard::registerSegue(segue, MainStoryboard::kMiscProductLaunchScene, Storyboard::SegueKind::CrossFade);
    // The factory captures a copy of library, since it can be called long after install has
    // returned and the reference may no longer be valid.
    MainStoryboard::registerScene(kPSSScene, [library] { return new PSSViewController(library); });
    MainStoryboard::registerSegue(kLibraryToPSSSegue, kPSSScene, Storyboard::SegueKind::Plain);
}

} // namespace LaunchScenes
