#include "ui/bookshelf/BookshelfScenes.h"

#include "ui/bookshelf/BrowseFilesViewController.h"
#include "ui/bookshelf/LibraryViewController.h"
#include "ui/bookshelf/filter/FilterViewController.h"
#include "ui/shell/MainStoryboard.h"

namespace BookshelfScenes {

void install()
{
    MainStoryboard::registerScene(MainStoryboard::kLibraryScene, [] { return new LibraryViewController; });
    MainStoryboard::registerScene(MainStoryboard::kFolderScene, [] { return new BrowseFilesViewController; });
    MainStoryboard::registerScene(MainStoryboard::kFilterScene, [] { return new FilterViewController; });
    MainStoryboard::registerSegue(MainStoryboard::kLibraryToFolderSegue, MainStoryboard::kFolderScene,
                                  Storyboard::SegueKind::Push);
}

} // namespace BookshelfScenes
