// Stand-in of the bookshelf state: holds the values the start-up and the first
// scene set, and the disk-space rule; the shelf itself arrives with the
// bookshelf records.
#include "core/bookshelf/BookshelfManager.h"

#include "core/services/WebServices.h"

#include <memory>
#include <mutex>

namespace {
std::mutex instanceMutex;
std::unique_ptr<BookshelfManager> instance;
} // namespace

BookshelfManager *BookshelfManager::singletonInstance()
{
    std::lock_guard lock(instanceMutex);
    if (!instance)
        instance.reset(new BookshelfManager);
    return instance.get();
}

void BookshelfManager::releaseSingletonInstance()
{
    std::lock_guard lock(instanceMutex);
    instance.reset();
}

void BookshelfManager::resetForTesting()
{
    std::lock_guard lock(instanceMutex);
    instance.reset();
}

void BookshelfManager::configureDefaultSortTypeForMultiTenant() {}

void BookshelfManager::configureDefaultResourceTypeForMultiTenant() {}

void BookshelfManager::getProductsDataFromDBForSkipLogin()
{
    const QStringList ids = WebServices::singletonInstance()->arrUserProductIDs().get();
    m_bookShelfProductIDList.modify([&](QStringList &list) { list.append(ids); });
}

void BookshelfManager::updateBookshelf() {}

void BookshelfManager::startUnzippingProcess(const QStringList &) {}

qint64 BookshelfManager::getMinimumSpaceRequiredForDownload()
{
    // No download queue yet: nothing queued needs space.
    return minimumSpaceRequired({});
}

qint64 BookshelfManager::minimumSpaceRequired(const QList<QVariantMap> &queuedRecords)
{
    qint64 sum = 0;
    for (const QVariantMap &record : queuedRecords) {
        // A missing or unreadable value counts as 0.
        const qint64 totalSize = record.value(QStringLiteral("totalSize")).toString().toLongLong();
        const float progress = record.value(QStringLiteral("productProgess")).toString().toFloat();
        const double size = double(totalSize);
        sum = qint64(double(sum) + size * (1.0 - double(progress)) + 1.5 * size);
    }
    if (sum != 0)
        sum += 10485760;
    return sum;
}
