#pragma once

#include "core/bookshelf/BookshelfDownloads.h"
#include "core/bookshelf/LaunchSegues.h"
#include "core/bookshelf/ProductRecord.h"
#include "core/state/BookshelfStores.h"
#include "core/state/LaunchContext.h"
#include "platform/HttpClient.h"
#include "platform/SharedValue.h"
#include "platform/URLSessionManager.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

// The signed-in user's bookshelf: the operations on its records, downloads,
// archiving, reader themes and preprocessing messages, with the tenant's
// default sort order and resource type. The records and lists live in the
// holders of core/state (BookshelfStores, LaunchContext); the names below
// forward to them. One shared instance, dropped at sign-out, when the holders
// are emptied; whoever still holds the old one keeps it alive until it lets
// go, and it works on the same (emptied) holders.
class BookshelfManager : public std::enable_shared_from_this<BookshelfManager>
{
public:
    // resourceType value when no resource type is offered (all bits set).
    static constexpr quint64 kNoResourceType = ~quint64(0);

    // Made on the first call and on the first call after a release.
    static std::shared_ptr<BookshelfManager> singletonInstance();
    // Drops the shared instance and empties the holders and the launch
    // context; the next singletonInstance() makes a new one.
    static void releaseSingletonInstance();
    // The holders every instance made afterwards works on; the root hands its
    // own before anything reads the bookshelf. Without it (a test of this
    // area alone) the bookshelf makes a set of its own on first use.
    static void setStores(BookshelfStores &stores);
    // The holders handed (for the factories of the bookshelf's shared objects).
    static BookshelfStores &stores();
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

    // The folder whose contents the shelf lists; empty for the top level.
    // Setting it does not query the shelf.
    QString currentFolderParentId() const { return m_currentFolderParentId.get(); }
    void setCurrentFolderParentId(const QString &folderId) { m_currentFolderParentId.set(folderId); }

    QString bookShelfDataDisplayMode() const { return m_displayMode.get(); }
    void setBookShelfDataDisplayMode(const QString &mode) { m_displayMode.set(mode); }

    // --- collections: forwarders to the holders (core/state/BookshelfStores.h)
    SharedStringList &arrArchiveEBooks() { return m_stores.records.arrArchiveEBooks(); }
    SharedDictionaryMap &bookShelfProductsData() { return m_stores.records.bookShelfProductsData(); }
    SharedDictionaryMap &readerThemeData() { return m_stores.themes.readerThemeData(); }
    SharedStringList &bookShelfProductIDList() { return m_stores.records.bookShelfProductIDList(); }
    SharedDictionaryMap &dicDataOnDisplay() { return m_stores.records.dicDataOnDisplay(); }
    SharedStringList &arrBooksDownloading() { return m_stores.downloads.arrBooksDownloading(); }
    SharedStringList &arrReaderThemesDownloading() { return m_stores.themes.arrReaderThemesDownloading(); }
    SharedDictionaryMap &dicPreprocessingMessage() { return m_stores.records.dicPreprocessingMessage(); }
    SharedValue<QMap<QString, QString>> &dicProductDownloadCounter()
    {
        return m_stores.downloads.dicProductDownloadCounter();
    }
    SharedValue<QMap<QString, qint64>> &dicTotalSizeOfDownloadingProduct()
    {
        return m_stores.downloads.dicTotalSizeOfDownloadingProduct();
    }

    // --- launch context: forwarders to LaunchContext ------------------------
    QString launchBookID() const { return LaunchContext::shared().launchBookID(); }
    QString launchBookTitle() const { return LaunchContext::shared().launchBookTitle(); }
    void setLaunchBookTitle(const QString &v) { LaunchContext::shared().setLaunchBookTitle(v); }
    QString launchedProductPath() const { return LaunchContext::shared().launchedProductPath(); }
    void setLaunchedProductPath(const QString &v) { LaunchContext::shared().setLaunchedProductPath(v); }
    QString launchedProductType() const { return LaunchContext::shared().launchedProductType(); }
    void setLaunchedProductType(const QString &v) { LaunchContext::shared().setLaunchedProductType(v); }
    void preserveLaunchProductID(const QString &productId) { LaunchContext::shared().setLaunchBookID(productId); }
    // Empties the four launch texts: no product counts as open.
    void cleanLaunchProductID() { LaunchContext::shared().clearLaunchTexts(); }
    bool isProductLaunchInProgress() const { return LaunchContext::shared().isProductLaunchInProgress(); }
    void setIsProductLaunchInProgress(bool v) { LaunchContext::shared().setIsProductLaunchInProgress(v); }
    QVariantMap dicPSSData() const { return LaunchContext::shared().dicPSSData(); }
    void setDicPSSData(const QVariantMap &v) { LaunchContext::shared().setDicPSSData(v); }

