// The bookshelf state: the shared instance, its collections, the tenant
// defaults and what depends on the signed-in user (the assessment button,
// the sign-out reset); the work on the shelf is its parts' (downloads(),
// unpacking(), readerThemes(), shelf(), records(), archive()).
#include "core/bookshelf/BookshelfManager.h"

#include "core/services/SessionDependencies.h"
#include "core/services/TenantSettingsManager.h"
#include "core/services/UtilityNetwork.h"
#include "core/state/Language.h"
#include "core/util/Validity.h"
#include "core/util/ValueText.h"

#include <atomic>
#include <mutex>

namespace {
// Guards the instance pointer below, both when it is made and when it is released; the handed
// holders are atomic instead.
std::mutex instanceMutex;
std::shared_ptr<BookshelfManager> instance;
// Not owned here, and null until setStores or the first call of stores() fills it.
std::atomic<BookshelfStores *> handedStores{nullptr};
} // namespace

// Each part gets a reference to a manager still under construction. No shared_ptr holds it yet, so
// a part must not call shared_from_this in its constructor.
BookshelfManager::BookshelfManager(BookshelfStores &stores)
    : m_stores(stores), m_shelf(std::make_unique<BookshelfShelf>(*this, stores)),
      m_records(std::make_unique<BookshelfRecords>(*this, stores)),
      m_archive(std::make_unique<BookshelfArchive>(*this, stores)),
      m_downloads(std::make_unique<BookshelfDownloads>(*this, stores))
{
}

// Takes no ownership: the holders must outlive every manager that uses them. A manager already
// made keeps the holders it was built with, so this belongs before the first singletonInstance
// call.
void BookshelfManager::setStores(BookshelfStores &stores)
{
    handedStores.store(&stores);
}

BookshelfStores &BookshelfManager::stores()
{
    if (BookshelfStores *stores = handedStores.load())
        return *stores;
    // Kept for the whole process, like the root's own.
    static BookshelfStores *const ownStores = new BookshelfStores;
    // Our own holders go in only while the pointer is still null. If setStores gets in between,
    // the exchange fails and the second load returns the handed ones, so all callers end up with
    // the same holders.
    BookshelfStores *expected = nullptr;
    handedStores.compare_exchange_strong(expected, ownStores);
    return *handedStores.load();
}

// Makes the manager on first use, and again on the first use after a release. The constructor runs
// under the lock, and std::mutex is not recursive, so nothing it calls may come back here.
std::shared_ptr<BookshelfManager> BookshelfManager::singletonInstance()
{
    std::lock_guard lock(instanceMutex);
    if (!instance)
        instance.reset(new BookshelfManager(stores()));
    return instance;
}

// Work that still holds a shared_ptr keeps the old manager alive after this. Work with only a
// weak_ptr, such as the guard release in launchProduct, finds it gone once the last holder lets
// go.
void BookshelfManager::releaseSingletonInstance()
{
    std::shared_ptr<BookshelfManager> released;
    {
        std::lock_guard lock(instanceMutex);
        released.swap(instance);
        // The signed-out user's records and lists go with the instance.
        stores().clear();
        // Cleared under the same lock, so no new manager can be made before the old user's data is
        // gone.
        LaunchContext::shared().clear();
    }
    // The last holder, maybe this one, frees it outside the lock.
}

// Gives a copy: changing it leaves the shelf as it was until storeRecord puts it back. No value
// means the product is not on the shelf, which differs from an empty record.
std::optional<ProductRecord> BookshelfManager::record(const QString &productId) const
{
    return m_stores.records.bookShelfProductsData().read(
        [&](const QMap<QString, QVariantMap> &records) -> std::optional<ProductRecord> {
            const auto found = records.constFind(productId);
            if (found == records.cend())
                return std::nullopt;
            return found.value();
        });
}

// Replaces the whole record, or adds it when missing. A change that must keep what others wrote
// meanwhile edits the live record inside modify, as cancelDownloadZipFile does.
void BookshelfManager::storeRecord(const QString &productId, const ProductRecord &record)
{
    if (!Validity::isStringValid(productId))
        return;
    m_stores.records.bookShelfProductsData().modify([&](auto &records) { records.insert(productId, record); });
}

// Made on first use under a mutex of its own, so simultaneous first callers share one session
// manager.
std::shared_ptr<URLSessionManager> BookshelfManager::httpSessionManager()
{
    std::lock_guard lock(m_sessionMutex);
    if (!m_httpSessionManager)
        m_httpSessionManager = std::make_shared<URLSessionManager>(kHttpSessionEventWorkers);
    return m_httpSessionManager;
}

