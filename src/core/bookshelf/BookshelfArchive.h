#pragma once

#include <QString>
#include <QStringList>

class BookshelfManager;
struct BookshelfStores;

// Archiving and the content update: a product's files removed, its record and
// row back to not downloaded, the user's confirmed reader data of it deleted.
// Holds no state of its own; writes the archive list, the records and the
// preprocessing messages of ShelfRecords on the main queue, rows on the
// database queue and reader data on the reader database queue. The file
// removal runs on the operations queue. Defined in BookshelfArchive.cpp and
// BookshelfContentUpdate.cpp.
class BookshelfArchive
{
public:
    BookshelfArchive(BookshelfManager &owner, BookshelfStores &stores);

    // The one safe removal of a product's files: "<products>/<id>" (a folder
    // or anything else) and "<products>/<id>.zip", strictly inside the
    // products folder, never following a link. An id that is not decimal
    // digits, or no products folder, removes nothing and gives false
    // (logged); a missing file is no failure. Any queue.
    static bool removeProductFiles(const QString &productId);

    // Archives the ids waiting in arrArchiveEBooks. Any queue: the archiving
    // loader at once; a second later, on the operations queue, a snapshot of
    // the list is reset and its files removed, then on the main queue those
    // ids leave the list and the screen on top is refreshed. Ids added after
    // the snapshot wait for the next run.
    void archiveProducts();
    // Main queue: the one product listed for archiving, then archiveProducts.
    void archiveProduct(const QString &productId);
    // Main queue: the record's progress text ("productProgess") as a download
    // control's step left it; nothing without a record.
    void storeProgressText(const QString &productId, const QString &progress);
    // Back to not downloaded, files untouched: each id with a record is reset
    // (main queue; posted there when called elsewhere), its row written on the
    // database queue (then the grid redrawn; after the last id the loader
    // stopped) and its confirmed reader data deleted. Ids without a record or
    // that are not decimal digits (logged) are skipped.
    void resetProductsData(const QStringList &productIds);
    // Any queue: the content-not-found alert, then the product archived.
    void displayDownloadCorruptedErrorMessageForProduct(const QString &productId);

    // Main queue. Offline: the launch context cleared and the offline alert.
    // Online: on the operations queue under a loader, the product reset and
    // its files removed; half a second later its download starts again from
    // its tile or detail screen on top (nothing on any other screen).
    void updateContentWithProductID(const QString &productId);
    // The calling queue: reset, files removed, the screen refresh queued (the
    // archive list left alone).
    void archiveProductsForContentUpdate(const QString &productId);
    // The calling queue: one record reset, its row write and the deletion of
    // its confirmed reader data queued.
    void resetProductsDataForContentUpdate(const QString &productId);

private:
    BookshelfManager &m_owner;
    BookshelfStores &m_stores;
};
