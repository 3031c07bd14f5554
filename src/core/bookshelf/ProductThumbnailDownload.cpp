#include "core/bookshelf/ProductThumbnailDownload.h"

#include "core/bookshelf/BookshelfLog.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/bookshelf/ProductRecord.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/services/TenantSettingsManager.h"
#include "core/services/UtilityNetwork.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"
#include "core/state/Queues.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/util/ValueText.h"
#include "platform/MainQueue.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace {

using namespace ProductRecordKeys;

constexpr char kGrid[] = "_GRID_THUMBNAIL";
constexpr char kList[] = "_LIST_THUMBNAIL";

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// The id as the integer reading of "productId" gives it, in decimal.
QString productIdOf(const QVariantMap &entry)
{
    const QString text = ValueText::textForm(entry.value(key(kProductId))).trimmed();
    bool ok = false;
    const qlonglong id = text.toLongLong(&ok);
    if (ok)
        return QString::number(id);
    const double number = text.toDouble(&ok);
    return ok ? QString::number(qlonglong(number)) : text;
}

// The leading number of a text, 0 when it starts with none ("1.5x" is 1.5);
// read in the C locale whatever the user's.
double leadingNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
    const QRegularExpressionMatch match = number.match(text.trimmed());
    return match.hasMatch() ? match.captured(0).toDouble() : 0.0;
}

// Both picture files of a product gone, so the next run fetches them again.
void removePictures(const QString &productId)
{
    const QString folder = DataFolders::shared().dataDownloadPath();
    for (const char *kind : {kGrid, kList}) {
        const QString path = ProductRecords::thumbnailPath(folder, productId, kind);
        if (!path.isEmpty() && QFile::exists(path) && !QFile::remove(path))
            qCWarning(lcBookshelf) << "Could not remove a thumbnail of product" << productId;
    }
}

} // namespace

ProductThumbnailDownload::ThumbnailGroup ProductThumbnailDownload::thumbnailGroup(bool gridPresent, bool listPresent,
                                                                                  const QVariant &entryVersion,
                                                                                  const QString &storedVersion)
{
    if (!gridPresent || !listPresent)
        return ThumbnailGroup::Download;
    const QString entryText = QString::asprintf("%.2f", leadingNumber(ValueText::textForm(entryVersion)));
    return leadingNumber(entryText) == leadingNumber(storedVersion) ? ThumbnailGroup::Update
                                                                    : ThumbnailGroup::UpdateThumbnails;
}

std::shared_ptr<ProductThumbnailDownload> ProductThumbnailDownload::create(ShelfRecords &records,
                                                                           std::shared_ptr<BookshelfManager> bookshelf)
{
    return std::shared_ptr<ProductThumbnailDownload>(new ProductThumbnailDownload(records, std::move(bookshelf)));
}

void ProductThumbnailDownload::callForProductIconsDownload(const QVariantMap &productDetailReply,
                                                           std::function<void(bool)> completion)
{
    Q_ASSERT(MainQueue::isMainThread());
    m_completion = std::move(completion);
    const auto web = WebServices::singletonInstance();
    web->setEBookData(productDetailReply);
    const QVariantList entries = productDetailReply.value(QStringLiteral("productdetail")).toList();
    if (entries.isEmpty()) {
        complete(false);
        return;
    }
    // The merges take the first entry of a product, as a search of the whole
    // list would, without searching it once per product.
    for (const QVariant &element : entries) {
        const QVariantMap entry = element.toMap();
        const QString productId = productIdOf(entry);
        if (!m_entryById.contains(productId))
            m_entryById.insert(productId, entry);
    }
    const auto &bookshelf = m_bookshelf;
    QStringList candidates;
    QSet<QString> walked;
    for (const QVariant &element : entries) {
        const QVariantMap entry = element.toMap();
        const QString productId = productIdOf(entry);
        // The id becomes file names and a database key.
        if (!ProductRecords::isAcceptableProductId(productId)) {
            qCWarning(lcBookshelf) << "Catalogue entry skipped: its product id is not a decimal number";
            continue;
        }
        // A product listed twice is handled once, from its first entry.
        if (walked.contains(productId))
            continue;
        walked.insert(productId);
        if (entry.contains(key(kFolder))) {
            web->arrUserProductIDs().modify([&](QStringList &ids) {
                if (!ids.contains(productId))
                    ids.append(productId);
            });
            if (ValueText::truth(entry.value(key(kFolder)))) {
                bookshelf->setProductsData(QVariantList{m_entryById.value(productId)}, productId);
                continue;
            }
        }
        candidates.append(productId);
    }
    if (TenantSettingsManager::isFeatureAvailable(FeatureIds::kMyResourcesVisibility)) {
        SettingsStore &settings = SettingsStore::shared();
        settings.dicAppSettings().setValue(key(SettingsKeys::kAssignedProducts), web->arrUserProductIDs().get());
        settings.saveAppSettings();
    }
    if (candidates.isEmpty()) {
        complete(true);
        return;
    }
    // Which pictures are on disk and the versions stored with them: thousands
    // of files and a database read, so on the database queue, in one query;
    // the products are then sorted on the main queue.
    const QString folder = DataFolders::shared().dataDownloadPath();
    Queues::shared().databaseQueue().async([self = shared_from_this(), candidates, folder] {
        // Pictures are written without waiting for the disk: one left empty by
        // a power cut counts as missing and is fetched again.
        auto present = [](const QString &path) { return QFileInfo(path).size() > 0; };
        QList<StoredPictures> stored;
        stored.reserve(candidates.size());
        QStringList withBoth;
        for (const QString &productId : candidates) {
            StoredPictures pictures;
            pictures.productId = productId;
            pictures.gridPresent = present(ProductRecords::thumbnailPath(folder, productId, kGrid));
            pictures.listPresent =
                pictures.gridPresent && present(ProductRecords::thumbnailPath(folder, productId, kList));
            if (pictures.listPresent)
                withBoth.append(productId);
            stored.append(std::move(pictures));
        }
        const QHash<QString, QString> versions = DatabaseConnect::getThumbnailVersionsForProductIds(withBoth);
        for (StoredPictures &pictures : stored)
            if (pictures.listPresent)
                pictures.version = versions.value(pictures.productId);
        MainQueue::async([self, stored = std::move(stored)] { self->sortProducts(stored); });
    });
}

