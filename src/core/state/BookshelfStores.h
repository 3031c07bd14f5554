#pragma once

#include "platform/SharedValue.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The bookshelf's state, in three holders that the composition root makes
// once and hands by reference to the classes that need them: the shelf's
// records, the download bookkeeping and the reader themes. They live as long
// as the process, so a reference kept by a task stays valid; they are
// emptied when the bookshelf is dropped at sign-out and at a reset.
//
// Every collection exists from the start (never absent) and may be read from
// any queue (a read is a copy); the bookshelf changes them on the main queue.

// Id (product or reader theme) → dictionary; a product record is one.
using SharedDictionaryMap = SharedValue<QMap<QString, QVariantMap>>;

// The product records of the signed-in user and what the screens show of them.
class ShelfRecords
{
public:
    // Product id → its record.
    SharedDictionaryMap &bookShelfProductsData() { return m_bookShelfProductsData; }
    // Product ids of the shelf.
    SharedStringList &bookShelfProductIDList() { return m_bookShelfProductIDList; }
    // Product ids chosen for archiving.
    SharedStringList &arrArchiveEBooks() { return m_arrArchiveEBooks; }
    // Product id → {"gridImage", "listImage"} pictures already loaded.
    SharedDictionaryMap &dicDataOnDisplay() { return m_dicDataOnDisplay; }
    // Product id → {"message", "shouldAnimate"} shown while it is prepared.
    SharedDictionaryMap &dicPreprocessingMessage() { return m_dicPreprocessingMessage; }

    void clear();

private:
    SharedDictionaryMap m_bookShelfProductsData, m_dicDataOnDisplay, m_dicPreprocessingMessage;
    SharedStringList m_bookShelfProductIDList, m_arrArchiveEBooks;
};

// The product downloads asked for and not ended yet.
class DownloadBookkeeping
{
public:
    // Product ids whose package download was asked for and has not ended.
    SharedStringList &arrBooksDownloading() { return m_arrBooksDownloading; }
    // Product id → the same id, one entry per download started and not ended.
    SharedValue<QMap<QString, QString>> &dicProductDownloadCounter() { return m_dicProductDownloadCounter; }
    // Product id → byte size of the package under download (the size map).
    SharedValue<QMap<QString, qint64>> &dicTotalSizeOfDownloadingProduct()
    {
        return m_dicTotalSizeOfDownloadingProduct;
    }

    void clear();

private:
    SharedStringList m_arrBooksDownloading;
    SharedValue<QMap<QString, QString>> m_dicProductDownloadCounter;
    SharedValue<QMap<QString, qint64>> m_dicTotalSizeOfDownloadingProduct;
};

// The reader themes on disk and those under download.
class ReaderThemeState
{
public:
    // Reader theme id → {"readerThemeId", "readerThemeVersion"} of the themes on disk.
    SharedDictionaryMap &readerThemeData() { return m_readerThemeData; }
    // Reader theme ids under download.
    SharedStringList &arrReaderThemesDownloading() { return m_arrReaderThemesDownloading; }

    void clear();

private:
    SharedDictionaryMap m_readerThemeData;
    SharedStringList m_arrReaderThemesDownloading;
};

// The three together, as the root makes them.
struct BookshelfStores
{
    ShelfRecords records;
    DownloadBookkeeping downloads;
    ReaderThemeState themes;

    void clear();
};
