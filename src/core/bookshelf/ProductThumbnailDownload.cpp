#include "core/bookshelf/ProductThumbnailDownload.h"

#include "core/bookshelf/BookshelfManager.h"
#include "core/bookshelf/ProductRecord.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/services/TenantSettingsManager.h"
#include "core/services/UtilityNetwork.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/util/ValueText.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <QFile>
#include <QFileInfo>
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

bool sameVersion(const QVariant &entryVersion, const QString &storedVersion)
{
    bool entryOk = false;
    bool storedOk = false;
    const double entry = ValueText::textForm(entryVersion).trimmed().toDouble(&entryOk);
    const double stored = storedVersion.trimmed().toDouble(&storedOk);
    return entryOk && storedOk && entry == stored;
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

std::shared_ptr<ProductThumbnailDownload> ProductThumbnailDownload::create()
{
    return std::shared_ptr<ProductThumbnailDownload>(new ProductThumbnailDownload);
}

void ProductThumbnailDownload::callForProductIconsDownload(const QVariantMap &productDetailReply,
                                                           std::function<void(bool)> completion)
{
    m_completion = std::move(completion);
    const auto web = WebServices::singletonInstance();
    web->setEBookData(productDetailReply);
    const QVariantList entries = productDetailReply.value(QStringLiteral("productdetail")).toList();
    if (entries.isEmpty()) {
        complete(false, false);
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
    const auto bookshelf = BookshelfManager::singletonInstance();
    const QString folder = DataFolders::shared().dataDownloadPath();
    const auto self = shared_from_this();
    int queued = 0;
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
        const QString gridPath = ProductRecords::thumbnailPath(folder, productId, kGrid);
        const QString listPath = ProductRecords::thumbnailPath(folder, productId, kList);
        // Pictures are written without waiting for the disk: one left empty by
        // a power cut counts as missing and is fetched again.
        auto present = [](const QString &path) { return QFileInfo(path).size() > 0; };
        const bool bothPresent = present(gridPath) && present(listPath);
        bool updateRequired = false;
        if (bothPresent) {
            if (sameVersion(entry.value(key(kThumbnailVersion)),
                            DatabaseConnect::getthubmailVersionForProductWithId(productId))) {
                bookshelf->updateProductsData(QVariantList{m_entryById.value(productId)}, productId);
                continue;
            }
            updateRequired = true;
        }
        auto product = std::make_shared<Products>();
        product->setProductID(productId);
        product->setGridThumbnailPath(ValueText::textForm(entry.value(key(kEntryGridImage))));
        product->setListThumbnailPath(ValueText::textForm(entry.value(key(kEntryListImage))));
        product->setIsThumbnailUpdateRequired(updateRequired);
        auto download = std::make_shared<ImageDownloader>(product, productId, self);
        m_pendingOperations.addDownloadInProgress(productId, download);
        m_pendingOperations.downloadQueue().addOperation(download);
        ++queued;
    }
    if (TenantSettingsManager::isFeatureAvailable(FeatureIds::kMyResourcesVisibility)) {
        SettingsStore &settings = SettingsStore::shared();
        settings.dicAppSettings().setValue(key(SettingsKeys::kAssignedProducts), web->arrUserProductIDs().get());
        settings.saveAppSettings();
    }
    bool done = false;
    bool failed = false;
    {
        std::lock_guard lock(m_stepMutex);
        m_walkFinished = true;
        done = m_pendingOperations.downloadsInProgressCount() == 0;
        failed = m_lastReportFailed;
    }
    // Every fetch may have reported during the walk already.
    if (queued == 0)
        complete(true, false);
    else if (done)
        complete(!failed, true);
}

void ProductThumbnailDownload::mergeProduct(const ImageDownloader &downloader)
{
    const QString productId = downloader.indexPath();
    const auto bookshelf = BookshelfManager::singletonInstance();
    const auto product = downloader.productRecord();
    if (product && product->isThumbnailUpdateRequired()) {
        MainQueue::async([bookshelf, productId] {
            bookshelf->dicDataOnDisplay().modify([&](auto &shown) { shown.remove(productId); });
        });
        bookshelf->updateProductsData(QVariantList{m_entryById.value(productId)}, productId);
    } else {
        bookshelf->setProductsData(QVariantList{m_entryById.value(productId)}, productId);
    }
}

void ProductThumbnailDownload::imageDownloaderDidFinish(ImageDownloader &downloader)
{
    mergeProduct(downloader);
    bool done = false;
    {
        std::lock_guard lock(m_stepMutex);
        m_lastReportFailed = false;
        done = m_pendingOperations.removeDownloadInProgress(downloader.indexPath()) == 0 && m_walkFinished;
    }
    if (done)
        complete(true, true);
}

void ProductThumbnailDownload::imageDownloaderDidFail(ImageDownloader &downloader)
{
    const QString productId = downloader.indexPath();
    // Still on the shelf, without a picture; the pictures are fetched again
    // next time because their files are gone.
    removePictures(productId);
    mergeProduct(downloader);
    if (Utility::checkInternetConnectivity()) {
        bool done = false;
        int remaining = 0;
        {
            std::lock_guard lock(m_stepMutex);
            m_lastReportFailed = true;
            remaining = m_pendingOperations.removeDownloadInProgress(productId);
            done = remaining == 0 && m_walkFinished;
        }
        if (remaining > 0)
            qCInfo(lcBookshelf).noquote() << QStringLiteral("Image download failed for product : %1\nError code : %2")
                                                 .arg(productId)
                                                 .arg(downloader.responseCode());
        else if (done)
            complete(false, true);
        return;
    }
    // Offline: the downloads not started are dropped; their products are
    // merged without pictures all the same. Running ones still report.
    const auto cancelled = m_pendingOperations.downloadQueue().cancelAllOperations();
    QMap<QString, std::shared_ptr<ImageDownloader>> dropped;
    {
        std::lock_guard lock(m_stepMutex);
        dropped = m_pendingOperations.takeDownloadsInProgress();
    }
    for (const auto &download : cancelled) {
        removePictures(download->indexPath());
        mergeProduct(*download);
    }
    if (!dropped.isEmpty())
        complete(false, true);
}

void ProductThumbnailDownload::complete(bool success, bool onMainQueue)
{
    if (m_completed.exchange(true) || !m_completion)
        return;
    std::function<void(bool)> completion = std::exchange(m_completion, nullptr);
    if (onMainQueue)
        MainQueue::async([completion = std::move(completion), success] { completion(success); });
    else
        completion(success);
}
