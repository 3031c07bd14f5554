#pragma once

#include <QMap>
#include <QString>

#include <deque>
#include <memory>
#include <mutex>

class ImageDownloader;

// A queue of picture downloads run by worker threads of its own, at most
// maxConcurrent at once, in the order they were added. Each worker ends when
// nothing is left to run; the queue's work outlives the queue object, so the
// last holder of a download may drop the queue from inside a worker.
class ImageDownloadQueue
{
public:
    explicit ImageDownloadQueue(QString name, int maxConcurrent = 4);
    ~ImageDownloadQueue();
    ImageDownloadQueue(const ImageDownloadQueue &) = delete;
    ImageDownloadQueue &operator=(const ImageDownloadQueue &) = delete;

    const QString &name() const;
    int maxConcurrentOperationCount() const;
    void addOperation(std::shared_ptr<ImageDownloader> operation);
    // Drops the operations not yet started: they never run and send no
    // report. Running ones finish and report. Answers the dropped ones.
    std::deque<std::shared_ptr<ImageDownloader>> cancelAllOperations();
    // Operations waiting or running.
    int operationCount() const;

    // Waits until the workers of every picture queue of the process have
    // ended (quit, tests); false when some still run after the time.
    static bool waitForAllWorkers(int timeoutMs);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// The queue of a thumbnail step and its downloads in progress: product id →
// the download queued and not yet reported. The map is reached from the
// step's caller and from the workers' reports, so it is under a lock.
class PendingTasks
{
public:
    PendingTasks() = default;
    PendingTasks(const PendingTasks &) = delete;
    PendingTasks &operator=(const PendingTasks &) = delete;

    // "com.Rivette.ImageDownloadQueue", at most 4 at once; made on first use.
    ImageDownloadQueue &downloadQueue();

    void addDownloadInProgress(const QString &productId, std::shared_ptr<ImageDownloader> download);
    // Removes the product's entry; answers how many remain.
    int removeDownloadInProgress(const QString &productId);
    int downloadsInProgressCount() const;
    // Empties the map and hands over what it held.
    QMap<QString, std::shared_ptr<ImageDownloader>> takeDownloadsInProgress();

private:
    mutable std::mutex m_mutex;
    std::unique_ptr<ImageDownloadQueue> m_downloadQueue;
    QMap<QString, std::shared_ptr<ImageDownloader>> m_downloadsInProgress;
};
