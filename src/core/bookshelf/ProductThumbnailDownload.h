#pragma once

#include <QVariantMap>

#include <functional>
#include <memory>

// The thumbnail step of a sign-in or synchronisation: made fresh for each run.
// Walks the product details reply, makes or updates the records and fetches
// the pictures that are missing or outdated; the completion runs once.
class ProductThumbnailDownload : public std::enable_shared_from_this<ProductThumbnailDownload>
{
public:
    static std::shared_ptr<ProductThumbnailDownload> create();

    // Keeps the completion and walks the reply's "productdetail" entries.
    // YES when every picture was handled, NO for a reply without entries or
    // a failed fetch.
    void callForProductIconsDownload(const QVariantMap &productDetailReply, std::function<void(bool)> completion);

private:
    ProductThumbnailDownload() = default;
};
