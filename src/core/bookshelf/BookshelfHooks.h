#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// What the bookshelf's download steps call in areas that are built beside or
// above it: the product download queue, unpacking and the product launch.
// The composition root installs the real entries; each default does the
// least (and says so in the log) until its area is there. Tests replace
// entries with recording ones. Read and called on the main queue.
struct BookshelfHooks
{
    // The product download queue.
    // Queues the package download of the product from its download path.
    std::function<void(const QString &downloadPath, const QString &productId)> requestForProductDownloading;
    // Stops the product's live transfers (the partial file stays).
    std::function<void(const QString &productId, const QString &downloadPath)> requestForCancelDownloading;
    // The product id of each download the queue holds, in queue order.
    std::function<QStringList()> queuedProductIds;

    // Unpacking: a downloaded zip package is handed over (main queue).
    std::function<void(const QString &productId)> unZipEBook;

    // Product launch and the reader-data sync before a book opens.
    std::function<void(const QString &productId)> launchProduct;
    std::function<void()> syncAndGetReaderDataWithServer;
    // Content update of a ready product.
    std::function<void(const QString &productId)> updateContentWithProductID;
    // The external tool's set-up dialog of the product (a tile's set-up button).
    std::function<void(const QString &productId)> setupPSSDialogWorkflowForProduct;
};

// The segues that open a media, web or document product, by the screen on top.
namespace BookshelfLaunchSegues {
inline constexpr char kFromLibrary[] = "LibraryToMiscProductLaunchIdentifier";
inline constexpr char kFromFolder[] = "BrowseProductsToMiscProductLaunchIdentifier";
inline constexpr char kFromProductDetail[] = "ProductDetailToMiscProductLaunchIdentifier";
} // namespace BookshelfLaunchSegues

BookshelfHooks &bookshelfHooks();
// Back to the defaults (tests).
void resetBookshelfHooks();
