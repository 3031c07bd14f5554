// The bookshelf state: the shared instance, its collections and the tenant
// defaults; the records, downloads and unpacking that fill it in come with
// their areas.
#include "core/bookshelf/BookshelfManager.h"

#include "core/bookshelf/ProductDownloadServices.h"
#include "core/services/TenantSettingsManager.h"
#include "core/state/Language.h"
#include "core/util/NumberText.h"

#include <atomic>
#include <mutex>

namespace {
std::mutex instanceMutex;
std::shared_ptr<BookshelfManager> instance;
std::atomic<BookshelfStores *> handedStores{nullptr};
} // namespace

BookshelfManager::BookshelfManager(BookshelfStores &stores)
    : m_stores(stores), m_shelf(std::make_unique<BookshelfShelf>(*this, stores)),
      m_records(std::make_unique<BookshelfRecords>(*this, stores)),
      m_archive(std::make_unique<BookshelfArchive>(*this, stores))
{
}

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
    BookshelfStores *expected = nullptr;
    handedStores.compare_exchange_strong(expected, ownStores);
    return *handedStores.load();
}

std::shared_ptr<BookshelfManager> BookshelfManager::singletonInstance()
{
    std::lock_guard lock(instanceMutex);
    if (!instance)
        instance.reset(new BookshelfManager(stores()));
    return instance;
}

void BookshelfManager::releaseSingletonInstance()
{
    std::shared_ptr<BookshelfManager> released;
    {
        std::lock_guard lock(instanceMutex);
        released.swap(instance);
        // The signed-out user's records and lists go with the instance.
        stores().clear();
        LaunchContext::shared().clear();
    }
    // The last holder, maybe this one, frees it outside the lock.
}

std::shared_ptr<URLSessionManager> BookshelfManager::httpSessionManager()
{
    std::lock_guard lock(m_sessionMutex);
    if (!m_httpSessionManager)
        m_httpSessionManager = std::make_shared<URLSessionManager>(kHttpSessionEventWorkers);
    return m_httpSessionManager;
}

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

qint64 BookshelfManager::getMinimumSpaceRequiredForDownload()
{
    // Every download the queue holds counts, in queue order; one without a
    // record counts 0.
    QList<QVariantMap> queued;
    const QStringList ids = ProductDownloadServices::sharedInstance().queuedProductIds();
    m_stores.records.bookShelfProductsData().read([&](const QMap<QString, QVariantMap> &records) {
        for (const QString &id : ids)
            queued.append(records.value(id));
    });
    return minimumSpaceRequired(queued);
}

qint64 BookshelfManager::minimumSpaceRequired(const QList<QVariantMap> &queuedRecords)
{
    qint64 sum = 0;
    for (const QVariantMap &record : queuedRecords) {
        // A missing or unreadable value counts as 0.
        const qint64 totalSize = leadingInteger(record.value(QStringLiteral("totalSize")).toString());
        const float progress = record.value(QStringLiteral("productProgess")).toString().toFloat();
        const double size = double(totalSize);
        sum = qint64(double(sum) + size * (1.0 - double(progress)) + 1.5 * size);
    }
    if (sum != 0)
        sum += 10485760;
    return sum;
}
