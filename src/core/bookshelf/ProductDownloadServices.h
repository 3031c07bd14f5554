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
    // Longest wait for the next bytes of a package, as for every other transfer.
    static constexpr int kStallTimeoutMs = 30000;

    static ProductDownloadServices &sharedInstance();
    // Cancels every transfer; the new queue reports to nobody (tests).
    static void resetForTesting();
    // The stall limit of the transfers queued from now on (tests).
    void setStallTimeoutMs(int milliseconds) { m_stallTimeoutMs = milliseconds; }

    // Whether progress, sizes, the counter, the disk rule and the two ends of
    // a transfer go to the shared bookshelf's downloads and the completion
    // steps; on once the bookshelf is installed. Off, a transfer tells nobody.
    void setReportsToBookshelf(bool on) { m_reportsToBookshelf = on; }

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
    // The records give a package's file kind and whether its size is known; the
    // download bookkeeping whether a size was taken already.
    explicit ProductDownloadServices(BookshelfStores &stores) : m_stores(stores) {}
    // One product's record, read under the holder's lock without copying the whole map (progress asks often).
    QVariantMap recordOf(const QString &productId) const;
    void downloadProductRequest(std::shared_ptr<ProductDownloadOperation> operation);
    void onProgress(const std::shared_ptr<ProductDownloadOperation> &operation,
                    const ResumableDownload::Progress &progress);
    void onEnded(const std::shared_ptr<ProductDownloadOperation> &operation, int httpStatus,
                 const ResumableDownload::Error *error);

    BookshelfStores &m_stores;
    bool m_reportsToBookshelf = false;
    QList<std::shared_ptr<ProductDownloadOperation>> m_queue;
    QString m_incompleteFolder;
    int m_stallTimeoutMs = kStallTimeoutMs;
};
