#pragma once

#include "core/productdb/BookshelfQueryState.h"
#include "core/productdb/NotificationVO.h"
#include "platform/Result.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace Sqlite {
class Connection;
}

// The product database "Dodizi.sqlite" in the data folder. Class-level
// operations only; every call opens its own connection and closes it before it
// returns. The closed connection stays open underneath for the next call (see
// Sqlite::Connection::openPooled), which keeps the shelf query and the
// catalogue store fast and the file's WAL alive; see checkpoint() before
// copying the file. Failures come back as values (false, empty, no value) and
// a log line.
//
// Records (ProductRecord, ProductFilterDict, ProductCollectionDict,
// ReaderThemeInfo) are plain QVariantMaps handed in by the caller; the
// operations only read them.
class DatabaseConnect
{
public:
    // --- file and connections ------------------------------------------------------
    // Where the data folder is: asked afresh by every call that needs the file,
    // so a folder set later (or moved) is followed. The composition root hands
    // it in at start-up; without it there is no database. Files are judged
    // afresh after a new source.
    static void setDataFolderSource(std::function<QString()> source);
    // Path of "Dodizi.sqlite" in the data folder, copied from the bundle when
    // missing. Empty when there is no data folder or the copy failed. A file
    // is judged at its first use (SQLite's quick check and the ready-made
    // tables): a damaged one is kept beside as "Dodizi.sqlite.damaged", with
    // a log line, and the ready-made database takes its place; the next sync
    // fills it again. A file that could not be judged (busy, unreadable) is
    // used as it is and judged at the next call.
    static QString connectToDatabase();
    // Adds one column; false when it exists already, the table is missing or
    // a name is not a plain identifier. Never creates a database file.
    static bool alterSQLTable(const QString &tableName, const QString &columnName, const QString &dataType,
                              const QString &defaultValue);
    static void updateDatabaseSchema();
    // The file runs in WAL mode: recent commits may live in "Dodizi.sqlite-wal"
    // beside it. Whatever copies, moves or replaces "Dodizi.sqlite" (the
    // start-up migration's work copy and swap) calls this first, on the
    // database queue, and runs no other product-database call until it is
    // done: it moves every committed row into the file and closes the
    // connections kept open between calls. True when the file alone now holds
    // everything (also when there is no file); false when another connection
    // kept it from completing.
    static bool checkpoint();
    // The indexes the queries rely on; for files made before they existed.
    static bool createIndexes(Sqlite::Connection &connection);

    // --- products and facet rows ------------------------------------------------------
    // Stores catalogue products, each one's row (inserted or updated) with
    // its facet rows, in one transaction (each product in a savepoint of its
    // own, so one that fails leaves nothing and spoils nothing else). One answer per
    // product: true when it was committed. In the same transaction, the ids
    // of the products stored are added to the collections their writes name
    // (a collection that cannot be written is logged and spoils none of the
    // products).
    struct CatalogueProductWrite
    {
        QVariantMap record;
        QString productId;
        QVariantMap filterDict;
        // The collection the product joins once stored: its "collectionName"
        // and "lastUpdated" (the last stored product's time is kept); none when empty.
        QVariantMap collection{};
    };
    static QList<bool> insertOrUpdateCatalogueProducts(const QList<CatalogueProductWrite> &products);
    // Rewrites a product's facet rows on the caller's connection, inside its
    // transaction. False when a row could not be written.
    static bool insertorUpdateDataToProductFiltersTable(const QVariantMap &filterDict, const QString &productId,
                                                        Sqlite::Connection &connection);

    // --- bookshelf query --------------------------------------------------------------------
    // The ids of the products the shelf shows, in display order (empty when
    // nothing matches), or the failure (no database, a statement that cannot
    // be prepared, bound or stepped) with SQLite's message. A caller empties
    // the shelf only for an empty list; on a failure it logs and keeps what
    // is shown.
    static Result<QStringList> updateBookShelf(const QString &searchTerm, const QStringList &productIds,
                                               const BookshelfQueryState &state);

    // --- row updates ---------------------------------------------------------------------------
    // Catalogue refresh: keeps the stored download state (link products are
    // forced ready) and rewrites the facet rows, in one transaction.
    static bool updateDataToProductTable(const QVariantMap &record, const QString &productId,
                                         const QVariantMap &filterDict);
    // State write of the download and unpacking steps.
    static bool updateDataToProductTable(const QVariantMap &record);
    // Launch stamp; true in every case.
    static bool updateModifiedDateForProduct(const QString &productId);

