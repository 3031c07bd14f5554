// The catalogue update of a known product: its stored row takes the newer
// catalogue details and keeps the download state, and the record is made
// again from the row.
#include "core/bookshelf/BookshelfRecords.h"

#include "core/bookshelf/BookshelfManager.h"

#include "core/bookshelf/CatalogueEntryFields.h"

#include "core/bookshelf/BookshelfLog.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/state/Queues.h"
#include "core/ui/LibraryScreen.h"
#include "core/util/NumberText.h"
#include "core/util/Validity.h"
#include "core/util/ValueText.h"
#include "platform/MainQueue.h"

namespace {

using namespace ProductRecordKeys;

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

} // namespace

void BookshelfRecords::updateProductsData(const QVariantList &entries, const QString &productId)
{
    for (const QVariant &element : entries) {
        const QVariantMap entry = element.toMap();
        if (ValueText::textForm(entry.value(key(kProductId))) != productId)
            continue;
        Queues::shared().databaseQueue().async([bookshelf = m_owner.shared_from_this(), entry, productId] {
            QVariantMap copy = entry;
            copy.remove(key(kEntryAssignmentModifiedDate));
            bookshelf->records().updateBookShelfProductsDataWithValue(copy, productId);
        });
        return;
    }
}

void BookshelfRecords::updateBookShelfProductsDataWithValue(const QVariantMap &catalogueEntry, const QString &productId)
{
    using namespace ProductRecordValues;
    if (!ProductRecords::isAcceptableProductId(productId)) {
        qCWarning(lcBookshelf) << "Catalogue update skipped: its product id is not a decimal number";
        return;
    }
    const QVariantMap entry = CatalogueEntryFields::boundedEntry(catalogueEntry, productId);
    QVariantMap record = entry;
    auto put = [&record](const char *name, const QString &value) { record.insert(key(name), value); };

    CatalogueEntryFields::putFolderParentAndDownloadPath(record, entry, productId);

    // Unlike the builder: always the first part, and the empty text when not valid.
    const QVariant render = entry.value(key(kRenderMetadata));
    put(kRenderMetadata,
        ValueText::isValidText(render) ? ValueText::textForm(render).split(QLatin1Char('|')).first() : QString());

    CatalogueEntryFields::putDescriptiveColumns(record, entry);

    const QVariant filters = entry.value(key(kEntryFilterList));
    const QVariantList filterList = filters.typeId() == QMetaType::QVariantList ? filters.toList() : QVariantList();
    const QVariantMap facets = prepareProductFilterListDataForDBWithValue(filterList, productId);
    // A failed write is logged by the database layer; the record is rebuilt
    // from the row as it now stands all the same.
    DatabaseConnect::updateDataToProductTable(record, productId, facets);
    getProductsDataFromDBForProduct(productId);
    MainQueue::async([] { LibraryScreen::sendNewIconsAdded(); });
}