void ProductThumbnailDownload::sortProducts(const QList<StoredPictures> &stored)
{
    const auto &bookshelf = m_bookshelf;
    const auto self = shared_from_this();
    QList<std::shared_ptr<ImageDownloader>> downloads;
    for (const StoredPictures &pictures : stored) {
        const QString &productId = pictures.productId;
        const QVariantMap entry = m_entryById.value(productId);
        const ThumbnailGroup group = thumbnailGroup(pictures.gridPresent, pictures.listPresent,
                                                    entry.value(key(kThumbnailVersion)), pictures.version);
        if (group == ThumbnailGroup::Update) {
            bookshelf->updateProductsData(QVariantList{entry}, productId);
            continue;
        }
        auto product = std::make_shared<Products>();
        product->setProductID(productId);
        product->setGridThumbnailPath(ValueText::textForm(entry.value(key(kEntryGridImage))));
        product->setListThumbnailPath(ValueText::textForm(entry.value(key(kEntryListImage))));
        product->setIsThumbnailUpdateRequired(group == ThumbnailGroup::UpdateThumbnails);
        downloads.append(std::make_shared<ImageDownloader>(product, productId, self));
    }
    if (downloads.isEmpty()) {
        complete(true);
        return;
    }
    // Every report comes back through the main queue, so none is handled
    // before the count is whole.
    m_outstanding = int(downloads.size());
    for (const auto &download : downloads) {
        m_pendingOperations.addDownloadInProgress(download->indexPath(), download);
        m_pendingOperations.downloadQueue().addOperation(download);
    }
}

ProductThumbnailDownload::Report ProductThumbnailDownload::reportOf(const ImageDownloader &downloader)
{
    const auto product = downloader.productRecord();
    return {downloader.indexPath(), product && product->isThumbnailUpdateRequired(), downloader.responseCode()};
}

void ProductThumbnailDownload::imageDownloaderDidFinish(ImageDownloader &downloader)
{
    queueReport(true, reportOf(downloader));
}

void ProductThumbnailDownload::imageDownloaderDidFail(ImageDownloader &downloader)
{
    queueReport(false, reportOf(downloader));
}

void ProductThumbnailDownload::queueReport(bool finished, Report report)
{
    // Thousands of pictures come back within a second or two: a turn of the
    // main loop per report would cost more than handling it.
    if (m_reports.add({finished, std::move(report)}))
        MainQueue::async([self = shared_from_this()] { self->handleReports(); });
}

void ProductThumbnailDownload::handleReports()
{
    for (const auto &[finished, report] : m_reports.take()) {
        if (finished)
            handleFinish(report);
        else
            handleFail(report);
    }
}

void ProductThumbnailDownload::mergeProduct(const Report &report)
{
    const auto &bookshelf = m_bookshelf;
    if (report.thumbnailUpdateRequired) {
        m_records.dicDataOnDisplay().modify([&](auto &shown) { shown.remove(report.productId); });
        bookshelf->updateProductsData(QVariantList{m_entryById.value(report.productId)}, report.productId);
    } else {
        bookshelf->setProductsData(QVariantList{m_entryById.value(report.productId)}, report.productId);
    }
}

void ProductThumbnailDownload::handleFinish(const Report &report)
{
    m_pendingOperations.removeDownloadInProgress(report.productId);
    mergeProduct(report);
    downloadEnded(true);
}

void ProductThumbnailDownload::handleFail(const Report &report)
{
    // Still on the shelf, without a picture; the pictures are fetched again
    // next time because their files are gone.
    removePictures(report.productId);
    mergeProduct(report);
    if (Utility::checkInternetConnectivity()) {
        if (m_pendingOperations.removeDownloadInProgress(report.productId) > 0)
            qCInfo(lcBookshelf).noquote() << QStringLiteral("Image download failed for product : %1\nError code : %2")
                                                 .arg(report.productId)
                                                 .arg(report.responseCode);
        downloadEnded(false);
        return;
    }
    // Offline: the downloads not started are dropped and end here, merged
    // without pictures all the same. Running ones still report and end then.
    const auto cancelled = m_pendingOperations.downloadQueue().cancelAllOperations();
    const bool wasInProgress = !m_pendingOperations.takeDownloadsInProgress().isEmpty();
    for (const auto &download : cancelled) {
        const Report dropped = reportOf(*download);
        removePictures(dropped.productId);
        mergeProduct(dropped);
        --m_outstanding;
    }
    if (wasInProgress)
        complete(false);
    downloadEnded(false);
}

void ProductThumbnailDownload::downloadEnded(bool success)
{
    if (--m_outstanding <= 0) {
        m_outstanding = 0;
        complete(success);
    }
}

void ProductThumbnailDownload::complete(bool success)
{
    if (std::exchange(m_completed, true) || !m_completion)
        return;
    std::function<void(bool)> completion = std::exchange(m_completion, nullptr);
    completion(success);
}
