#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// Where a tile's picture comes from, decided by a population without
// decoding anything: the folder picture, the product's picture file, or the
// placeholder (no usable file; the tile stays reachable).
struct PictureSource
{
    enum class Kind { Placeholder, Folder, File };
    Kind kind = Kind::Placeholder;
    QString path;
    bool operator==(const PictureSource &) const = default;
};

// The first half of a grid population: on a worker thread, each id resolved
// to its picture source. What it reads of the records is a snapshot taken on
// the main queue (the folder ids), so no live map is read off it.
namespace ShelfPopulation {

struct Snapshot
{
    QStringList productIds;
    QSet<QString> folderIds; // of the ids, those whose record is a folder
    bool myResourcesVisible = false;
    QString dataFolder;
};

// Main queue: the snapshot of the ids' records and the switch as they stand.
Snapshot takeSnapshot(const QStringList &productIds);
// Any thread: the sources, one per id. Records new picture entries in the
// bookshelf's dicDataOnDisplay and drops decoded pictures it no longer lists.
QList<PictureSource> resolve(const Snapshot &snapshot);
// Runs resolve on the population worker (one thread, so populations keep
// their order), then done(sources) on the main queue unless context is gone.
void start(Snapshot snapshot, QObject *context, std::function<void(QList<PictureSource>)> done);
// Waits for the populations under way (tests, benchmarks).
void waitForWorker();

// "<id>_GRID_THUMBNAIL.png" in the data folder; empty for an id that is not a
// product id (never a path outside the folder).
QString thumbnailPath(const QString &dataFolder, const QString &productId);

} // namespace ShelfPopulation
