#pragma once

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <list>

// The decoded tile pictures of the grids: decoded off the GUI thread, scaled
// to the cover, kept most-recently-used first and bounded in bytes. An entry
// is dropped when the bookshelf drops the product's picture entry (the next
// population sees it gone and asks for the file again). Any thread; the
// ready callback runs on the main queue and is dropped with its context.
class TilePictureCache
{
public:
    static TilePictureCache &shared();

    // The picture, none while it is not decoded (or failed to decode).
    QImage picture(const QString &productId);
    // True when the file would not decode: the tile keeps its placeholder.
    bool hasFailed(const QString &productId) const;
    // Decodes the file off the GUI thread unless it is decoded, failed or
    // under way; ready(productId) follows on the main queue.
    void request(const QString &productId, const QString &path, const QSize &cover, QObject *context,
                 std::function<void(const QString &)> ready);
    void remove(const QString &productId);
    void clear();

    qint64 bytesHeld() const;
    qint64 byteLimit() const { return m_byteLimit; }
    void setByteLimit(qint64 bytes);
    // Waits for the decodes under way (tests, benchmarks).
    void waitForDecodes();
    // Decodes asked for and not finished yet (tests, benchmarks).
    int pendingDecodes() const;

    // About 100 decoded covers (a few pages of tiles around the one in view):
    // the library's start-up with a large shelf stays within its memory budget.
    static constexpr qint64 kDefaultByteLimit = 8LL * 1024 * 1024;

private:
    TilePictureCache();
    void insert(const QString &productId, const QImage &image);
    void trimLocked();
    // A decoder's loop: takes the queued requests one by one until none is left.
    void drainQueue();
    void decode(const QString &productId, const QString &path, const QSize &cover, const QPointer<QObject> &context,
                const std::function<void(const QString &)> &ready);

    mutable QMutex m_mutex;
    std::list<QString> m_order; // most recent first
    struct Entry
    {
        QImage image;
        std::list<QString>::iterator position;
    };
    QHash<QString, Entry> m_entries;
    QSet<QString> m_pending;
    QSet<QString> m_failed;
    // Requests waiting for a decoder, oldest first. A paint asks for a page of
    // covers at once: a running decoder takes them in turn, so the GUI thread
    // wakes a decoder thread only when fewer than the pool's run.
    struct DecodeRequest
    {
        QString productId;
        QString path;
        QSize cover;
        QPointer<QObject> context;
        std::function<void(const QString &)> ready;
    };
    std::list<DecodeRequest> m_queue;
    int m_decoders = 0;
    qint64 m_bytes = 0;
    qint64 m_byteLimit = kDefaultByteLimit;
    QThreadPool m_pool;
};
