/*
 * Decodes cover files on a small thread pool and keeps the scaled images in a least-recently-used
 * cache bounded by bytes. A request marks its id as pending and joins a queue; a decoder takes it,
 * reads the file without holding the mutex, files the result as an entry or a failure, and posts
 * the callback to the main queue. The entries, their order, the pending and failed sets, the queue
 * and the decoder count share that one mutex. Removing an id also forgets its failure, so its file
 * can be tried again.
 */
#include "ui/bookshelf/TilePictureCache.h"

#include "platform/CrashReporter.h"
#include "platform/MainQueue.h"

#include <QImageReader>
#include <QMutexLocker>
#include <QRunnable>

TilePictureCache &TilePictureCache::shared()
{
    static TilePictureCache cache;
    return cache;
}

TilePictureCache::TilePictureCache()
{
    // Two decoders: enough to keep up with scrolling, without taking the
    // cores the queues need.
    m_pool.setMaxThreadCount(2);
}

QImage TilePictureCache::picture(const QString &productId)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_entries.find(productId);
    if (it == m_entries.end())
        return {};
    // Splicing moves the list node without invalidating iterators, so the stored position stays
    // right. The returned QImage shares its pixels by reference count and outlives an eviction.
    m_order.splice(m_order.begin(), m_order, it->position);
    return it->image;
}

bool TilePictureCache::hasFailed(const QString &productId) const
{
    QMutexLocker lock(&m_mutex);
    return m_failed.contains(productId);
}

void TilePictureCache::request(const QString &productId, const QString &path, const QSize &cover, QObject *context,
                               std::function<void(const QString &)> ready)
{
    {
        QMutexLocker lock(&m_mutex);
        // A request turned away here never has its own ready called. An id evicted by trimming is
        // in none of the three containers, so it can be requested again.
        if (m_entries.contains(productId) || m_failed.contains(productId) || m_pending.contains(productId))
            return;
        m_pending.insert(productId);
        m_queue.push_back(DecodeRequest{productId, path, cover, QPointer<QObject>(context), std::move(ready)});
        // The count changes under the same lock as the queue: a decoder signs off only on seeing
        // the queue empty, so a request left to running decoders is always picked up. With two
        // running, a third request is just queued.
        if (m_decoders >= m_pool.maxThreadCount())
            return;
        ++m_decoders;
    }
    m_pool.start([this] { drainQueue(); });
}

void TilePictureCache::drainQueue()
{
    CrashReporter::prepareThread();
    while (true) {
        DecodeRequest next;
        {
            // A request removed meanwhile left the queue with it (remove, clear).
            QMutexLocker lock(&m_mutex);
            if (m_queue.empty()) {
                --m_decoders;
                return;
            }
            next = std::move(m_queue.front());
            m_queue.pop_front();
        }
        decode(next.productId, next.path, next.cover, next.context, next.ready);
    }
}

void TilePictureCache::decode(const QString &productId, const QString &path, const QSize &cover,
                              const QPointer<QObject> &context, const std::function<void(const QString &)> &ready)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // The size is asked for before reading so that the image is scaled as it is loaded: 600x800
    // for a 200x200 cover becomes 150x200. If the format can't tell its size, the picture is read
    // at full size.
    const QSize size = reader.size();
    if (size.isValid())
        reader.setScaledSize(size.scaled(cover, Qt::KeepAspectRatio));
    QImage image = reader.read();
    // An opaque cover is kept opaque: it is copied onto the tile, not blended.
    if (!image.isNull())
        image =
            image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    {
        QMutexLocker lock(&m_mutex);
        // False when remove or clear took the id away during the decode; then neither an image nor
        // a failure is recorded, and ready is not called.
        if (!m_pending.remove(productId))
            return; // removed meanwhile: the result is stale
        if (image.isNull())
            m_failed.insert(productId);
    }
    if (!image.isNull())
        insert(productId, image);
    const QPointer<QObject> guard = context;
    // Ready is posted after a failure too, so the receiver can ask hasFailed. The guard is tested
    // again on the main queue because the context may be destroyed while the call waits.
    MainQueue::async(guard, [guard, ready, productId] {
        if (guard && ready)
            ready(productId);
    });
}

void TilePictureCache::insert(const QString &productId, const QImage &image)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_entries.find(productId);
    // A replaced entry gives back its bytes first, or m_bytes would count the product twice.
    if (it != m_entries.end()) {
        m_bytes -= it->image.sizeInBytes();
        m_order.erase(it->position);
        m_entries.erase(it);
    }
    m_order.push_front(productId);
    m_entries.insert(productId, Entry{image, m_order.begin()});
    m_bytes += image.sizeInBytes();
    trimLocked();
}

// The caller must hold m_mutex, which is not recursive. With a limit of 8 MB and three entries of
// 3 MB, the total of 9 drops the oldest and stops at 6.
void TilePictureCache::trimLocked()
{
    // The newest entry always stays, even alone over the limit.
    while (m_bytes > m_byteLimit && m_order.size() > 1) {
        const QString oldest = m_order.back();
        m_order.pop_back();
        auto it = m_entries.find(oldest);
        m_bytes -= it->image.sizeInBytes();
        m_entries.erase(it);
    }
}

void TilePictureCache::remove(const QString &productId)
{
    QMutexLocker lock(&m_mutex);
    m_pending.remove(productId);
    m_queue.remove_if([&](const DecodeRequest &queued) { return queued.productId == productId; });
    m_failed.remove(productId);
    auto it = m_entries.find(productId);
    if (it == m_entries.end())
        return;
    m_bytes -= it->image.sizeInBytes();
    m_order.erase(it->position);
    m_entries.erase(it);
}

// The decoder count is left alone: running decoders lower it themselves once they find the queue
// empty.
void TilePictureCache::clear()
{
    QMutexLocker lock(&m_mutex);
    m_pending.clear();
    m_queue.clear();
    m_failed.clear();
    m_entries.clear();
    m_order.clear();
    m_bytes = 0;
}

qint64 TilePictureCache::bytesHeld() const
{
    QMutexLocker lock(&m_mutex);
    return m_bytes;
}

void TilePictureCache::setByteLimit(qint64 bytes)
{
    QMutexLocker lock(&m_mutex);
    m_byteLimit = bytes;
    trimLocked();
}

// Counts both the queued requests and those being decoded, as an id stays pending until its decode
// ends.
int TilePictureCache::pendingDecodes() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_pending.size());
}

// Returns once the decoder threads are idle; ready callbacks may still be waiting on the main
// queue.
void TilePictureCache::waitForDecodes()
{
    m_pool.waitForDone();
}
