#pragma once

#include "core/bookshelf/ProductRecord.h"
#include "platform/SharedValue.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>

// The signed-in user's bookshelf in memory: the product records, the shelf's
// product list, tile pictures, and the lists and maps that follow downloads,
// archiving, reader themes and preprocessing messages, with the tenant's
// default sort order and resource type. One shared instance, dropped at
// sign-out; whoever still holds the old one keeps it alive until it lets go.
//
// Every collection exists from the start (never absent) and may be read from
// any queue (a read is a copy); it is changed on the main queue only.
class BookshelfManager : public std::enable_shared_from_this<BookshelfManager>
{
public:
    // Id (product or reader theme) → dictionary; a product record is one.
    using SharedDictionaryMap = SharedValue<QMap<QString, QVariantMap>>;

    // resourceType value when no resource type is offered (all bits set).
    static constexpr quint64 kNoResourceType = ~quint64(0);

    // Made on the first call and on the first call after a release.
    static std::shared_ptr<BookshelfManager> singletonInstance();
    // Drops the shared instance; the next singletonInstance() makes a new one.
    static void releaseSingletonInstance();
    // The same as releaseSingletonInstance (tests).
    static void resetForTesting() { releaseSingletonInstance(); }

    // The first of "TitleSortVisibilty", "RecentSortVisibilty",
    // "LexileSortVisibilty", "ProductOrderSortVisibilty" that is on decides
    // the sort (title, recent, "Lexile Level", theme); title when none is.
    void configureDefaultSortTypeForMultiTenant();
    // The first of "ClassResourcesVisibility", "TeacherResourcesVisibility",
    // "MyResourcesVisibility" that is on gives 0, 1 or 2; none gives kNoResourceType.
    void configureDefaultResourceTypeForMultiTenant();

    // The shelf's sort order: the looked-up text of a sort menu key or "Lexile Level".
    QString bookShelfDataDefaultSortType() const { return m_bookShelfDataDefaultSortType.get(); }
    void setBookShelfDataDefaultSortType(const QString &v) { m_bookShelfDataDefaultSortType.set(v); }
    // The resource type a teacher sees: 0 class, 1 teacher, 2 own resources.
    quint64 selectedResourceType() const { return m_selectedResourceType.load(); }
    void setSelectedResourceType(quint64 v) { m_selectedResourceType.store(v); }

    QString bookShelfDataDisplayMode() const { return m_displayMode.get(); }
    void setBookShelfDataDisplayMode(const QString &mode) { m_displayMode.set(mode); }

    // --- collections -------------------------------------------------------
    // Product ids chosen for archiving.
    SharedStringList &arrArchiveEBooks() { return m_arrArchiveEBooks; }
    // Product id → its record.
    SharedDictionaryMap &bookShelfProductsData() { return m_bookShelfProductsData; }
    // Reader theme id → {"readerThemeId", "readerThemeVersion"} of the themes on disk.
    SharedDictionaryMap &readerThemeData() { return m_readerThemeData; }
    // Product ids of the shelf.
    SharedStringList &bookShelfProductIDList() { return m_bookShelfProductIDList; }
    // Product id → {"gridImage", "listImage"} pictures already loaded.
    SharedDictionaryMap &dicDataOnDisplay() { return m_dicDataOnDisplay; }
    // Product ids whose package download was asked for and has not ended.
    SharedStringList &arrBooksDownloading() { return m_arrBooksDownloading; }
    // Reader theme ids under download.
    SharedStringList &arrReaderThemesDownloading() { return m_arrReaderThemesDownloading; }
    // Product id → {"message", "shouldAnimate"} shown while it is prepared.
    SharedDictionaryMap &dicPreprocessingMessage() { return m_dicPreprocessingMessage; }
    // Product id → the same id, one entry per download started and not ended.
    SharedValue<QMap<QString, QString>> &dicProductDownloadCounter() { return m_dicProductDownloadCounter; }

    quint64 primaryPreProcessingSessionID() const { return m_primaryPreProcessingSessionID.load(); }
    void setPrimaryPreProcessingSessionID(quint64 id) { m_primaryPreProcessingSessionID.store(id); }

    // Resumed session: puts the user's product ids on the shelf (on the main
    // queue) and rebuilds their records from the product database.
    void getProductsDataFromDBForSkipLogin();
    // --- records from catalogue entries ---------------------------------
    // Facet name → the values of its "range" split at "," (not trimmed; an
    // empty piece stays), for the facet rows of the product database. An
    // element with an empty range or without a name is skipped; a missing
    // range gives the one value "(null)"; a later element of the same name
    // wins. The product id is not used.
    static QVariantMap prepareProductFilterListDataForDBWithValue(const QVariantList &filterList,
                                                                  const QString &productId);
    // "?productid=…&devicetype=mac&uuid=…&tenant=…&appid=…&version=2.0",
    // the values inserted as they are (the query the download host expects).
    static QString prepareDownloadURLForProduct(const QString &productId);