    // --- view state and sign-out (BookshelfSession.cpp) --------------------
    // The header's assessment button: only for an individual user (type 5)
    // whose shelf holds a product of type "assessment" (any case).
    bool shouldShowAssesmentIconToTeacherTypeUser();
    // Main queue, at sign-out before the shared instance is dropped: the user
    // signed out, the logout learning record, every product and reader-theme
    // download cancelled and unlisted, the records and preprocessing messages
    // emptied, the user's settings cleared (kept for an update sign-out), the
    // filter selection emptied, titles shown again, the settings saved.
    static void clearPreviousUserSettings();

    // The product's record (a copy); none when the shelf has none.
    std::optional<ProductRecord> record(const QString &productId) const;
    // Stores the record under its id (main queue).
    void storeRecord(const QString &productId, const ProductRecord &record);

    // --- content update (BookshelfContentUpdate.cpp) ------------------------
    // Main queue. Offline: the launch context cleared and the offline alert,
    // nothing else. Online: on the operations queue under a loader, the
    // product reset and its folder and package removed; half a second later
    // its download is started again on the library, folder or detail screen
    // of that product on top (nothing on any other screen).
    void updateContentWithProductID(const QString &productId);
    // The calling queue: resets the product, removes its files and queues the
    // screen refresh (the archive list is left alone).
    void archiveProductsForContentUpdate(const QString &productId);
    // The calling queue: resets one record (not downloaded) and queues its
    // row write and the deletion of the user's confirmed reader data.
    void resetProductsDataForContentUpdate(const QString &productId);

    // --- downloads (BookshelfDownloads.h) ------------------------------------
    BookshelfDownloads &downloads() { return *m_downloads; }
    void onClickProductThumbnail(const QString &productId, qint64 rowIndex)
    {
        downloads().onClickProductThumbnail(productId, rowIndex);
    }
    bool isUnzippingRequiredForProducts(const QStringList &ids)
    {
        return downloads().isUnzippingRequiredForProducts(ids);
    }
    void cancelDownloadZipFile(const QString &id, const QString &type) { downloads().cancelDownloadZipFile(id, type); }
    void removeProductDownloadCounter(const QString &productId) { downloads().removeProductDownloadCounter(productId); }
    void showPreprocessingMessage(const QString &message, const QString &productId, bool shouldAnimate)
    {
        downloads().showPreprocessingMessage(message, productId, shouldAnimate);
    }
    void setPreprocessMessagesOnAppLaunch() { downloads().setPreprocessMessagesOnAppLaunch(); }

    // The bookshelf's HTTP client session: ten event workers, completions on
    // the main queue; made on first read, dropped (its tasks cancelled) with
    // the bookshelf.
    std::shared_ptr<URLSessionManager> httpSessionManager();
    static constexpr int kHttpSessionEventWorkers = 10;

    quint64 primaryPreProcessingSessionID() const { return m_primaryPreProcessingSessionID.load(); }
    void setPrimaryPreProcessingSessionID(quint64 id) { m_primaryPreProcessingSessionID.store(id); }
    // A sign-in's new preprocessing session: both numbers of the shared bookshelf take id.
    static void setPreProcessingSessionIDs(quint64 id);

    // Resumed session (database queue): puts the user's product ids on the
    // shelf and rebuilds their records from the product database in one read;
    // on the main queue the list, then the records, then the start-up
    // preprocessing messages. Ids without a row get no record.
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
    // one, puts the record made from it (rebuildRecordFromRow) under the id on
    // the main queue, replacing any record there. No row: nothing changes.
    void getProductsDataFromDBForProduct(const QString &productId);
    // A stored row made into the shelf's record: the row's keys, the progress
    // of an interrupted download from the size of its partial file over
    // "totalSize" (clamped to [0, 1]; a partial at least that long is to be
    // deleted and the progress becomes "-1"), the memory-only flags, and
    // "isThumbnailDownloaded" beside the row's own name for it.
    struct RebuiltRecord
    {
        ProductRecord record;
        bool dropPartialFile = false;
    };
    static RebuiltRecord rebuildRecordFromRow(QVariantMap row, const QString &productId, const QString &dataFolder);
    // "<data folder>/Incomplete/Caches<id>"; empty for an id that is not digits.
    static QString partialDownloadPath(const QString &dataFolder, const QString &productId);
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

