#include "core/bookshelf/ProductThumbnailDownload.h"

#include <QVariantList>

std::shared_ptr<ProductThumbnailDownload> ProductThumbnailDownload::create()
{
    return std::shared_ptr<ProductThumbnailDownload>(new ProductThumbnailDownload);
}

// Interim: reports only whether the reply has entries; the walk, the records
// and the picture fetches replace it.
void ProductThumbnailDownload::callForProductIconsDownload(const QVariantMap &productDetailReply,
                                                           std::function<void(bool)> completion)
{
    const bool hasEntries = !productDetailReply.value(QStringLiteral("productdetail")).toList().isEmpty();
    if (completion)
        completion(hasEntries);
}
