#pragma once

#include "core/bookshelf/BookshelfArchive.h"
#include "core/bookshelf/BookshelfDownloads.h"
#include "core/bookshelf/BookshelfReaderThemes.h"
#include "core/bookshelf/BookshelfRecords.h"
#include "core/bookshelf/BookshelfShelf.h"
#include "core/bookshelf/BookshelfUnpacking.h"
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

    // --- view state and sign-out ------------------------------------------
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

    // The content update (BookshelfArchive.h).
    void updateContentWithProductID(const QString &productId) { archive().updateContentWithProductID(productId); }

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

    // --- records from catalogue entries and stored rows (BookshelfRecords.h)
    BookshelfRecords &records() { return *m_records; }
    void setProductsData(const QVariantList &entries, const QString &productId)
    {
        records().setProductsData(entries, productId);
    }
    void updateProductsData(const QVariantList &entries, const QString &productId)
    {
        records().updateProductsData(entries, productId);
    }
    void getProductsDataFromDBForProduct(const QString &productId)
    {
        records().getProductsDataFromDBForProduct(productId);
    }
    void getProductsDataFromDBForSkipLogin() { records().getProductsDataFromDBForSkipLogin(); }
    QStringList getProductIdList() { return records().getProductIdList(); }

    // --- the shelf query, grid redraws, sync animation (BookshelfShelf.h) --
    BookshelfShelf &shelf() { return *m_shelf; }
    void updateBookshelf() { shelf().updateBookshelf(); }
    void reloadBookshelf() { shelf().reloadBookshelf(); }
    void forceReloadBookshelf() { shelf().forceReloadBookshelf(); }
    void reloadCollectionView() { shelf().reloadCollectionView(); }
    void startSyncViewAnimation() { shelf().startSyncViewAnimation(); }
    void stopSyncViewAnimation() { shelf().stopSyncViewAnimation(); }
    bool isSyncViewAnimating() { return shelf().isSyncViewAnimating(); }

    // --- archiving and reset (BookshelfArchive.h) ---------------------------
    BookshelfArchive &archive() { return *m_archive; }
    void archiveProduct(const QString &productId) { archive().archiveProduct(productId); }
    void storeProgressText(const QString &productId, const QString &progress)
    {
        archive().storeProgressText(productId, progress);
    }
    void resetProductsData(const QStringList &productIds) { archive().resetProductsData(productIds); }
    void displayDownloadCorruptedErrorMessageForProduct(const QString &productId)
    {
        archive().displayDownloadCorruptedErrorMessageForProduct(productId);
    }

    // --- unpacking and reader themes: BookshelfUnpacking.h, BookshelfReaderThemes.h
    BookshelfUnpacking &unpacking() { return *m_unpacking; }
    BookshelfReaderThemes &readerThemes() { return *m_readerThemes; }
    void unZipEBook(const QString &productId) { unpacking().unZipEBook(productId); }
    void startUnzippingProcess(const QStringList &productIds) { unpacking().startUnzippingProcess(productIds); }
    void setSecondryPreProcessingSessionID(quint64 id) { unpacking().setSecondryPreProcessingSessionID(id); }
    void cancelDownloadReaderThemeZipFile(const QString &themeId)
    {
        readerThemes().cancelDownloadReaderThemeZipFile(themeId);
    }
    static void startReaderThemeSyncProcess() { BookshelfReaderThemes::startReaderThemeSyncProcess(); }

private:
    explicit BookshelfManager(BookshelfStores &stores);
    BookshelfStores &m_stores;
    std::unique_ptr<BookshelfShelf> m_shelf;
    std::unique_ptr<BookshelfRecords> m_records;
    std::unique_ptr<BookshelfArchive> m_archive;
    std::unique_ptr<BookshelfDownloads> m_downloads;

    SharedString m_bookShelfDataDefaultSortType;
    SharedString m_currentFolderParentId;
    std::atomic<quint64> m_selectedResourceType{0};
    SharedString m_displayMode;

    std::atomic<quint64> m_primaryPreProcessingSessionID{0};
    std::mutex m_sessionMutex;
    std::shared_ptr<URLSessionManager> m_httpSessionManager;
    std::unique_ptr<BookshelfUnpacking> m_unpacking = std::make_unique<BookshelfUnpacking>(*this, m_stores);
    std::unique_ptr<BookshelfReaderThemes> m_readerThemes = std::make_unique<BookshelfReaderThemes>(*this, m_stores);
};
