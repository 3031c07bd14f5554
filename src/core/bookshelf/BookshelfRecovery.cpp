// Start-up unpacking recovery: products left downloaded but never unpacked
// (the application stopped while a package was being unpacked) are finished
// or put back to not downloaded.
#include "core/bookshelf/BookshelfUnpacking.h"

#include "core/bookshelf/BookshelfManager.h"

#include "core/bookshelf/BookshelfLog.h"
#include "core/state/DataFolders.h"
#include "core/state/Queues.h"
#include "core/util/SafePath.h"
#include "platform/MainQueue.h"
#include "platform/ZipExtractor.h"

#include <QFileInfo>

using namespace ProductRecordKeys;

void BookshelfUnpacking::startUnzippingProcess(const QStringList &productIds)
{
    // What unpackings stopped by a crash or a kill left goes first, on the
    // queue every product unpacking runs on, so none is under way meanwhile.
    Queues::shared().autoUnzipQueue().async([folder = DataFolders::shared().productDownloadPath()] {
        if (folder.isEmpty())
            return;
        if (const Status swept = ZipExtractor::removeStaleStaging(folder); !swept)
            qCWarning(lcBookshelf).noquote() << "Staging left by an earlier unpacking not removed:" << swept.message();
    });
    // One step per product, each its own main-queue task, in list order; a
    // theme synchronisation asked for after this call runs after them all.
    for (const QString &productId : productIds)
        MainQueue::async(
            [self = m_owner.shared_from_this(), productId] { self->unpacking().recoverUnpacking(productId); });
}

void BookshelfUnpacking::recoverUnpacking(const QString &productId)
{
    const std::optional<ProductRecord> found = m_owner.record(productId);
    if (!found || ProductRecords::text(*found, kIsProductDownloaded) != QLatin1String(ProductRecordValues::kTrue))
        return;
    const QVariant extracted = found->value(QString::fromLatin1(kIsProductExtracted));
    if (!extracted.isValid() || ProductRecords::text(*found, kIsProductExtracted)
                                        .compare(QLatin1String(ProductRecordValues::kTrue), Qt::CaseInsensitive) == 0) {
        qCDebug(lcBookshelf).noquote() << "Product already unzipped. :: ProductID ::" << productId;
        return;
    }
    // The id names the folder and the package: anything else touches nothing.
    const QString productFolder = SafePath::safePathComponent(DataFolders::shared().productDownloadPath(), productId);
    if (productFolder.isEmpty()) {
        qCWarning(lcBookshelf) << "Unpacking recovery skipped: not a product id:" << productId;
        return;
    }
    const QFileInfo package(productFolder + QStringLiteral(".zip"));
    const QFileInfo folder(productFolder);
    if (package.exists() || package.isSymLink()) {
        // The unpacking judges (and refuses) what lies there.
        unZipEBook(productId);
    } else if (folder.isDir() && !folder.isSymLink()) {
        setProductsDataAfterUnzipped(productId);
    } else {
        qCInfo(lcBookshelf).noquote() << "Product" << productId << "has neither package nor folder: not downloaded";
        m_owner.resetProductsData({productId});
    }
}
