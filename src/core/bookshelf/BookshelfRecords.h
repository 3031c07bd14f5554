#pragma once

#include "core/bookshelf/ProductRecord.h"
#include "platform/SharedValue.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <utility>

class BookshelfManager;
struct BookshelfStores;

// The shelf's records: built from catalogue entries, rebuilt from stored
// product rows, updated from a newer catalogue entry. Owns the row writes
// waiting for their database task (any queue). Writes the records
// (ShelfRecords::bookShelfProductsData), the shown entries and the id list,
// always on the main queue; rows are written on the database queue. Defined
// in BookshelfCatalogueRecords.cpp, BookshelfStoredRecords.cpp and
// BookshelfRecordUpdate.cpp.
class BookshelfRecords
{
public:
    BookshelfRecords(BookshelfManager &owner, BookshelfStores &stores);

    // Facet name → the values of its "range" split at "," (not trimmed), for
    // the facet rows. An element with an empty range or without a name is
    // skipped; a missing range gives "(null)"; a later name wins. The product
    // id is not used.
    static QVariantMap prepareProductFilterListDataForDBWithValue(const QVariantList &filterList,
                                                                  const QString &productId);
    // "?productid=…&devicetype=mac&uuid=…&tenant=…&appid=…&version=2.0", the
    // values inserted as they are (the query the download host expects).
    static QString prepareDownloadURLForProduct(const QString &productId);

    // What a build hands over to the store and database steps.
    struct BuiltRecord
    {
        ProductRecord record;
        QVariantList filterList;
        QVariantMap collection; // "productIds", "lastUpdated", "collectionName"
        QString thumbnailVersion;
    };
    // The record a catalogue entry becomes (the build alone, no queue).
    static BuiltRecord buildRecordFromEntry(const QVariantMap &entry, const QString &productId,
                                            const QString &dataFolder, const QDateTime &now);
    // Builds from the first entry whose "productId" reads as the id (without
    // "assignmentModifiedDate"); nothing when none does.
    void setProductsData(const QVariantList &entries, const QString &productId);
    // Builds on the caller's queue, stores on the main queue, writes on the
    // database queue; a row the database refuses drops the record and its
    // thumbnails again. A product without a row whose folder or package is in
    // the content folder is stored as downloaded and handed to the unpacking
    // recovery (its row was lost with a replaced database). Ids that are not
    // decimal digits are refused (logged).
    void setBookShelfProductsDataWithValue(const QVariantMap &entry, const QString &productId);

    // A stored row made into a record: the progress of an interrupted
    // download from its partial file over "totalSize" (clamped to [0, 1]; a
    // partial at least that long is to be deleted, progress "-1"), the
    // memory-only flags, and "isThumbnailDownloaded" beside the row's name.
    struct RebuiltRecord
    {
        ProductRecord record;
        bool dropPartialFile = false;
    };
    static RebuiltRecord rebuildRecordFromRow(QVariantMap row, const QString &productId, const QString &dataFolder);
    // "<data folder>/Incomplete/Caches<id>"; empty for an id that is not digits.
    static QString partialDownloadPath(const QString &dataFolder, const QString &productId);
    // Reads the product's row on the caller's queue; with one, its rebuilt
    // record replaces the id's on the main queue.
    void getProductsDataFromDBForProduct(const QString &productId);
    // Resumed session (database queue): the user's ids onto the shelf and
    // their records rebuilt in one read; on the main queue the list, the
    // records, then the start-up preprocessing messages. Ids without a row
    // get no record.
    void getProductsDataFromDBForSkipLogin();
    // Product ids stored in the product table and assigned to the user; a
    // synchronous database read.
    QStringList getProductIdList();

    // Takes the first entry whose "productId" reads as the id and updates the
    // product from it on the database queue; nothing when none does.
    void updateProductsData(const QVariantList &entries, const QString &productId);
    // Database queue: rewrites the catalogue columns and facet rows of the
    // stored row (download state kept), rebuilds the record, tells the library.
    void updateBookShelfProductsDataWithValue(const QVariantMap &entry, const QString &productId);

private:
    struct PendingRowWrite
    {
        ProductRecord record;
        QVariantList filterList;
        QVariantMap collection;
        QString productId;
    };
    void queueRowWrite(PendingRowWrite write);
    // Database queue: every queued row in one transaction.
    void writePendingRows();
    // Main queue: stores rebuilt records and deletes the partial files they
    // judged unusable (unless a transfer is writing them).
    using RebuiltRecords = QList<std::pair<QString, RebuiltRecord>>;
    void storeRebuiltRecords(const RebuiltRecords &records);

    BookshelfManager &m_owner;
    BookshelfStores &m_stores;
    PendingBatch<PendingRowWrite> m_pendingRowWrites;
};
