// Records made again from their stored rows: one product after a catalogue
// update, every product of the user when a saved sign-in is resumed, and the
// list of the user's stored products.
#include "core/bookshelf/BookshelfRecords.h"

#include "core/bookshelf/BookshelfManager.h"

#include "core/bookshelf/BookshelfLog.h"
#include "core/bookshelf/ProductDownloadServices.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"
#include "core/util/Validity.h"
#include "core/util/ValueText.h"
#include "platform/MainQueue.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

using namespace ProductRecordKeys;
using namespace ProductRecordValues;

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// The stored form of a product id (the database keeps ids without leading zeros).
QString storedId(const QString &productId)
{
    qsizetype first = 0;
    while (first < productId.size() - 1 && productId.at(first) == QLatin1Char('0'))
        ++first;
    return productId.mid(first);
}

} // namespace

QString BookshelfRecords::partialDownloadPath(const QString &dataFolder, const QString &productId)
{
    if (dataFolder.isEmpty() || !ProductRecords::isAcceptableProductId(productId))
        return {};
    return dataFolder + QStringLiteral("/Incomplete/Caches") + productId;
}

BookshelfRecords::RebuiltRecord BookshelfRecords::rebuildRecordFromRow(QVariantMap row, const QString &productId,
                                                                       const QString &dataFolder)
{
    // Made once: a shelf of thousands is rebuilt at every resumed start.
    static const QString totalSizeKey = key(kTotalSize), progressKey = key(kProductProgess),
                         downloadedKey = key(kIsProductDownloaded), downloadingKey = key(kIsProductDownloading),
                         archiveKey = key(kIsSelectedForArchive), collectionKey = key(kIsSelectedForCollection),
                         cancelledKey = key(kIsDownloadCancelled), thumbnailsKey = key(kIsThumbnailDownloaded),
                         storedThumbnailsKey = key(kStoredIsThumbnailDownloaded), yes = key(kTrue), no = key(kFalse),
                         noProgress = key(kNoProgress);
    auto textOf = [](const QVariantMap &record, const QString &name) {
        const auto it = record.constFind(name);
        return it == record.constEnd() ? QStringLiteral("(null)") : ValueText::textForm(*it);
    };

    RebuiltRecord rebuilt;
    ProductRecord &record = rebuilt.record;
    record = std::move(row);

    // An interrupted download: its partial file tells how far it came.
    const float total = textOf(record, totalSizeKey).toFloat();
    if (total != 0) {
        const QFileInfo partialFile(partialDownloadPath(dataFolder, productId));
        if (!partialFile.filePath().isEmpty() && partialFile.exists()) {
            const qint64 size = partialFile.size();
            if (total > 0 && double(size) >= double(total)) {
                // A partial as long as the package (or longer) can't be
                // resumed: the next download starts afresh.
                rebuilt.dropPartialFile = true;
                record.insert(progressKey, noProgress);
            } else {
                float fraction = float(size) / total;
                if (!(fraction >= 0.0f)) // negative or not a number
                    fraction = 0.0f;
                fraction = std::min(fraction, 1.0f);
                record.insert(progressKey, QString::asprintf("%f", double(fraction)));
            }
        }
    }

    const QString progress = textOf(record, progressKey);
    record.insert(downloadingKey, textOf(record, downloadedKey) == yes ? yes : no);
    record.insert(archiveKey, no);
    record.insert(collectionKey, no);
    const bool settled = progress == QLatin1String("1") || progress == noProgress;
    record.insert(cancelledKey, settled ? no : yes);

    // The row's thumbnail flag under the name the state write reads, so that
    // a later write never stores "(null)" for it.
    const QVariant thumbnails = record.value(storedThumbnailsKey);
    record.insert(thumbnailsKey, ValueText::isValidText(thumbnails) ? ValueText::textForm(thumbnails) : no);
    return rebuilt;
}

void BookshelfRecords::getProductsDataFromDBForProduct(const QString &productId)
{
    QVariantMap row = DatabaseConnect::getProductsDataFromProductTableForProduct(productId);
    if (row.isEmpty())
        return;
    RebuiltRecords records;
    records.append(
        {productId, rebuildRecordFromRow(std::move(row), productId, DataFolders::shared().dataDownloadPath())});
    MainQueue::async(
        [bookshelf = m_owner.shared_from_this(), records] { bookshelf->records().storeRebuiltRecords(records); });
}

void BookshelfRecords::getProductsDataFromDBForSkipLogin()
{
    const QStringList userIds = WebServices::singletonInstance()->arrUserProductIDs().get();
    // The list as it will be once the ids are appended on the main queue
    // (at start-up it is empty before).
    const QStringList ids = m_stores.records.bookShelfProductIDList().get() + userIds;

    // One read for all rows; each row is the one a read of its id gives.
    QVariantList read = DatabaseConnect::getProductsDataFromProductTableForProductIDs(ids);
    QHash<QString, QVariantMap> rows;
    rows.reserve(read.size());
    for (QVariant &element : read) {
        QVariantMap row = element.toMap();
        element.clear(); // the row's only holder now, so the rebuild changes it in place
        const QString id = ProductRecords::text(row, kProductId);
        rows.insert(id, std::move(row));
    }
    const QString dataFolder = DataFolders::shared().dataDownloadPath();
    RebuiltRecords records;
    records.reserve(ids.size());
    for (const QString &id : ids) {
        // An id listed twice is rebuilt once: its record is stored under the same key.
        const auto row = rows.find(storedId(id));
        if (row == rows.end())
            continue;
        records.append({id, rebuildRecordFromRow(std::move(*row), id, dataFolder)});
        rows.erase(row);
    }
    MainQueue::async([bookshelf = m_owner.shared_from_this(), userIds, records] {
        bookshelf->bookShelfProductIDList().modify([&](QStringList &list) { list.append(userIds); });
        bookshelf->records().storeRebuiltRecords(records);
        bookshelf->setPreprocessMessagesOnAppLaunch();
    });
}

void BookshelfRecords::storeRebuiltRecords(const RebuiltRecords &records)
{
    const QStringList live = ProductDownloadServices::sharedInstance().queuedProductIds();
    const QString dataFolder = DataFolders::shared().dataDownloadPath();
    m_stores.records.bookShelfProductsData().modify([&](QMap<QString, QVariantMap> &stored) {
        for (const auto &[productId, rebuilt] : records) {
            if (!Validity::isStringValid(productId))
                continue;
            stored.insert(productId, rebuilt.record);
        }
    });
    for (const auto &[productId, rebuilt] : records) {
        // Only a partial that no transfer is writing may go.
        if (!rebuilt.dropPartialFile || live.contains(productId))
            continue;
        const QString partial = partialDownloadPath(dataFolder, productId);
        if (!partial.isEmpty() && QFile::exists(partial) && !QFile::remove(partial))
            qCWarning(lcBookshelf) << "Partial download of product" << productId << "not deleted";
    }
}

QStringList BookshelfRecords::getProductIdList()
{
    const std::optional<QStringList> storedIds = DatabaseConnect::getProductIDFromProductTable();
    if (!storedIds)
        return {};
    const QSet<QString> stored(storedIds->cbegin(), storedIds->cend());
    QSet<QString> seen;
    QStringList ids;
    for (const QString &id : WebServices::singletonInstance()->arrUserProductIDs().get()) {
        if (stored.contains(id) && !seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    }
    return ids;
}
