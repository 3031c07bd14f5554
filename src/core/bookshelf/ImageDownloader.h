#pragma once

#include "core/productdb/CatalogueValues.h"

#include <QString>

#include <memory>
#include <mutex>

class ImageDownloader;

// Receives the one report of a picture download, on the worker thread that ran it.
class ImageDownloaderDelegate
{
public:
    virtual ~ImageDownloaderDelegate() = default;
    // Both pictures of the product are stored.
    virtual void imageDownloaderDidFinish(ImageDownloader &downloader) = 0;
    // A picture was not fetched or not stored; responseCode tells why.
    virtual void imageDownloaderDidFail(ImageDownloader &downloader) = 0;
};

// Fetches a product's grid picture, then its list picture, into
// "<data folder>/<id>_GRID_THUMBNAIL.png" and "…_LIST_THUMBNAIL.png", and
// reports once. Run by an ImageDownloadQueue; it owns its delegate until it
// has reported.
class ImageDownloader
{
public:
    // How long a picture fetch may wait and how much it may keep.
    struct Limits
    {
        int connectTimeoutMs = 15000;
        int stallTimeoutMs = 30000;
        qint64 maxBodyBytes = 10LL * 1024 * 1024;
    };
    static Limits limits();
    // Tests shorten the waits; returns the limits it replaces.
    static Limits setLimits(const Limits &limits);

    ImageDownloader(std::shared_ptr<Products> productRecord, const QString &productId,
                    std::shared_ptr<ImageDownloaderDelegate> delegate);

    // Fetches the pictures and sends exactly one report.
    void main();
    // "_GRID_THUMBNAIL" or "_LIST_THUMBNAIL": "YES" when that picture was
    // stored, else "NO" (any other kind fails with 104).
    QString downloadImageOfType(const QString &kind);

    std::shared_ptr<ImageDownloaderDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::shared_ptr<ImageDownloaderDelegate> delegate) { m_delegate = std::move(delegate); }
    // The product id (it names the picture files).
    const QString &indexPath() const { return m_indexPath; }
    void setIndexPath(const QString &productId) { m_indexPath = productId; }
    std::shared_ptr<Products> productRecord() const { return m_productRecord; }
    void setProductRecord(std::shared_ptr<Products> record) { m_productRecord = std::move(record); }
    // 0 until a picture fails; then 104 (no data), the HTTP status of a reply
    // that is not 2xx, or the error number of a failed write.
    qint64 responseCode() const { return m_responseCode; }
    void setResponseCode(qint64 code) { m_responseCode = code; }

private:
    std::shared_ptr<ImageDownloaderDelegate> m_delegate;
    QString m_indexPath;
    std::shared_ptr<Products> m_productRecord;
    qint64 m_responseCode = 0;
};