// The first available feature wins, in the order tested: with both recent and Lexile sorting on,
// recent is chosen. The value kept is the label text, not a key, so code comparing it must use the
// same text.
void BookshelfManager::configureDefaultSortTypeForMultiTenant()
{
    using namespace FeatureIds;
    if (TenantSettingsManager::isFeatureAvailable(kTitleSortVisibilty))
        m_bookShelfDataDefaultSortType.set(CustomLocalizedString("ID_LABEL_OPTIONS_MENU_TITLE"));
    else if (TenantSettingsManager::isFeatureAvailable(kRecentSortVisibilty))
        m_bookShelfDataDefaultSortType.set(CustomLocalizedString("ID_LABEL_OPTIONS_MENU_RECENT"));
    else if (TenantSettingsManager::isFeatureAvailable(kLexileSortVisibilty))
        m_bookShelfDataDefaultSortType.set(QStringLiteral("Lexile Level")); // not looked up
    else if (TenantSettingsManager::isFeatureAvailable(kProductOrderSortVisibilty))
        m_bookShelfDataDefaultSortType.set(CustomLocalizedString("ID_LABEL_OPTIONS_MENU_THEME"));
    else
        m_bookShelfDataDefaultSortType.set(CustomLocalizedString("ID_LABEL_OPTIONS_MENU_TITLE"));
}

// First match wins here too: with teacher and own resources available but not class resources, the
// result is 1.
void BookshelfManager::configureDefaultResourceTypeForMultiTenant()
{
    using namespace FeatureIds;
    if (TenantSettingsManager::isFeatureAvailable(kClassResourcesVisibility))
        m_selectedResourceType.store(0);
    else if (TenantSettingsManager::isFeatureAvailable(kTeacherResourcesVisibility))
        m_selectedResourceType.store(1);
    else if (TenantSettingsManager::isFeatureAvailable(kMyResourcesVisibility))
        m_selectedResourceType.store(2);
    else
        m_selectedResourceType.store(kNoResourceType);
}

bool BookshelfManager::shouldShowAssesmentIconToTeacherTypeUser()
{
    // Every other role is turned away before the shelf is scanned.
    if (Utility::UserType() != UserRoleIndividualUser)
        return false;
    const QString productType = QString::fromLatin1(ProductRecordKeys::kProductType);
    return m_stores.records.bookShelfProductsData().read([&](const QMap<QString, ProductRecord> &records) {
        for (const ProductRecord &record : records) {
            if (ValueText::textForm(record.value(productType))
                    .compare(QLatin1String("assessment"), Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    });
}

// Both ids are written through one held pointer, so a release between the two writes cannot spread
// them over two managers.
void BookshelfManager::setPreProcessingSessionIDs(quint64 id)
{
    const std::shared_ptr<BookshelfManager> bookshelf = singletonInstance();
    bookshelf->setPrimaryPreProcessingSessionID(id);
    bookshelf->setSecondryPreProcessingSessionID(id);
}

// Ends the user's downloads, then empties the shelf in memory. The manager itself stays;
// releaseSingletonInstance is what drops it.
void BookshelfManager::clearPreviousUserSettings()
{
    SessionReset::markSignedOut();
    // Before the user's values go: the record names the user.
    sessionDependencies().setTinCanForUserLogout();

    const std::shared_ptr<BookshelfManager> bookshelf = singletonInstance();
    // Lists are walked as copies: each cancel may change them.
    for (const QString &productId : bookshelf->arrBooksDownloading().get()) {
        // The cancel needs the product's record to find the download path and does nothing without
        // one, so this loop must run before the shelf is emptied below.
        bookshelf->cancelDownloadZipFile(productId, QStringLiteral("MANUAL"));
        bookshelf->arrBooksDownloading().modify([&](QStringList &ids) { ids.removeAll(productId); });
        // A "MANUAL" cancel leaves the counter entry in place, as only "AUTO" drops it, so it is
        // removed here.
        bookshelf->removeProductDownloadCounter(productId);
    }
    for (const QString &themeId : bookshelf->arrReaderThemesDownloading().get()) {
        bookshelf->cancelDownloadReaderThemeZipFile(themeId);
        bookshelf->arrReaderThemesDownloading().modify([&](QStringList &ids) { ids.removeAll(themeId); });
    }

    SessionReset::clearUserValuesAndFilters();
    // Memory only: the product table keeps the user's products.
    bookshelf->bookShelfProductsData().set({});
    // Messages live in a holder apart from the records, so emptying the shelf does not remove
    // them.
    bookshelf->dicPreprocessingMessage().set({});
    SessionReset::showTitlesAndSaveSettings();
}
