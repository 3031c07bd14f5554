#pragma once

#include "core/launch/LibraryAccess.h"

#include <QList>
#include <QMap>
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
// the main queue (the folder ids, the pictures already shown), so no live map
// is read off it; the new picture entries are stored by the bookshelf's
// ShelfPictures on the main queue.
namespace ShelfPopulation {

struct Snapshot
{
    QStringList productIds;
    QSet<QString> folderIds; // of the ids, those whose record is a folder
    bool myResourcesVisible = false;
    QString dataFolder;
    QMap<QString, QVariantMap> shownPictures; // the shelf's dicDataOnDisplay
};

struct Resolution
{
    QList<PictureSource> sources;           // one per id
    QMap<QString, QVariantMap> newPictures; // id → {"gridImage": ...} to store
};

// Main queue: the snapshot of the ids' records and the switch as they stand.
Snapshot takeSnapshot(const ShelfView &shelf, const QStringList &productIds);
// Any thread, writing no shared state but the picture cache: the sources, one
// per id, and the picture entries new to the snapshot; drops decoded pictures
// a new entry makes stale.
Resolution resolve(const Snapshot &snapshot);
// Runs resolve on the population worker (one thread, so populations keep
// their order), then on the main queue, unless context is gone, has the
// bookshelf store the new entries (ShelfPictures::storeShown), then done(sources).
void start(Snapshot snapshot, LibraryAccess library, QObject *context, std::function<void(QList<PictureSource>)> done);
// Waits for the populations under way (tests, benchmarks).
void waitForWorker();

// "<id>_GRID_THUMBNAIL.png" in the data folder; empty for an id that is not a
// product id (never a path outside the folder).
QString thumbnailPath(const QString &dataFolder, const QString &productId);

} // namespace ShelfPopulation