    // --- shelf refresh and sync display (BookshelfShelf.cpp) -------------
    // The shelf's ids are the products that have a record and are assigned to
    // the user; the bookshelf query orders and filters them (search text of
    // the library screen on the stack, filters, folder, sort, user type) on
    // the database queue, and the list goes to the library or folder screen
    // on top when it reaches the main queue (else it is dropped).
    // Main queue: reads the ids and the search text now and queues one query.
    void updateBookshelf();
    // From any queue: the tenant's default sort order again, then the shelf
    // query. Requests coalesce: at most one query runs and one more waits.
    void reloadBookshelf();
    // The same without the sort reset, the library view told to reload whole.
    void forceReloadBookshelf();
    // From any queue: the library or folder screen on top redraws its grid
    // (on the main queue); no query.
    void reloadCollectionView();
    // The library screen anywhere on the stack redraws the tiles of the
    // theme's products; nothing without one. Posted to the main queue when
    // called elsewhere.
    void reloadBookshelfForTheme(const QString &themeId);

    // --- archiving and reset (BookshelfArchive.cpp) -----------------------
    // Archives the ids waiting in arrArchiveEBooks: the archiving loader over
    // the main window at once; one second later, on the operations queue, the
    // run takes its snapshot of the list, resets those products (records on
    // the main queue), removes their folders and packages and, on the main
    // queue, drops the snapshot's ids from the list, refreshes the screen on
    // top and stops the loader; then the settings are saved. Ids added after
    // the snapshot wait for the next run. Any queue.
    void archiveProducts();
    // The one product listed for archiving, then archiveProducts (main queue).
    void archiveProduct(const QString &productId);
    // The record's progress text ("productProgess") as a download control's
    // step left it; nothing without a record. Main queue.
    void storeProgressText(const QString &productId, const QString &progress);
    // Back to not downloaded, without touching files: each id with a record
    // gets the reset flags (versions kept for a folder-scheme record), its row
    // written from a copy on the database queue (then the grid redrawn, and
    // after the last id the main window's loader stopped) and the user's
    // server-confirmed reader data of the product deleted on the reader
    // database queue. Ids without a record are skipped, ids that are not
    // decimal digits too (logged). Records change on the main queue: called
    // elsewhere, the reset is posted there.
    void resetProductsData(const QStringList &productIds);
    // The content-not-found alert (learner or teacher text), then the product
    // appended to the archive list and archived. Any queue.
    void displayDownloadCorruptedErrorMessageForProduct(const QString &productId);
    // The one safe removal of a product's files: "<products>/<id>" (a folder
    // or anything else) and "<products>/<id>.zip", strictly inside the
    // products folder, never following a link. An id that is not decimal
    // digits, or no products folder, removes nothing and gives false
    // (logged); a missing file is no failure. Any queue.
    static bool removeProductFiles(const QString &productId);
    // The library screen's sync animation, when it is the top screen (else
    // nothing, or NO). From any queue; off the main queue the answer of
    // isSyncViewAnimating is the state last asked for through start and stop.
    void startSyncViewAnimation();
    void stopSyncViewAnimation();
    bool isSyncViewAnimating();
    // Start-up recovery of products left downloaded but not unpacked, one
    // main-queue step per id: a package still there is unpacked again, a
    // product folder alone marks the product extracted, neither puts it back
    // to not downloaded. Ids that are not digits are skipped.
    void startUnzippingProcess(const QStringList &productIds);
    // --- unpacking (BookshelfUnpacking.cpp) ---------------------------------
    // Main queue: unpacks the product's "<content>/<id>.zip" into
    // "<content>/<id>" on the unzip queue; a ProductKind::Ebook of the "ostrel"
    // reader (any case) shows the two preprocessing stages meanwhile. A refused or
    // failed package ends in the content-not-found path, never extracted.
    // Ids that are not decimal digits are skipped (logged), and so is a
    // product whose unpacking is already under way (a synchronisation's
    // recovery can hand over a package the download just handed over).
    void unZipEBook(const QString &productId);
    void unZipAndPreprocessEPub(const QString &productId);
    void normalUnzip(const QString &productId);
    // Main queue: marks the record extracted and not archived, writes the
    // row, hands a missing reader theme over and tells the screens. The
    // theme's row is read on the database queue, so the rest, and then
    // `then`, follow on a later turn of the main queue.
    void setProductsDataAfterUnzipped(const QString &productId, std::function<void()> then = {});
    // Any queue: whether the preprocessing still belongs to the signed-in
    // user (else the shelf is reloaded and NO is returned).
    bool shouldContinuePreprocessingOperations();
    quint64 secondryPreProcessingSessionID() const { return m_secondryPreProcessingSessionID.load(); }
    void setSecondryPreProcessingSessionID(quint64 id) { m_secondryPreProcessingSessionID.store(id); }