    // What a build hands over to the store and database steps.
    struct BuiltRecord
    {
        ProductRecord record;
        QVariantList filterList;
        QVariantMap collection; // "productIds", "lastUpdated", "collectionName"
        QString thumbnailVersion;
    };
    // The record a catalogue entry becomes (the build step alone, no queue).
    static BuiltRecord buildRecordFromEntry(const QVariantMap &entry, const QString &productId,
                                            const QString &dataFolder, const QDateTime &now);
    // Builds from the first entry whose "productId" reads as the id (without
    // "assignmentModifiedDate"); nothing when none does.
    void setProductsData(const QVariantList &entries, const QString &productId);
    // Builds on the caller's queue, stores on the main queue, writes a copy on
    // the database queue; a write the database refuses drops the record and
    // the product's thumbnail files again. Ids that are not decimal digits
    // are refused (logged).
    void setBookShelfProductsDataWithValue(const QVariantMap &entry, const QString &productId);

    // --- records rebuilt from stored rows, catalogue update -----------------
    // Reads the product's stored row on the caller's queue and, when there is
    // one, puts the record made from it under the id on the main queue
    // (replacing any record there). No row: nothing changes.
    void getProductsDataFromDBForProduct(const QString &productId);
    // Takes the first entry whose "productId" reads as the id and updates the
    // product from it on the database queue; nothing when none does.
    void updateProductsData(const QVariantList &entries, const QString &productId);
    // Database queue: rewrites the catalogue columns and facet rows of the
    // stored row (download state kept), rebuilds the record from the row and
    // tells the library screen.
    void updateBookShelfProductsDataWithValue(const QVariantMap &entry, const QString &productId);
    // Product ids stored in the product table that are also assigned to the
    // user; synchronous (a database read), background queues preferably.
    QStringList getProductIdList();

    // --- shelf refresh and sync display ---------------------------------
    // Recomputes the displayed list and hands it to the screen on top.
    void updateBookshelf();
    // From any queue: the tenant's default sort order again, then the shelf
    // query on the database queue and the list handed to the library screen
    // on the main queue. Requests coalesce: at most one query runs and one
    // more waits.
    void reloadBookshelf();
    // The same without the sort reset, the library view told to reload whole.
    void forceReloadBookshelf();
    // The library screen's sync animation, when it is the top screen (else
    // nothing, or NO). From any queue; off the main queue the answer of
    // isSyncViewAnimating is the state last asked for through start and stop.
    void startSyncViewAnimation();
    void stopSyncViewAnimation();
    bool isSyncViewAnimating();
    // Start-up recovery of products left downloaded but not unpacked.
    void startUnzippingProcess(const QStringList &productIds);
    // Stand-ins until the download area (BookshelfStandIns.cpp): each only
    // logs the call. The reader themes of the unpacked books brought up to
    // date; a product's running download cancelled ("MANUAL"); a reader theme
    // download cancelled.
    static void startReaderThemeSyncProcess();
    void cancelDownloadZipFile(const QString &productId, const QString &cancelType);
    void cancelDownloadReaderThemeZipFile(const QString &themeId);

    // Bytes the queued product downloads still need (see
    // minimumSpaceRequired); 0 with nothing queued.
    qint64 getMinimumSpaceRequiredForDownload();
    // The rule over the records of the queued products: each adds
    // totalSize × (1 − productProgess) + 1.5 × totalSize, the sum truncated to
    // whole bytes after each product, plus 10,485,760 bytes when not zero.
    static qint64 minimumSpaceRequired(const QList<QVariantMap> &queuedRecords);

private:
    BookshelfManager() = default;
    // A built record's database step, queued on the main queue.
    struct PendingRowWrite
    {
        ProductRecord record;
        QVariantList filterList;
        QVariantMap collection;
        QString productId;
    };
    void queueRowWrite(PendingRowWrite write);
    // Database queue: writes every queued row in one transaction; a product
    // the database refuses is dropped again.
    void writePendingRows();
    SharedValue<QList<PendingRowWrite>> m_pendingRowWrites;

    // Main queue: runs a shelf query or, while one runs, marks one more.
    void requestShelfQuery(bool force, bool resetSort);
    void startShelfQuery(bool force, bool resetSort);

    // Main queue only: the coalescing state of the shelf queries.
    bool m_shelfQueryRunning = false;
    bool m_shelfQueryWaiting = false;
    bool m_waitingForce = false;
    bool m_waitingResetSort = false;
    std::atomic<bool> m_syncAnimationAsked{false};

    SharedString m_bookShelfDataDefaultSortType;
    std::atomic<quint64> m_selectedResourceType{0};
    SharedString m_displayMode;
    SharedStringList m_arrArchiveEBooks, m_bookShelfProductIDList, m_arrBooksDownloading, m_arrReaderThemesDownloading;
    SharedDictionaryMap m_bookShelfProductsData, m_readerThemeData, m_dicDataOnDisplay, m_dicPreprocessingMessage;
    SharedValue<QMap<QString, QString>> m_dicProductDownloadCounter;
    std::atomic<quint64> m_primaryPreProcessingSessionID{0};
};
