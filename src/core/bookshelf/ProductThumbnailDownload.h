#pragma once

#include "core/bookshelf/ImageDownloader.h"
#include "core/bookshelf/PendingTasks.h"

#include <QHash>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// The thumbnail step of a sign-in or synchronisation: made fresh for each run.
// Walks the product details reply, makes or updates the records and fetches
// the pictures that are missing or outdated; the completion runs once. Its
// downloads hold it until the last one has reported.
class ProductThumbnailDownload : public ImageDownloaderDelegate,
                                 public std::enable_shared_from_this<ProductThumbnailDownload>
{
public:
    static std::shared_ptr<ProductThumbnailDownload> create();

    // Keeps the completion and walks the reply's "productdetail" entries.
    // YES when every picture was handled (at once, on the caller's thread,
    // when none was to be fetched), NO for a reply without entries or a
    // failed fetch; a completion after fetches runs on the main queue.
    void callForProductIconsDownload(const QVariantMap &productDetailReply, std::function<void(bool)> completion);

    PendingTasks &pendingOperations() { return m_pendingOperations; }

    void imageDownloaderDidFinish(ImageDownloader &downloader) override;
    void imageDownloaderDidFail(ImageDownloader &downloader) override;

private:
    ProductThumbnailDownload() = default;
    // The product's record made (new) or updated (known, pictures replaced).
    void mergeProduct(const ImageDownloader &downloader);
    void complete(bool success, bool onMainQueue);

    PendingTasks m_pendingOperations;
    std::function<void(bool)> m_completion;
    std::atomic<bool> m_completed{false};
    // Product id → its first entry, made before any fetch starts and only
    // read afterwards (the merges hand the product's own entry on).
    QHash<QString, QVariantMap> m_entryById;
    // The walk's end and the reports' removals are judged together, so that
    // reports arriving during the walk cannot end the step early.
    std::mutex m_stepMutex;
    bool m_walkFinished = false;
    // The outcome of the last report, for a walk that ends after every report.
    bool m_lastReportFailed = false;
};
