// Records made from catalogue entries: the facet dictionary, the download
// query and the builder with its store, database and drop steps.
#include "core/bookshelf/BookshelfRecords.h"

#include "core/bookshelf/BookshelfManager.h"

#include "core/bookshelf/CatalogueEntryFields.h"

#include "core/bookshelf/BookshelfLog.h"
#include "core/bookshelf/ProductState.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/ui/LibraryScreen.h"
#include "core/util/NumberText.h"
#include "core/util/SafePath.h"
#include "core/util/Validity.h"
#include "core/util/ValueText.h"
#include "platform/MainQueue.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

using namespace ProductRecordKeys;

const QString kAllBooks = QStringLiteral("All Books");
// Both suffixes build the thumbnail paths of a new record and find the files again when a product
// is dropped, so the two uses must stay in step.
constexpr char kGridSuffix[] = "_GRID_THUMBNAIL";
constexpr char kListSuffix[] = "_LIST_THUMBNAIL";

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// Undoes the adding of a product whose row could not be stored. The record goes first, then its
// thumbnails; a thumbnail that cannot be deleted is logged and does not bring the record back.
void dropProduct(const std::shared_ptr<BookshelfManager> &bookshelf, const QString &productId)
{
    bookshelf->bookShelfProductsData().modify([&](auto &records) { records.remove(productId); });
    const QString folder = DataFolders::shared().dataDownloadPath();
    for (const char *suffix : {kGridSuffix, kListSuffix}) {
        const QString path = ProductRecords::thumbnailPath(folder, productId, suffix);
        if (path.isEmpty() || !QFile::exists(path))
            continue;
        QFile file(path);
        if (!file.remove())
            qCWarning(lcBookshelf) << "Could not remove a thumbnail of product" << productId << ":"
                                   << file.errorString();
    }
}

// The product's folder, or its package left before unpacking, lies in the
// content folder (the unpacking recovery judges what it holds).
bool hasContentOnDisk(const QString &contentFolder, const QString &productId)
{
    // An empty path means the id gave no acceptable name inside the content folder, so nothing on
    // disk can count for it.
    const QString folder = SafePath::safePathComponent(contentFolder, productId);
    if (folder.isEmpty())
        return false;
    // QFileInfo follows links, hence the separate tests: a linked folder does not count as
    // content, while a ".zip" link does even when its target is gone and exists() is false.
    const QFileInfo product(folder), package(folder + QStringLiteral(".zip"));
    return (product.isDir() && !product.isSymLink()) || package.exists() || package.isSymLink();
}

} // namespace

// As the write steps call shared_from_this on the owner, it must be held by a shared_ptr before
// entries are stored.
BookshelfRecords::BookshelfRecords(BookshelfManager &owner, BookshelfStores &stores) : m_owner(owner), m_stores(stores)
{
}

// Each filter with a range and a name becomes one facet: the name "Subject" with the range
// "Maths,Science" gives the list "Maths", "Science" under "Subject". Parts are split at the comma
// alone and not trimmed, so a space after it stays in the value. Filters lacking either field are
// passed over.
QVariantMap BookshelfRecords::prepareProductFilterListDataForDBWithValue(const QVariantList &filterList,
                                                                         const QString &)
{
    QVariantMap facets;
    for (const QVariant &element : filterList) {
        const QVariantMap filter = element.toMap();
        const QString range = ValueText::textForm(filter.value(QStringLiteral("range")));
        if (range.isEmpty())
            continue;
        const QVariant name = filter.value(QStringLiteral("name"));
        if (!name.isValid())
            continue;
        Validity::setValidObject(facets, QVariant(range.split(QLatin1Char(','))), ValueText::textForm(name));
    }
    return facets;
}

// Gives the query part alone, from the question mark on, so it has to follow an address without a
// query. Product 123 starts it with "?productid=123&devicetype=mac".
QString BookshelfRecords::prepareDownloadURLForProduct(const QString &productId)
{
    const auto web = WebServices::singletonInstance();
    return QStringLiteral("?productid=") + productId + QStringLiteral("&devicetype=mac") + QStringLiteral("&uuid=") +
           SessionState::shared().deviceUniqueID() + QStringLiteral("&tenant=") + web->strTenantID().get() +
           QStringLiteral("&appid=") + web->strAppID().get() + QStringLiteral("&version=2.0");
}

