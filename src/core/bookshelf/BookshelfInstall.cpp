/*
 * Hands the shared holders to the bookshelf, then connects the download queue's reports.
 */
#include "core/bookshelf/BookshelfInstall.h"

#include "core/bookshelf/BookshelfManager.h"
#include "core/bookshelf/ProductDownloadCompletion.h"

void installBookshelf(BookshelfStores &stores)
{
    BookshelfManager::setStores(stores);
    ProductDownloadCompletion::installDownloadReports();
}
