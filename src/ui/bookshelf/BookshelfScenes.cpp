/*
 * Gives the main storyboard one factory for each of the three bookshelf screens and the push that
 * leads from the library to the folder scene. No screen is made here: a controller is created only
 * when its factory runs.
 */
#include "ui/bookshelf/BookshelfScenes.h"

#include "core/launch/LibraryAccess.h"
#include "ui/bookshelf/BrowseFilesViewController.h"
#include "ui/bookshelf/LibraryViewController.h"
#include "ui/bookshelf/filter/FilterViewController.h"
#include "ui/shell/MainStoryboard.h"

namespace BookshelfScenes {

void install(const LibraryAccess &library)
{
    // Captured by value, so each factory keeps its own copy after install() has returned.
    MainStoryboard::registerScene(MainStoryboard::kLibraryScene,
                                  [library] { return new LibraryViewController(library); });
    MainStoryboard::registerScene(MainStoryboard::kFolderScene,
                                  [library] { return new BrowseFilesViewController(library); });
    MainStoryboard::registerScene(MainStoryboard::kFilterScene,
                                  [library] { return new FilterViewController(library); });
    MainStoryboard::registerSegue(MainStoryboard::kLibraryToFolderSegue, MainStoryboard::kFolderScene,
                                  Storyboard::SegueKind::Push);
}

} // namespace BookshelfScenes
