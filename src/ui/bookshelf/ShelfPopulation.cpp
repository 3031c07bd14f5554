/*
 * Works out where each tile's picture comes from without decoding an image. A snapshot of the
 * shelf goes by value to a single worker thread, which matches the ids against one listing of the
 * data folder and returns a source per id, plus the picture entries the snapshot lacked. Back on
 * the main queue those entries are stored in the bookshelf before the caller receives the sources.
 * An id that already has an entry in a later snapshot skips the file lookup.
 */
#include "ui/bookshelf/ShelfPopulation.h"

#include "core/bookshelf/ProductRecord.h"
#include "core/bookshelf/ShelfPictures.h"
#include "core/services/TenantSettingsManager.h"
#include "core/state/DataFolders.h"
#include "core/util/SafePath.h"
#include "platform/RunThenOnMain.h"
#include "ui/bookshelf/TilePictureCache.h"

#include <QDir>
#include <QDirIterator>
#include <QPointer>
#include <QThreadPool>

namespace ShelfPopulation {

namespace {

const QString kGridImage = QStringLiteral("gridImage");
// The picture entry of a folder shown as a folder.
const QString kFolderPicture = QStringLiteral(":folder");
const QString kThumbnailSuffix = QStringLiteral("_GRID_THUMBNAIL.png");

QThreadPool &worker()
{
    static QThreadPool pool;
    pool.setMaxThreadCount(1);
    return pool;
}

} // namespace

QString thumbnailPath(const QString &dataFolder, const QString &productId)
{
    // The suffix is glued onto the checked path, so a refused id has to return early: an empty
    // base would otherwise yield the bare name "_GRID_THUMBNAIL.png".
    const QString base = SafePath::safePathComponent(dataFolder, productId);
    return base.isEmpty() ? QString() : base + kThumbnailSuffix;
}

Snapshot takeSnapshot(const ShelfView &shelf, const QStringList &productIds)
{
    Snapshot snapshot;
    snapshot.productIds = productIds;
    const auto records = shelf.productRecords();
    const QString folderKey = QString::fromLatin1(ProductRecordKeys::kFolder);
    for (const QString &id : productIds) {
        // An id without a record simply counts as no folder. Comparing text also accepts a boolean
        // value, since QVariant turns true into "true".
        const auto it = records.constFind(id);
        if (it != records.cend() && it->value(folderKey).toString() == QLatin1String("true"))
            snapshot.folderIds.insert(id);
    }
    // The switch is looked up only when the ids include a folder; resolve reads it only together
    // with folderIds.
    snapshot.myResourcesVisible =
        !snapshot.folderIds.isEmpty() && TenantSettingsManager::isFeatureAvailable(FeatureIds::kMyResourcesVisibility);
    snapshot.dataFolder = DataFolders::shared().dataDownloadPath();
    snapshot.shownPictures = shelf.shownPictures();
    return snapshot;
}

Resolution resolve(const Snapshot &snapshot)
{
    const auto &shown = snapshot.shownPictures;
    // One unsorted directory listing instead of a file test per product; no
    // name pattern or readability test per file (both cost more than the
    // listing), as a picture that can't be read shows the placeholder anyway.
    QSet<QString> present;
    if (!snapshot.dataFolder.isEmpty()) {
        QDirIterator files(snapshot.dataFolder, QDir::Files);
        while (files.hasNext()) {
            files.next();
            const QString name = files.fileName();
            if (name.endsWith(kThumbnailSuffix))
                present.insert(name);
        }
    }

    QList<PictureSource> sources;
    sources.reserve(snapshot.productIds.size());
    QMap<QString, QVariantMap> added;
    // Each pass appends exactly one source, so sources[i] belongs to productIds[i], even when an
    // id occurs twice.
    for (const QString &id : snapshot.productIds) {
        if (snapshot.myResourcesVisible && snapshot.folderIds.contains(id)) {
            sources.append({PictureSource::Kind::Folder, {}});
            added.insert(id, QVariantMap{{kGridImage, kFolderPicture}});
            continue;
        }
        const QString cached = shown.value(id).value(kGridImage).toString();
        // Must come before the test for a non-empty entry, or the ":folder" marker would be handed
        // on as a file path.
        if (cached == kFolderPicture) {
            sources.append({PictureSource::Kind::Folder, {}});
            continue;
        }
        // A known path is taken without consulting the listing; if its file is gone, that shows
        // only when it is decoded.
        if (!cached.isEmpty()) {
            sources.append({PictureSource::Kind::File, cached});
            continue;
        }
        const QString path = thumbnailPath(snapshot.dataFolder, id);
        if (!path.isEmpty() && present.contains(id + kThumbnailSuffix)) {
            sources.append({PictureSource::Kind::File, path});
            added.insert(id, QVariantMap{{kGridImage, path}});
            // A new entry: whatever was decoded before is stale.
            TilePictureCache::shared().remove(id);
        } else {
            sources.append({PictureSource::Kind::Placeholder, {}});
        }
    }
    return {sources, added};
}

void start(Snapshot snapshot, LibraryAccess library, QObject *context, std::function<void(QList<PictureSource>)> done)
{
    runThenOnMain(
        QPointer<QObject>(context), [snapshot = std::move(snapshot)] { return resolve(snapshot); },
        [library = std::move(library), done = std::move(done)](Resolution resolution) {
            ShelfPictures::storeShown(*library.bookshelf(), resolution.newPictures);
            done(std::move(resolution.sources));
        },
        &worker());
}

// Covers only the resolving on the pool; storing the entries and calling done happen on the main
// queue and may still be outstanding on return.
void waitForWorker()
{
    worker().waitForDone();
}

} // namespace ShelfPopulation