    // --- row readers --------------------------------------------------------------------------
    static QVariantMap getProductsDataFromProductTableForProduct(const QString &productId);
    static QVariantList getProductsDataFromProductTableForProductIDs(const QStringList &productIds);
    static QVariantList getProductsDataFromProductTable();
    static QVariantMap getProductsDataFromProductsTable(const QString &productId, Sqlite::Connection &connection);

    // --- id lists and counts ------------------------------------------------------------------
    static std::optional<QStringList> getProductIDFromProductTable();
    static QStringList getFreeBookDataFromProductTable(const QStringList &productIds);
    static QStringList getProductIDListForSearchTerm(const QString &searchTerm, const QString &sortType,
                                                     const QStringList &productIds);
    // Display mode and sort type are the shelf's, taken by the caller.
    static std::optional<QStringList> getFinalProductIDListFromProductIDs(const QStringList &productIds,
                                                                          const QString &displayMode,
                                                                          const QString &sortType);
    static std::optional<QStringList> getSortedProductIDListForSortingType(const QString &sortType,
                                                                           const QStringList &productIds);
    static std::optional<QStringList> getProductIDListForCollection(const QString &collectionName,
                                                                    const QString &sortType, const QString &displayMode,
                                                                    const QStringList &productIds);
    static QVariantList countPurchasedDownloadedAndPendingProductsIDsFromPurchasedProduct();
    static void insertPurchasedProduct(const QStringList &productIds);

    // --- collections -------------------------------------------------------------------------------
    static bool deleteDataFromProductCollection(const QString &collectionName);
    static bool updateDataToProductCollection(const QVariantMap &collection);
    static QStringList getCollectionNamesFromProductCollection();
    static QString getProductIdFromProductCollection(const QString &collectionName);

    // --- reader engine versions ---------------------------------------------------------------------
    static std::optional<QString> getReaderVersionFromDatabase(const QString &readerName);
    static std::optional<QStringList> getReaderNameFromDatabase();
    // Updates the engine's row, or inserts one when the name has none.
    static bool updateReaderVersionToDatabase(const QString &readerName, const QString &readerVersion);
    static void insertReaderDataToTable(const QVariantMap &versionsByName);
    static void updateReaderVersionColumn(const QString &columnName, Sqlite::Connection &connection);
    static bool updateReaderVersionColumn(const QString &columnName, const QString &oldReaderVersion,
                                          Sqlite::Connection &connection, const QString &readerName);
    // A stored numeric version as text in the C locale, at most two fraction digits.
    static QString readerVersionText(double storedVersion);

    // --- reader themes and thumbnail version ----------------------------------------------------------
    static bool insertOrUpdateReaderThemeInfoToTable(const QVariantMap &themeInfo);
    static QVariantList getAllReaderThemesData();
    static QVariantMap getReaderThemeDataForReaderThemeWithId(const QVariant &themeId);
    static QString getthubmailVersionForProductWithId(const QString &productId);
    // The stored thumbnail versions of many products in one query, by the id
    // in canonical form: the empty text for a NULL column; a product without a
    // row has no entry, as has an id that is not a product id. The thumbnail
    // step asks for a whole catalogue's products at once, on the database queue.
    static QHash<QString, QString> getThumbnailVersionsForProductIds(const QStringList &productIds);

    // --- notifications (User_Notifications, one row per id) ------------------------------------------
    // Ids are bound as text and compared exactly; the unique index on
    // NotificationID keeps the first row of an id (INSERT OR IGNORE). A field
    // that holds no string is stored as "(null)", the creator's name in lower
    // case. Failures are logged only.
    static void insertNotificationToTable(const NotificationVO &record);
    // Every row as a new record, in the order they were stored; empty when
    // none or unreadable. A NULL column reads as the empty text.
    static QList<NotificationRecord> getAllNotificationDataFromTable();
    // NotificationIsRead of the row with that id / of every row.
    static void updateNotificationStatusTo(const QString &status, const QString &notificationId);
    static void updateAllNotificationStatusTo(const QString &status);
    static void deleteDataFromNotificationTable();
    // A reply's rows: the table emptied and the records stored in one
    // transaction, so nobody reads half a list. False (nothing changed) on failure.
    static bool replaceNotificationTable(const QList<NotificationRecord> &records);
    // The unique index on NotificationID, later duplicates deleted first; for
    // files made before it existed (the start-up migration's last product
    // step, and the first reply stored in a file stamped without it).
    static bool createNotificationIndex(Sqlite::Connection &connection);
};
