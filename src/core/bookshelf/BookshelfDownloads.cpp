// Download bookkeeping of the bookshelf: the size map, the download counter,
// the package size, the three cancel types and the finish of a download.
#include "core/bookshelf/BookshelfDownloads.h"

#include "core/bookshelf/BookshelfManager.h"

#include "core/bookshelf/BookshelfLog.h"
#include "core/bookshelf/ProductDownloadServices.h"
#include "core/bookshelf/ProductState.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/services/UtilityNetwork.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/ui/BookshelfScreenEvents.h"
#include "core/ui/KLAlert.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/NumberText.h"
#include "core/util/Validity.h"
#include "platform/MainQueue.h"

namespace {

using namespace ProductRecordKeys;

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// The row write runs later on the database queue with a copy of its own.
void writeRow(const ProductRecord &record)
{
    Queues::shared().databaseQueue().async([record] { DatabaseConnect::updateDataToProductTable(record); });
}

} // namespace

void BookshelfDownloads::updateSizeOfDownloadingProduct(const QString &productId, qint64 sizeOfProductInBytes)
{
    if (!Validity::isStringValid(productId))
        return;
    m_stores.downloads.dicTotalSizeOfDownloadingProduct().modify([&](QMap<QString, qint64> &sizes) {
        if (sizes.contains(productId))
            return; // the first size of a download stays
        qCDebug(lcDownload) << "<<<Add product size from dictionary for product id =" << productId;
        sizes.insert(productId, sizeOfProductInBytes);
    });
}

void BookshelfDownloads::removeSizeOfDownloadingProduct(const QString &productId)
{
    m_stores.downloads.dicTotalSizeOfDownloadingProduct().modify([&](QMap<QString, qint64> &sizes) {
        if (sizes.remove(productId))
            qCDebug(lcDownload) << "<<<Remove product size from dictionary for product id =" << productId;
    });
}

void BookshelfDownloads::updateProductDownloadCounter(const QString &productId)
{
    if (productId.isEmpty())
        return;
    m_stores.downloads.dicProductDownloadCounter().modify([&](QMap<QString, QString> &counter) {
        if (!counter.contains(productId))
            counter.insert(productId, productId);
    });
}

void BookshelfDownloads::removeProductDownloadCounter(const QString &productId)
{
    m_stores.downloads.dicProductDownloadCounter().modify(
        [&](QMap<QString, QString> &counter) { counter.remove(productId); });
}

void BookshelfDownloads::saveDownloadSize(qint64 size, const QString &productId)
{
    std::optional<ProductRecord> found = m_owner.record(productId);
    if (!found)
        return;
    found->insert(key(kTotalSize), QString::number(size));
    m_owner.storeRecord(productId, *found);
    writeRow(*found);
}

void BookshelfDownloads::cancelDownloadZipFile(const QString &productId, const QString &cancelType)
{
    std::optional<ProductRecord> found = m_owner.record(productId);
    if (!found)
        return;
    ProductRecord cancelled = *found;
    ProductState::markCancelled(cancelled);
    const QString downloadPath = ProductRecords::text(cancelled, kDownloadPath);

    if (cancelType.compare(QLatin1String("MANUAL"), Qt::CaseInsensitive) == 0 ||
        cancelType == QLatin1String("INSUFFICIENT_MEMORY")) {
        // The download queue lives on the main queue (a synchronisation cancels from its own queue).
        auto stop = [productId, downloadPath] {
            ProductDownloadServices::sharedInstance().requestForCancelDownloading(productId, downloadPath);
        };
        if (MainQueue::isMainThread())
            stop();
        else
            MainQueue::async(stop);
    } else if (cancelType == QLatin1String("AUTO")) {
        removeProductDownloadCounter(productId);
    }
    // An automatic stop (a failed request or transfer) that received nothing
    // keeps no partial package: back to "no progress", so that the tile shows
    // the download control instead of an empty ring.
    bool isNumber = false;
    const bool receivedNothing = cancelType == QLatin1String("AUTO") &&
                                 ProductRecords::text(cancelled, kProductProgess).toDouble(&isNumber) == 0 && isNumber;
    if (receivedNothing)
        cancelled.insert(key(kProductProgess), key(ProductRecordValues::kNoProgress));

    MainQueue::async([bookshelf = m_owner.shared_from_this(), productId, cancelled, receivedNothing] {
        // A shelf emptied meanwhile (sign-out) does not get the record back.
        bookshelf->bookShelfProductsData().modify([&](auto &records) {
            auto present = records.find(productId);
            if (present == records.end())
                return;
            // Only the two flags of the cancel: what changed meanwhile stays.
            present.value().insert(key(kIsProductDownloading), cancelled.value(key(kIsProductDownloading)));
            present.value().insert(key(kIsDownloadCancelled), cancelled.value(key(kIsDownloadCancelled)));
            if (receivedNothing)
                present.value().insert(key(kProductProgess), cancelled.value(key(kProductProgess)));
        });
        BookshelfScreens::sendNow(BookshelfScreens::All, productId,
                                  [productId](BookshelfScreenEvents &screen, ScreenKind) {
                                      screen.hideBookDownloadingProgressAndArchive(productId);
                                  });
    });
    writeRow(cancelled);
}

void BookshelfDownloads::finishedDownloadZipFile(const QString &productId)
{
    std::optional<ProductRecord> found = m_owner.record(productId);
    if (!found)
        return;
    ProductState::markDownloaded(*found);
    const bool singleFile = ProductState::isSingleFilePackage(*found);
    m_owner.storeRecord(productId, *found);
    const ProductRecord copy = *found;
    Queues::shared().databaseQueue().async([copy, productId, singleFile] {
        DatabaseConnect::updateDataToProductTable(copy);
        // Unpacking starts only after the row is written and the screen told.
        MainQueue::async([productId, singleFile] {
            BookshelfScreens::sendNow(BookshelfScreens::All, productId,
                                      [productId](BookshelfScreenEvents &screen, ScreenKind kind) {
                                          if (kind == ScreenKind::ProductDetail)
                                              screen.updateBookShelfOnDownloadOfProduct();
                                          else
                                              screen.updateBookShelfOnDownloadOfProduct(productId);
                                      });
            if (!singleFile)
                BookshelfManager::singletonInstance()->unZipEBook(productId);
        });
    });
}

qint64 BookshelfDownloads::getMinimumSpaceRequiredForDownload()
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

qint64 BookshelfDownloads::minimumSpaceRequired(const QList<QVariantMap> &queuedRecords)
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
