#pragma once

#include "core/bookshelf/ImageDownloader.h"
#include "core/bookshelf/PendingTasks.h"
#include "core/state/BookshelfStores.h"
#include "platform/SharedValue.h"

#include <QHash>
#include <QList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <utility>

class BookshelfManager;

// The thumbnail step of a sign-in or synchronisation: made fresh for each run.
// Walks the product details reply, makes or updates the records and fetches
// the pictures that are missing or outdated. Its downloads hold it until the
// last one has reported. The walk and the handling of every report run on
// the main queue, one at a time; the disk and the database are read on the
// database queue between them.
class ProductThumbnailDownload : public ImageDownloaderDelegate,
                                 public std::enable_shared_from_this<ProductThumbnailDownload>
{
public:
    // What the walk does with a product that is no folder.
    enum class ThumbnailGroup {
        Update,           // both pictures on disk, same version: the record updated at once
        Download,         // a picture missing: both fetched, then the record made
        UpdateThumbnails, // both on disk, another version: fetched again, then the record updated
    };
    // Versions compare as numbers; a text without one counts as 0, so "1.5"
    // equals "1.50" and "" equals a missing version.
    static ThumbnailGroup thumbnailGroup(bool gridPresent, bool listPresent, const QVariant &entryVersion,
                                         const QString &storedVersion);

    // The records it merges into are built by the bookshelf's operations; the
    // pictures shown are forgotten in the records' holder.
    static std::shared_ptr<ProductThumbnailDownload> create(ShelfRecords &records,
                                                            std::shared_ptr<BookshelfManager> bookshelf);

    // Main queue. Keeps the completion and walks the reply's "productdetail"
    // entries; which pictures are on disk and their stored versions are read
    // on the database queue, and the products sorted back on the main queue.
    // The completion runs once per call, on the main queue: before the call
    // returns with NO for a reply without entries and YES when no entry is a
    // product to look at; YES after the read when no picture is to be
    // fetched; else with the outcome of the last fetch to end (YES stored, NO
    // failed), or NO at once when a fetch fails while the network is
    // unreachable (the fetches not started are then dropped).
    void callForProductIconsDownload(const QVariantMap &productDetailReply, std::function<void(bool)> completion);

    PendingTasks &pendingOperations() { return m_pendingOperations; }
    // Fetches queued and not ended yet (cancelled ones end too). Main queue.
    int outstandingDownloads() const { return m_outstanding; }

    // Called on a download worker: hand the report to the main queue.
    void imageDownloaderDidFinish(ImageDownloader &downloader) override;
    void imageDownloaderDidFail(ImageDownloader &downloader) override;

private:
    ProductThumbnailDownload(ShelfRecords &records, std::shared_ptr<BookshelfManager> bookshelf)
        : m_records(records), m_bookshelf(std::move(bookshelf))
    {
    }
    // What the handling of a report needs of its downloader.
    struct Report
    {
        QString productId;
        bool thumbnailUpdateRequired = false;
        qint64 responseCode = 0;
    };
    static Report reportOf(const ImageDownloader &downloader);
    // What the disk and the database hold of a product's pictures.
    struct StoredPictures
    {
        QString productId;
        bool gridPresent = false;
        bool listPresent = false;
        QString version;
    };
    // Main queue, after the read: each product updated at once, or its
    // pictures queued for fetching.
    void sortProducts(const QList<StoredPictures> &stored);
    // Worker side: keeps the report for the main queue, posting one task for
    // all the reports that come before it runs.
    void queueReport(bool finished, Report report);
    // Main queue: handles the kept reports in the order they came.
    void handleReports();
    void handleFinish(const Report &report);
    void handleFail(const Report &report);
    // The product's record made (new) or updated (known, pictures replaced).
    void mergeProduct(const Report &report);
    // One fetch ended: lowers the count; the last end completes with its outcome.
    void downloadEnded(bool success);
    void complete(bool success);

    ShelfRecords &m_records;
    const std::shared_ptr<BookshelfManager> m_bookshelf;
    PendingTasks m_pendingOperations;
    std::function<void(bool)> m_completion;
    bool m_completed = false;
    int m_outstanding = 0;
    // Product id → its first entry, made before any fetch starts and only
    // read afterwards (the merges hand the product's own entry on).
    QHash<QString, QVariantMap> m_entryById;
    // Reports from the workers not handled yet: (finished, report).
    PendingBatch<std::pair<bool, Report>> m_reports;
};