    // --- reader themes (BookshelfReaderThemes.cpp) ---------------------------
    // Theme ids that may not name a file (SafePath::isSafeThemeId) are never
    // requested, unpacked, renamed or deleted.
    // Main queue: hands the theme's download to ReaderThemesDownloadServices
    // and lists the id in arrReaderThemesDownloading (callers test the list);
    // false when no download was handed over (no theme id, or refused).
    bool startReaderThemeDownloadingProcessWithProductData(const QString &themeId);
    // Main queue: the package "<themes>/<id>.zip" is on disk; it is unpacked.
    void finishedDownloadReaderThemeZipFile(const QString &themeId);
    // Extracts the package into "<id>_temp" on the unzip queue (a stale one
    // removed first); the package is deleted only when that worked, then the
    // theme is put in place on the main queue. A failed extraction leaves the
    // package and the theme in use, and unlists the id.
    void unZipReaderTheme(const QString &themeId);
    // Main queue: the old theme folder set aside, "<id>_temp" renamed in, the
    // old one deleted (or put back when the rename fails); only after a good
    // swap is the version recorded in readerThemeData and the ReaderTheme row.
    void setReaderThemesDataAfterUnzipped(const QString &themeId);
    // "readerThemeVersion" of the theme folder's "version.json" as text; empty
    // when the file, the JSON object or the member is missing.
    static QString getReaderThemeVersionAfterUnzippingForReaderVersion(const QString &themeId);
    // Main queue: stops the theme's download; a listed id is unlisted and the
    // detail and grid screens on top are refreshed.
    void cancelDownloadReaderThemeZipFile(const QString &themeId);
    // Reads every ReaderTheme row on the caller's queue and merges them into
    // readerThemeData on the main queue (entries are never removed).
    void getReaderThemesDataFromDB();
    // After a sign-in or synchronisation: the rows loaded, then every theme an
    // unpacked e-book of the user needs and that is missing or of another
    // version is requested (once per pass).
    static void startReaderThemeSyncProcess();

private:
    explicit BookshelfManager(BookshelfStores &stores)
        : m_stores(stores), m_downloads(std::make_unique<BookshelfDownloads>(*this, stores))
    {
    }
    BookshelfStores &m_stores;
    std::unique_ptr<BookshelfDownloads> m_downloads;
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
    PendingBatch<PendingRowWrite> m_pendingRowWrites;

    // Main queue: stores rebuilt records under their ids and deletes the
    // partial files they judged unusable (unless a transfer is writing them).
    using RebuiltRecords = QList<std::pair<QString, RebuiltRecord>>;
    void storeRebuiltRecords(const RebuiltRecords &records);
    // Main queue: the recovery step of one product.
    void recoverUnpacking(const QString &productId);

    // Main queue: runs a shelf query or, while one runs, marks one more.
    void requestShelfQuery(bool force, bool resetSort);
    void startShelfQuery(bool force, bool resetSort);

    // Main queue only: the coalescing state of the shelf queries.
    bool m_shelfQueryRunning = false;
    bool m_shelfQueryWaiting = false;
    bool m_waitingForce = false;
    bool m_waitingResetSort = false;
    std::atomic<bool> m_syncAnimationAsked{false};

    // Main queue: queues one bookshelf query with inputs read now; the list
    // reaches the top grid screen on the main queue, then done runs.
    void runShelfQuery(bool force, std::function<void()> done);

    SharedString m_bookShelfDataDefaultSortType;
    SharedString m_currentFolderParentId;
    std::atomic<quint64> m_selectedResourceType{0};
    SharedString m_displayMode;

    // Unzip queue: extracts the package into its product folder and deletes
    // the package once the folder is in place; false when it is not.
    bool extractPackage(const QString &productId);
    void unpackingFailed(const QString &productId, bool clearMessage);
    // Main queue only: the products between the hand-over to unpacking and its end.
    QSet<QString> m_productsUnpacking;
    // Main queue: the theme unlisted, the detail screen on top told (its
    // launch state when it shows a book of the theme), the grids reloaded.
    void readerThemeRefresh(const QString &themeId);
    void reloadThemeGrids();
    // Main queue: the comparison and hand-overs of startReaderThemeSyncProcess.
    void syncReaderThemes();
    std::atomic<quint64> m_primaryPreProcessingSessionID{0};
    std::atomic<quint64> m_secondryPreProcessingSessionID{0};
    std::mutex m_sessionMutex;
    std::shared_ptr<URLSessionManager> m_httpSessionManager;
};
