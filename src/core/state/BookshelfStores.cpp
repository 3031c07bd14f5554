/*
 * Empties the three bookshelf holders. Each collection is set on its own, so a reader on another
 * queue can meet one already empty beside one still full.
 */
#include "core/state/BookshelfStores.h"

void ShelfRecords::clear()
{
    m_bookShelfProductsData.set({});
    m_bookShelfProductIDList.set({});
    m_arrArchiveEBooks.set({});
    m_dicDataOnDisplay.set({});
    m_dicPreprocessingMessage.set({});
}

void DownloadBookkeeping::clear()
{
    m_arrBooksDownloading.set({});
    m_dicProductDownloadCounter.set({});
    m_dicTotalSizeOfDownloadingProduct.set({});
}

void ReaderThemeState::clear()
{
    m_readerThemeData.set({});
    m_arrReaderThemesDownloading.set({});
}

void BookshelfStores::clear()
{
    records.clear();
    downloads.clear();
    themes.clear();
}
