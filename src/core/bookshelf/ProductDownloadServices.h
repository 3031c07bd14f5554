#pragma once

#include "core/state/BookshelfStores.h"
#include "platform/ResumableDownload.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

// What a product download carries with it: the product id and how often the
// transfer was tried again after a redirect.
struct ProductDownloadInfo
{
    QString productID;
    int retryCount = 0;
};

// One product package transfer of the queue.
class ProductDownloadOperation
{
public:
    ProductDownloadOperation(ResumableDownload::Request request, ProductDownloadInfo info);

    const ProductDownloadInfo &info() const { return m_info; }
    const ResumableDownload::Request &request() const { return m_download->request(); }
    QString targetPath() const { return request().targetPath; }
    QString partialPath() const { return request().partialPath; }
    // The host of the address (for logs: never the query).
    QString host() const { return request().url.host(); }
    // The status of the last reply, 0 before any.
    int httpStatus() const { return m_download->httpStatus(); }
    ResumableDownload &download() { return *m_download; }

private:
    ProductDownloadInfo m_info;
    std::unique_ptr<ResumableDownload> m_download;
};

// The product download queue: one live transfer per product, its partial file
// "Caches<id>" in the folder "Incomplete" of the data folder, the finished
// package on its target path. Every operation runs on the main queue.
class ProductDownloadServices
{
public:
    // The bookshelf operations the queue reports to, installed by the
    // bookshelf's download steps. Each runs on the main queue; a missing one
    // is skipped.
    struct Reports
    {
        // BookshelfManager::updateProgressBar:productID: (fraction in [0, 1]).
        std::function<void(float fraction, const QString &productId)> updateProgressBar;
        // BookshelfManager::saveDownloadSize:productID:, called while the record's
        // "totalSize" is "null" or missing and the size is known.
        std::function<void(qint64 bytes, const QString &productId)> saveDownloadSize;
        // Whether the product is a key of dicTotalSizeOfDownloadingProduct.
        std::function<bool(const QString &productId)> hasSizeOfDownloadingProduct;
        // BookshelfManager::updateSizeOfDownloadingProduct:sizeOfProductInBytes:
        std::function<void(const QString &productId, qint64 bytes)> updateSizeOfDownloadingProduct;
        // BookshelfManager::removeSizeOfDownloadingProduct:
        std::function<void(const QString &productId)> removeSizeOfDownloadingProduct;
        // BookshelfManager::removeProductDownloadCounter:
        std::function<void(const QString &productId)> removeProductDownloadCounter;
        // BookshelfManager::cancelDownloadZipFile:cancelType: (the queue sends only "AUTO").
        std::function<void(const QString &productId, const QString &cancelType)> cancelDownloadZipFile;
        // Device::freeMemoryStatusError: true when the disk has too little room.
        std::function<bool()> freeMemoryStatusError;
        // The end of a transfer with a 2xx reply (the success path): the file
        // is on the target path when the status is 200 or 206.
        std::function<void(const ProductDownloadOperation &operation, int httpStatus)> downloadFinished;
        // A failed transfer (status not 2xx, redirect limit, transport error,
        // full disk …); retryProductDownloadForFailedRequest may queue it again.
        std::function<void(const ProductDownloadOperation &operation, const ResumableDownload::Error &error)>
            downloadFailed;
    };

    // Longest wait for the next bytes of a package, as for every other transfer.
    static constexpr int kStallTimeoutMs = 30000;

    static ProductDownloadServices &sharedInstance();
    // Cancels every transfer and forgets the reports (tests).
    static void resetForTesting();
    // The stall limit of the transfers queued from now on (tests).
    void setStallTimeoutMs(int milliseconds) { m_stallTimeoutMs = milliseconds; }

    void setReports(Reports reports);
    const Reports &reports() const { return m_reports; }

    // The partial-download folder ("Incomplete" of the data folder), made when
    // missing; empty when it can't be made.
    QString incompleteFolder();

    // Queues the package of a product: the address (the record's "downloadPath"
    // with its own query) gets the download status, and the token when it goes
    // to the tenant's server or a storage host ("StorageHosts"). The transfer
    // and its redirects go only to the tenant's host and the storage hosts;
    // another host fails it (HostNotAllowed) before anything is written. A product id
    // that is not decimal digits, an extension that is not [A-Za-z0-9]{0,16},
    // or an address that is not http(s) is refused: nothing is requested,
    // written or deleted (logged). A product with a live transfer is left to it.
    void requestForProductDownloading(const QString &downloadPath, const QString &productId);
    // Stops the product's transfer and forgets it (the partial file stays), drops
    // its size entry and counter. The address takes no part in the match.
    void requestForCancelDownloading(const QString &productId, const QString &url = {});
    // Queues the same transfer again with retryCount + 1; false when it was
    // already tried 3 times.
    bool retryProductDownloadForFailedRequest(const ProductDownloadOperation &operation);

    // Products with a live transfer.
    int productsUnderDownloading() const;
    // Fewer than 5 products under download.
    bool isProductDownloadAllowed() const;
    // Product ids of the live transfers, in the order they were queued.
    QStringList queuedProductIds() const;
    // The live transfer of a product, or null.
    const ProductDownloadOperation *operationForProduct(const QString &productId) const;

    // A single video file into the Documents folder as "video.mp4" (replaced
    // by every download), through a temporary name. Callbacks on the main
    // queue; a failure calls only onError.
    static void downloadVideoFromURL(const QString &url, std::function<void(double fraction)> progress,
                                     std::function<void(const QString &filePath)> completion,
                                     std::function<void(const ResumableDownload::Error &error)> onError);
    // Deletes the file when there is one; errors are ignored.
    static void removeVideoAtPath(const QString &path);

private:
    // The records give a package's file kind and whether its size is known.
    explicit ProductDownloadServices(ShelfRecords &records) : m_records(records) {}
    // One product's record, read under the holder's lock without copying the whole map (progress asks often).
    QVariantMap recordOf(const QString &productId) const;
    void downloadProductRequest(std::shared_ptr<ProductDownloadOperation> operation);
    void onProgress(const std::shared_ptr<ProductDownloadOperation> &operation,
                    const ResumableDownload::Progress &progress);
    void onEnded(const std::shared_ptr<ProductDownloadOperation> &operation, int httpStatus,
                 const ResumableDownload::Error *error);

    ShelfRecords &m_records;
    Reports m_reports;
    QList<std::shared_ptr<ProductDownloadOperation>> m_queue;
    QString m_incompleteFolder;
    int m_stallTimeoutMs = kStallTimeoutMs;
};
