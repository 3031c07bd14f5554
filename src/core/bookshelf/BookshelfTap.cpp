// The product tap: the one door from the tiles and the detail screen into
// downloading and opening a product, and the launch context it sets.
#include "core/bookshelf/BookshelfManager.h"

#include "core/bookshelf/BookshelfHooks.h"
#include "core/bookshelf/BookshelfLog.h"
#include "core/bookshelf/ProductCatalogueServices.h"
#include "core/bookshelf/ProductDownloadServices.h"
#include "core/bookshelf/ProductState.h"
#include "core/state/SessionState.h"
#include "core/ui/KLAlert.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/Validity.h"
#include "core/util/ValueText.h"

namespace {

using namespace ProductRecordKeys;

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

void showAlert(const char *messageKey, const char *firstButton, const char *secondButton = nullptr,
               KLAlert::CompletionHandler handler = {})
{
    KLAlert::displayAlert(SessionState::shared().strAppName(), CustomLocalizedString(messageKey),
                          CustomLocalizedString(firstButton),
                          secondButton ? CustomLocalizedString(secondButton) : QString(), std::move(handler));
}

} // namespace

bool BookshelfManager::isUnzippingRequiredForProducts(const QStringList &productIds)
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

void BookshelfManager::onClickProductThumbnail(const QString &productId, qint64)
{
    std::optional<ProductRecord> found = record(productId);
    if (!found)
        return;
    switch (ProductState::tapAction(*found)) {
    case ProductState::TapAction::Start: {
        found->insert(key(kIsProductDownloading), key(ProductRecordValues::kTrue));
        storeRecord(productId, *found);
        updateProductDownloadCounter(productId);
        if (ProductState::isSingleFilePackage(*found)) {
            // A single file: no metadata, the package at once.
            ProductDownloadServices::sharedInstance().requestForProductDownloading(
                ProductRecords::text(*found, kDownloadPath), productId);
            m_stores.downloads.arrBooksDownloading().modify([&](QStringList &ids) { ids.append(productId); });
        } else {
            downloadProductMetaData(productId);
        }
        return;
    }
    case ProductState::TapAction::Open: {
        if (isUnzippingRequiredForProducts(m_stores.records.bookShelfProductIDList().get()) ||
            !m_stores.themes.arrReaderThemesDownloading().get().isEmpty()) {
            showAlert("ID_UNZIPPING_IN_PROGRESS", "ID_ALERT_BUTTON_TITLE_OK");
            return;
        }
        const QVariant contentVersion = found->value(key(kContentVersion));
        const QVariant newContentVersion = found->value(key(kNewContentVersion));
        preserveLaunchProductID(productId);
        if (ValueText::isValidText(contentVersion) && ValueText::isValidText(newContentVersion) &&
            ValueText::textForm(contentVersion) != ValueText::textForm(newContentVersion)) {
            auto weak = weak_from_this();
            if (ValueText::truth(found->value(key(kForceUpdate)))) {
                showAlert("ID_FORCE_CONTENT_UPDATE_MSG", "ID_CONTENT_NOT_NOW_TITLE", "ID_CONTENT_UPDATE_TITLE",
                          [weak, productId](int answer) {
                              const auto bookshelf = weak.lock();
                              if (bookshelf && answer == KLAlert::AlertSecondButtonReturn)
                                  bookshelf->updateContentWithProductID(productId);
                          });
            } else {
                showAlert("ID_OPTIONAL_CONTENT_UPDATE_MSG", "ID_ALERT_BUTTON_TITLE_CANCEL", "ID_CONTENT_UPDATE_TITLE",
                          [weak, productId](int answer) {
                              const auto bookshelf = weak.lock();
                              if (!bookshelf)
                                  return;
                              if (answer == KLAlert::AlertSecondButtonReturn) {
                                  bookshelf->updateContentWithProductID(productId);
                              } else {
                                  bookshelf->preserveLaunchProductID(productId);
                                  bookshelf->openProduct(productId);
                              }
                          });
            }
            return;
        }
        openProduct(productId);
        return;
    }
    case ProductState::TapAction::Cancel: {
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

void BookshelfManager::openProduct(const QString &productId)
{
    // The type at the time of opening (an optional update may have waited on the user).
    const std::optional<ProductRecord> found = record(productId);
    const QString type = found ? ProductRecords::text(*found, kProductType) : QString();
    if (type == QLatin1String("ebook") || type == QLatin1String("ePub"))
        bookshelfHooks().syncAndGetReaderDataWithServer();
    else
        launchProduct(productId);
}
