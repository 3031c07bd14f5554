#pragma once

#include "core/state/BookshelfStores.h"
#include "platform/HttpClient.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

class BookshelfManager;

// The bookshelf's side of a product download: the tap that starts or cancels
// it, the metadata request before the package, the bookkeeping the download
// queue reports to (size map, counter, package size, cancel, finish), the
// progress and preprocessing messages, and the free-space rule. It keeps no
// state of its own: it writes the holders `stores.downloads` (sizes, counter,
// downloading list) and `stores.records` (records, preprocessing messages).
// Made and owned by BookshelfManager; queued work keeps the owner alive.
// Main queue unless a method says otherwise.
class BookshelfDownloads
{
public:
    BookshelfDownloads(BookshelfManager &owner, BookshelfStores &stores) : m_owner(owner), m_stores(stores) {}

    // --- product tap --------------------------------------------------------
    // By the product's state (ProductState::tapAction), starts its download or
    // cancels it; a ready product is ProductLauncher::tap's to open.
    void onClickProductThumbnail(const QString &productId, qint64 rowIndex);
    // True when one of the products is downloaded but not unpacked. Any queue.
    bool isUnzippingRequiredForProducts(const QStringList &productIds);

    // --- product metadata ---------------------------------------------------
    // Fetches the product's current metadata into its record and row, then
    // queues its package; a failure ends in the "AUTO" cancel. A request of
    // the product still running is cancelled instead, and none is sent.
    void downloadProductMetaData(const QString &productId);
    void startMetadataDownloadOperationForRequest(const HttpRequest &request, const QString &productId);
    // An unusable reply: the product-download error alert (code), then "AUTO".
    void metadataErrorHandlingForProduct(const QString &productId, int code);
    // Cancels every running metadata request to that address; true when one was.
    bool cancelMetadataRequests(const QUrl &address);
    // The two ends of a metadata request: a parsed JSON reply of a 2xx
    // status, or a failure with its error code (-999: cancelled, silent).
    void metadataReplyReceived(const QString &productId, const QVariant &reply);
    void metadataRequestFailed(const QString &productId, int errorCode);

    // --- download bookkeeping -----------------------------------------------
    // Keeps the first size a download reports.
    void updateSizeOfDownloadingProduct(const QString &productId, qint64 sizeOfProductInBytes);
    void removeSizeOfDownloadingProduct(const QString &productId);
    void updateProductDownloadCounter(const QString &productId);
    void removeProductDownloadCounter(const QString &productId);
    // The package size into the record ("totalSize") and its row.
    void saveDownloadSize(qint64 size, const QString &productId);
    // "MANUAL" (any case) and "INSUFFICIENT_MEMORY" stop the live transfer;
    // "AUTO" (a transfer already stopped) drops the counter entry only. Every
    // type marks the record cancelled, tells the top screen and writes the
    // row; the record is stored back only while the shelf still holds the
    // product. Any queue.
    void cancelDownloadZipFile(const QString &productId, const QString &cancelType);
    // Marks the record downloaded (a single-file package also ready), writes
    // the row, then tells the top screen and hands a zip package to unpacking.
    void finishedDownloadZipFile(const QString &productId);

    // --- progress and preprocessing messages (any queue) --------------------
    // The fraction (0 to 1, "%f") as the record's progress, shown on the
    // screen on top; nothing without a record. The row is not written.
    void updateProgressBar(float progress, const QString &productId);
    // Stores (or, with an empty message, removes) the product's message and
    // refreshes its tile or detail screen. An id that is not a valid text
    // rewrites every stored entry and refreshes nothing.
    void showPreprocessingMessage(const QString &message, const QString &productId, bool shouldAnimate);
    // Resumed session: the stage-1 text over every product downloaded and never unpacked.
    void setPreprocessMessagesOnAppLaunch();

    // --- free space ---------------------------------------------------------
    // Bytes the queued product downloads still need; 0 with nothing queued.
    qint64 getMinimumSpaceRequiredForDownload();
    // Each queued record adds totalSize × (1 − productProgess) + 1.5 × totalSize,
    // the sum truncated to whole bytes after each, plus 10,485,760 when not zero.
    static qint64 minimumSpaceRequired(const QList<QVariantMap> &queuedRecords);

private:
    BookshelfManager &m_owner;
    BookshelfStores &m_stores;
};