// The record starts as a copy of the bounded entry and is then overwritten column by column. Tests
// read the entry and writes go to the record, so an earlier write cannot sway a later test. The
// folder and the time are passed in, which keeps the result independent of the clock and the
// current folders.
BookshelfRecords::BuiltRecord BookshelfRecords::buildRecordFromEntry(const QVariantMap &catalogueEntry,
                                                                     const QString &productId,
                                                                     const QString &dataFolder, const QDateTime &now)
{
    using namespace ProductRecordValues;
    const QVariantMap entry = CatalogueEntryFields::boundedEntry(catalogueEntry, productId);
    ProductRecord record = entry;
    auto put = [&record](const char *name, const QString &value) { record.insert(key(name), value); };

    CatalogueEntryFields::putFolderParentAndDownloadPath(record, entry, productId);

    put(kGridThumbnailPath, QStringLiteral("%1/%2%3.png").arg(dataFolder, productId, key(kGridSuffix)));
    put(kListThumbnailPath, QStringLiteral("%1/%2%3.png").arg(dataFolder, productId, key(kListSuffix)));
    put(kIsThumbnailDownloaded, key(kTrue));

    const QVariant render = entry.value(key(kRenderMetadata));
    if (ValueText::isValidText(render)) {
        // Only a text of exactly two parts is cut: "a|b" becomes "a", while "a" and "a|b|c" stay
        // as they came.
        const QStringList parts = ValueText::textForm(render).split(QLatin1Char('|'));
        if (parts.size() == 2)
            put(kRenderMetadata, parts.first());
    }

    const bool link = ProductRecords::isLinkType(entry.value(key(kProductType)));
    // Sets a column only where the entry has text for it; one that is empty or absent there is
    // left alone.
    auto startWith = [&](const char *name, const QString &value) {
        if (!CatalogueEntryFields::text(entry, name).isEmpty())
            put(name, value);
    };
    // For a link type these lines give downloaded true, archived false and downloading true, as
    // there is no package to fetch. Any other type starts with downloaded false, archived true and
    // downloading false. The extracted flag after them is set in both cases, without looking at
    // the entry.
    startWith(kProductProgess, key(kNoProgress));
    startWith(kIsProductDownloaded, key(link ? kTrue : kFalse));
    startWith(kIsArchived, key(link ? kFalse : kTrue));
    startWith(kTotalSize, key(kNull));
    startWith(kIsProductDownloading, key(link ? kTrue : kFalse));
    put(kIsProductExtracted, key(link ? kTrue : kFalse));
    // Memory-only flags a new record starts with; nothing decides on them.
    for (const char *flag : {kIsDownloadCancelled, kIsSelectedForArchive, kIsSelectedForCollection})
        put(flag, key(kFalse));

    CatalogueEntryFields::putDescriptiveColumns(record, entry);

    const QVariant filters = entry.value(key(kEntryFilterList));
    BuiltRecord built;
    built.record = record;
    // A filter field that is not a list counts as no filters, so the row is still written, just
    // without facets.
    built.filterList = filters.typeId() == QMetaType::QVariantList ? filters.toList() : QVariantList();
    // The time is turned to UTC first, which makes the fixed " +0000" true: 14:30 in a zone two
    // hours ahead is stored as "12:30:00 +0000".
    built.collection = QVariantMap{
        {QStringLiteral("productIds"), productId},
        {QStringLiteral("lastUpdated"),
         QString(now.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000"))},
        {QStringLiteral("collectionName"), kAllBooks},
    };
    // Taken after every column is in place, since for a product already in memory this is the one
    // value that is carried over.
    built.thumbnailVersion = record.value(key(kThumbnailVersion)).toString();
    return built;
}

// Stores the first entry whose id matches and stops there; later entries with the same id are
// ignored, and without a match nothing happens.
void BookshelfRecords::setProductsData(const QVariantList &entries, const QString &productId)
{
    for (const QVariant &element : entries) {
        QVariantMap entry = element.toMap();
        if (ValueText::textForm(entry.value(key(kProductId))) != productId)
            continue;
        // Removed from a local copy, so the caller's list keeps it while the stored record goes
        // without.
        entry.remove(key(kEntryAssignmentModifiedDate));
        setBookShelfProductsDataWithValue(entry, productId);
        return;
    }
}

void BookshelfRecords::setBookShelfProductsDataWithValue(const QVariantMap &entry, const QString &productId)
{
    // The id becomes file names and a database key: digits only.
    if (!ProductRecords::isAcceptableProductId(productId)) {
        qCWarning(lcBookshelf) << "Catalogue entry skipped: its product id is not a decimal number";
        return;
    }
    BuiltRecord built = buildRecordFromEntry(entry, productId, DataFolders::shared().dataDownloadPath(),
                                             QDateTime::currentDateTimeUtc());
    // The database step gets a copy of its own: the store may hand the record
    // to other queues meanwhile.
    const ProductRecord databaseCopy = built.record;
    // The record goes into memory before its row write is queued. The later steps that mark a
    // product as recovered or drop it can thus find it there.
    MainQueue::async([bookshelf = m_owner.shared_from_this(), built = std::move(built), databaseCopy, productId] {
        bookshelf->dicDataOnDisplay().modify([&](auto &shown) { shown.remove(productId); });
        bookshelf->bookShelfProductsData().modify([&](auto &records) {
            auto present = records.find(productId);
            if (present != records.end()) {
                // A known product keeps its record, and with it any download state, and takes only
                // the new thumbnail version. The other catalogue values reach the database row
                // alone.
                QVariantMap kept = present.value();
                kept.insert(key(kThumbnailVersion), built.thumbnailVersion);
                present.value() = kept;
            } else {
                records.insert(productId, built.record);
            }
        });
        bookshelf->records().queueRowWrite(
            PendingRowWrite{databaseCopy, built.filterList, built.collection, productId});
    });
}

void BookshelfRecords::queueRowWrite(PendingRowWrite write)
{
    // One database task writes every row queued until it runs, in one
    // transaction: a catalogue of thousands of products is stored at once
    // instead of a commit per product.
    if (m_pendingRowWrites.add(std::move(write)))
        Queues::shared().databaseQueue().async(
            [bookshelf = m_owner.shared_from_this()] { bookshelf->records().writePendingRows(); });
}

// Runs on the database queue in three steps: find products whose content outlived their row, write
// all rows in one go, then post the outcome to the main queue, where the records in memory may be
// changed.
void BookshelfRecords::writePendingRows()
{
    // Takes the whole batch at once; an empty one means there is nothing left for this task to do.
    QList<PendingRowWrite> pending = m_pendingRowWrites.take();
    if (pending.isEmpty())
        return;
    // A product without a row whose content is on disk was downloaded before
    // its row was lost (the product database replaced): it is stored as
    // downloaded and handed to the unpacking recovery, as a start would.
    const QString contentFolder = DataFolders::shared().productDownloadPath();
    QSet<QString> foundAgain;
    // The tests run from cheap to dear: the record's own flag, then the disk, and the database
    // query only for a product that has content there. Having a row rules a product out, because
    // that row already tells its state.
    for (PendingRowWrite &write : pending) {
        if (ValueText::truth(write.record.value(key(kIsProductDownloaded))) || contentFolder.isEmpty() ||
            !hasContentOnDisk(contentFolder, write.productId) ||
            !DatabaseConnect::getProductsDataFromProductTableForProduct(write.productId).isEmpty())
            continue;
        // Changes the row about to be written, not the record in memory, which follows further
        // down once the row is known to be stored.
        ProductState::markDownloaded(write.record);
        foundAgain.insert(write.productId);
    }
    QList<DatabaseConnect::CatalogueProductWrite> writes;
    writes.reserve(pending.size());
    // Every stored product joins "All Books" in the same transaction.
    for (const PendingRowWrite &write : std::as_const(pending))
        writes.append({write.record,
                       write.productId,
                       prepareProductFilterListDataForDBWithValue(write.filterList, write.productId),
                       {{QStringLiteral("collectionName"), kAllBooks},
                        {QStringLiteral("lastUpdated"), write.collection.value(QStringLiteral("lastUpdated"))}}});
    // The results are matched to the batch by position, so the writes must keep the order of the
    // pending list.
    const QList<bool> stored = DatabaseConnect::insertOrUpdateCatalogueProducts(writes);
    bool anyStored = false;
    QStringList droppedIds;
    QList<std::pair<QString, ProductRecord>> recovered;
    for (qsizetype i = 0; i < pending.size(); ++i) {
        // value() gives false beyond the end of the list, so if fewer results than rows come back,
        // the rest count as not stored and are dropped.
        if (stored.value(i))
            anyStored = true;
        else
            droppedIds.append(pending.at(i).productId);
        if (stored.value(i) && foundAgain.contains(pending.at(i).productId))
            recovered.append({pending.at(i).productId, pending.at(i).record});
    }
    // One notice covers the batch, however many rows were stored.
    if (anyStored)
        MainQueue::async([] { LibraryScreen::sendNewIconsAdded(); });
    if (!recovered.isEmpty()) {
        MainQueue::async([bookshelf = m_owner.shared_from_this(), recovered] {
            QStringList ids;
            for (const auto &[productId, row] : recovered) {
                qCInfo(lcBookshelf) << "Product" << productId << "found on disk without its row: taken as downloaded";
                std::optional<ProductRecord> record = bookshelf->record(productId);
                // The record may have been removed between the database task and this one; such a
                // product is not brought back.
                if (!record)
                    continue;
                // Only the state columns are copied from the row; everything else in the memory
                // record, such as its thumbnail version, stays.
                for (const char *name : {kIsProductDownloading, kIsProductDownloaded, kIsDownloadCancelled,
                                         kProductProgess, kIsArchived, kIsProductExtracted, kNewContentVersion}) {
                    // A column the row lacks is taken out of the record too, so that no old value,
                    // say a waiting content version, outlives the change.
                    if (row.contains(key(name)))
                        record->insert(key(name), row.value(key(name)));
                    else
                        record->remove(key(name));
                }
                bookshelf->storeRecord(productId, *record);
                ids.append(productId);
            }
            // Called once, after all the records are stored, so the recovery finds them marked as
            // downloaded.
            bookshelf->startUnzippingProcess(ids);
        });
    }
    // A product without a stored row is not kept in memory either, even if its record was there
    // before this entry came. The removal is posted to the main queue, where the record was added.
    if (!droppedIds.isEmpty()) {
        MainQueue::async([bookshelf = m_owner.shared_from_this(), droppedIds] {
            for (const QString &productId : droppedIds)
                dropProduct(bookshelf, productId);
        });
    }
}
