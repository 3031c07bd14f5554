// The product tap on a product that is not ready: its download started or
// cancelled (a ready one is opened by ProductLauncher::tap).
#include "core/bookshelf/BookshelfDownloads.h"

#include "core/bookshelf/BookshelfManager.h"

#include "core/bookshelf/BookshelfLog.h"
#include "core/bookshelf/ProductCatalogueServices.h"
#include "core/bookshelf/ProductDownloadServices.h"
#include "core/bookshelf/ProductState.h"
#include "core/util/Validity.h"
#include "core/util/ValueText.h"

namespace {

using namespace ProductRecordKeys;

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

} // namespace

// Tests one snapshot of the records, so changes made while the loop runs are not seen. The first
// product still to be unpacked ends the search; an empty list gives false, and an id without a
// record is tested as an empty record.
bool BookshelfDownloads::isUnzippingRequiredForProducts(const QStringList &productIds)
{
    const QMap<QString, QVariantMap> records = m_stores.records.bookShelfProductsData().get();
    for (const QString &id : productIds) {
        const ProductRecord record = records.value(id);
        if (ProductState::isDownloadedButNotUnpacked(record))
            return true;
        if (ValueText::truth(record.value(key(kIsProductDownloaded))))
            qCDebug(lcBookshelf) << "Product already unzipped. :: ProductID ::" << id;
    }
    return false;
}

void BookshelfDownloads::onClickProductThumbnail(const QString &productId, qint64)
{
    // This is a copy of the record, which is why the Start case has to store it back after
    // changing it. A tap on an id without a record does nothing.
    std::optional<ProductRecord> found = m_owner.record(productId);
    if (!found)
        return;
    switch (ProductState::tapAction(*found)) {
    case ProductState::TapAction::Start: {
        // The flag is stored before the counter is updated and a request goes out, so the stored
        // record already says downloading when those calls run.
        found->insert(key(kIsProductDownloading), key(ProductRecordValues::kTrue));
        m_owner.storeRecord(productId, *found);
        updateProductDownloadCounter(productId);
        if (ProductState::isSingleFilePackage(*found)) {
            // A single file: no metadata, the package at once.
            ProductDownloadServices::sharedInstance().requestForProductDownloading(
                ProductRecords::text(*found, kDownloadPath), productId);
            // Listed so that the id counts among the running downloads; the Cancel case takes it
            // out again with removeAll, which also clears a duplicate entry.
            m_stores.downloads.arrBooksDownloading().modify([&](QStringList &ids) { ids.append(productId); });
        } else {
            downloadProductMetaData(productId);
        }
        return;
    }
    case ProductState::TapAction::Open:
        // A ready product opens through ProductLauncher::tap, which asks here only for the rest.
        qCInfo(lcBookshelf) << "Product" << productId << "is ready: opened by the launcher";
        return;
    case ProductState::TapAction::Cancel: {
        // Built for its URL alone, by which the pending metadata requests are cancelled; it is not
        // sent here. Metadata and package are both cancelled, because this case does not check
        // which of the two stages the download has reached.
        const HttpRequest metadata = ProductCatalogueServices::productCatalogueServiceRequestForProducts({productId});
        cancelMetadataRequests(metadata.url);
        m_stores.downloads.arrBooksDownloading().modify([&](QStringList &ids) { ids.removeAll(productId); });
        cancelDownloadZipFile(productId, QStringLiteral("MANUAL"));
        return;
    }
    case ProductState::TapAction::None:
        return;
    }
}
