/*
 * Runs the downloads of product packages and, apart from them, of single videos. A product request
 * is checked, turned into a transfer with a partial and a target path, queued and started; its
 * progress and its end come back through handlers to onProgress and onEnded. The end leaves the
 * queue first and is then judged by ProductDownloadCompletion, which may call back for a retry.
 * The queue is the shared state behind the duplicate check, the cancel and the limit. Videos live
 * in a list of their own and do not count towards that limit.
 */
#include "core/bookshelf/ProductDownloadServices.h"

#include "core/bookshelf/BookshelfLog.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/bookshelf/DeviceFreeSpace.h"
#include "core/bookshelf/ProductDownloadCompletion.h"
#include "core/bookshelf/ProductRecord.h"
#include "core/services/TenantHosts.h"
#include "core/services/TokenServices.h"
#include "core/state/DataFolders.h"
#include "core/state/SessionState.h"
#include "core/ui/KLAlert.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/SafePath.h"
#include "core/util/ValueText.h"
#include "platform/MainQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace {

using namespace ProductRecordKeys;

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// Each query value percent-encoded once ("+" included), whatever the address held: a value is decoded first,
// so an address that arrives encoded is never encoded twice.
QString encodedQuery(const QString &query)
{
    QStringList pairs;
    for (const QString &pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        // Only the first "=" separates name and value; a later one belongs to the value and is
        // encoded, so "a=b=c" becomes "a=b%3Dc". A pair without "=" stays a bare name.
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? pair : pair.left(equals);
        auto encode = [](const QString &text) {
            // "a b" and "a%20b" both end as "a%20b". A "+" is not read as a blank: "a+b" becomes
            // "a%2Bb".
            return QString::fromLatin1(QUrl::toPercentEncoding(QUrl::fromPercentEncoding(text.toUtf8())));
        };
        pairs.append(equals < 0 ? encode(name) : encode(name) + QLatin1Char('=') + encode(pair.mid(equals + 1)));
    }
    return pairs.join(QLatin1Char('&'));
}

// The package address with its query values encoded one by one.
QUrl packageUrl(const QString &address)
{
    // The query is cut off by hand before QUrl sees it, so that a "#" inside a value is encoded as
    // "%23" instead of starting a fragment and cutting the query short.
    const qsizetype mark = address.indexOf(QLatin1Char('?'));
    const QUrl base(mark < 0 ? address : address.left(mark), QUrl::TolerantMode);
    if (!base.isValid())
        return {};
    QByteArray text = base.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toEncoded();
    if (mark >= 0)
        text += '?' + encodedQuery(address.mid(mark + 1)).toLatin1();
    // Everything is encoded by now, so strict parsing takes the text as it is, where tolerant
    // parsing could correct it again.
    return QUrl::fromEncoded(text, QUrl::StrictMode);
}

// The extension of the address: the text after the last "." of the last path component, before the query.
QString extensionOf(const QString &address)
{
    const QString beforeQuery =
        address.left(address.indexOf(QLatin1Char('?')) < 0 ? address.size() : address.indexOf(QLatin1Char('?')));
    const QString last = beforeQuery.mid(beforeQuery.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    // A name without a dot gives an empty extension, which the caller's extension check then
    // judges.
    return dot < 0 ? QString() : last.mid(dot + 1);
}

std::unique_ptr<ProductDownloadServices> &instanceSlot()
{
    // The slot, not the service itself, is static, so resetForTesting can empty it and the next
    // sharedInstance call builds a new service.
    static std::unique_ptr<ProductDownloadServices> instance;
    return instance;
}

// Video downloads running, kept until they end.
QList<std::shared_ptr<ResumableDownload>> &videoDownloads()
{
    static QList<std::shared_ptr<ResumableDownload>> downloads;
    return downloads;
}

std::shared_ptr<ResumableDownload> takeVideoDownload(const ResumableDownload *download)
{
    // The list is the owner, so the returned pointer keeps the download alive while its handler is
    // still running. Null means that the list had already let it go.
    auto &list = videoDownloads();
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).get() == download)
            return list.takeAt(i);
    }
    return nullptr;
}

ProductDownloadCompletion::EndedDownload endedOf(const ProductDownloadOperation &operation, int httpStatus)
{
    return {operation.info().productID, operation.info().retryCount, httpStatus, operation.targetPath(),
            operation.host(),           operation.partialPath()};
}

} // namespace

ProductDownloadOperation::ProductDownloadOperation(ResumableDownload::Request request, ProductDownloadInfo info)
    : m_info(std::move(info)), m_download(std::make_unique<ResumableDownload>(std::move(request)))
{
}

ProductDownloadServices &ProductDownloadServices::sharedInstance()
{
    auto &slot = instanceSlot();
    if (!slot)
        slot.reset(new ProductDownloadServices(BookshelfManager::stores()));
    return *slot;
}

void ProductDownloadServices::resetForTesting()
{
    instanceSlot().reset();
    // Video downloads do not belong to the service object, so dropping the instance does not end
    // them.
    for (const auto &download : videoDownloads())
        download->cancel();
    videoDownloads().clear();
}

QString ProductDownloadServices::incompleteFolder()
{
    if (m_incompleteFolder.isEmpty()) {
        // The path is remembered only once the data folder is known; until then each call asks
        // again.
        const QString data = DataFolders::shared().dataDownloadPath();
        if (data.isEmpty())
            return {};
        m_incompleteFolder = data + QStringLiteral("/Incomplete");
    }
    // Runs on each call, as mkpath also succeeds for a folder that exists; a folder deleted in the
    // meantime is made again. After a failure the path is forgotten, so the next request works it
    // out anew.
    if (!QDir().mkpath(m_incompleteFolder)) {
        qCWarning(lcDownload).noquote() << "Failed to create cache directory at" << m_incompleteFolder;
        m_incompleteFolder.clear();
        return {};
    }
    return m_incompleteFolder;
}

QVariantMap ProductDownloadServices::recordOf(const QString &productId) const
{
    return m_stores.records.bookShelfProductsData().read(
        [&](const QMap<QString, QVariantMap> &records) { return records.value(productId); });
}

// Each refusal returns before anything is queued and tells the caller nothing, so whether a
// download runs can be seen only from the queue. The limit of running products is not tested here;
// isProductDownloadAllowed has to be asked beforehand.
void ProductDownloadServices::requestForProductDownloading(const QString &downloadPath, const QString &productId)
{
    const QString productsFolder = DataFolders::shared().productDownloadPath();
    // Must come before the paths are built, because the same id becomes part of the partial file's
    // name and of the target path.
    const QString productFolder = SafePath::safePathComponent(productsFolder, productId);
    if (productFolder.isEmpty()) {
        qCWarning(lcDownload) << "Download refused: the product id is not a decimal number";
        return;
    }
    // Two transfers of one product would write to the same partial file and the same target.
    if (operationForProduct(productId)) {
        qCInfo(lcDownload).noquote() << "Download of" << productId << "already running";
        return;
    }
    const ProductRecord record = recordOf(productId);
    // The second test keeps a record without the key from counting as a single file, whatever text
    // a missing value turns into.
    const bool singleFile = !ValueText::textForm(record.value(key(kFolder))).isEmpty() && record.contains(key(kFolder));
    const QString extension = singleFile ? extensionOf(downloadPath) : QStringLiteral("zip");
    // For a single file the extension comes from the address and ends up in a local file name, so
    // it is checked before use.
    if (!SafePath::isSafeExtension(extension)) {
        qCWarning(lcDownload).noquote() << "Download of" << productId << "refused: the file extension is not plain";
        return;
    }
    const QUrl base = packageUrl(downloadPath);
    if (!base.isValid() ||
        (base.scheme().toLower() != QLatin1String("https") && base.scheme().toLower() != QLatin1String("http"))) {
        qCWarning(lcDownload).noquote() << "Download of" << productId << "refused: not an http(s) address";
        return;
    }
    // Asked for after the checks because it creates the folder: a refused request leaves nothing
    // on the disk.
    const QString folder = incompleteFolder();
    if (folder.isEmpty())
        return;

    QString address = downloadPath;
    // The token goes only to the tenant's own server and to the listed storage hosts.
    if (TenantHosts::isTenantOrStorageAddress(base))
        address += QStringLiteral("&token=") + TokenServices::savedToken();
    // A progress of "0.35" asks for INPROGRESS; a missing value or one that is no number reads 0
    // and asks for START.
    const bool inProgress = record.value(key(kProductProgess)).toString().toDouble() > 0;
    // Built whatever the progress is, since a transfer that set out to resume may have to begin
    // again, and then the address must not say INPROGRESS.
    const QString startAddress = address + QStringLiteral("&downloadStatus=START");
    address +=
        QStringLiteral("&downloadStatus=") + (inProgress ? QStringLiteral("INPROGRESS") : QStringLiteral("START"));

    QString target;
    if (singleFile) {
        // Only a single file lies inside the product's folder, so only then is the folder made.
        // For product 12 that is "12.pdf" inside it, while a package is "12.zip" beside it.
        if (!QFileInfo::exists(productFolder))
            QDir().mkpath(productFolder);
        target = productFolder + QLatin1Char('/') + productId + QLatin1Char('.') + extension;
    } else {
        target = productFolder + QStringLiteral(".zip");
    }

    ResumableDownload::Request request;
    request.url = packageUrl(address);
    request.restartUrl = packageUrl(startAddress);
    // The name depends on the product id alone, so a later request for the same product finds the
    // bytes already saved and can resume from them.
    request.partialPath = folder + QStringLiteral("/Caches") + productId;
    request.targetPath = target;
    request.resume = true;
    request.idleTimeoutMs = m_stallTimeoutMs;
    request.allowedHosts = TenantHosts::packageHosts();
    qCInfo(lcDownload).noquote() << "Download of" << productId << "starting";
    downloadProductRequest(
        std::make_shared<ProductDownloadOperation>(std::move(request), ProductDownloadInfo{productId, 0}));
}

// First tries and retries both pass through here. The completion code judges success by the file
// at the target path, so an old file left there could pass for the new one.
void ProductDownloadServices::downloadProductRequest(std::shared_ptr<ProductDownloadOperation> operation)
{
    // A package left from an earlier download is never reused.
    if (QFileInfo::exists(operation->targetPath()))
        QFile::remove(operation->targetPath());
    // The operation owns the download and the download holds these handlers, so a shared pointer
    // in them would form a circle that is never freed. The lock keeps the operation alive while a
    // handler runs, even if the queue drops it meanwhile.
    const std::weak_ptr<ProductDownloadOperation> weak = operation;
    ResumableDownload &download = operation->download();
    download.setProgressHandler([this, weak](const ResumableDownload::Progress &progress) {
        if (const auto held = weak.lock())
            onProgress(held, progress);
    });
    download.setFinishedHandler([this, weak](int status) {
        if (const auto held = weak.lock())
            onEnded(held, status, nullptr);
    });
    download.setFailedHandler([this, weak](const ResumableDownload::Error &error) {
        if (const auto held = weak.lock())
            onEnded(held, error.httpStatus, &error);
    });
    // Queued before the start: if the transfer ended within start, onEnded would find nothing to
    // remove and the finished operation would then stay in the queue.
    m_queue.append(operation);
    qCInfo(lcDownload).noquote() << "Download of" << operation->info().productID << "from" << operation->host()
                                 << "queued, try" << operation->info().retryCount;
    download.start();
}

void ProductDownloadServices::onProgress(const std::shared_ptr<ProductDownloadOperation> &operation,
                                         const ResumableDownload::Progress &progress)
{
    if (!m_reportsToBookshelf)
        return;
    const QString productId = operation->info().productID;
    const qint64 total = progress.fileExpected; // -1 without a Content-Length: no size, no fraction
    const std::shared_ptr<BookshelfManager> bookshelf = BookshelfManager::singletonInstance();
    BookshelfDownloads &downloads = bookshelf->downloads();
    // The size is stored before the disk test, so that a first download is judged by the size of its own
    // transfer rather than by an empty record.
    if (total > 0) {
        // Only a missing size is filled in. One already stored stays until the package has arrived
        // and its real size is known.
        const QString size = ValueText::textForm(recordOf(productId).value(key(kTotalSize)));
        if (size == QLatin1String("(null)") || size == QLatin1String("null"))
            downloads.saveDownloadSize(total, productId);
    }
    // The chunk equals the transfer's total only on the first chunk: 16384 of 16384 passes, while
    // the next, 16384 of 32768, does not. Together with the size entry this runs the disk test
    // once for a transfer.
    if (progress.chunkBytes == progress.transferBytes && total > 0 &&
        !m_stores.downloads.dicTotalSizeOfDownloadingProduct().get().contains(productId)) {
        downloads.updateSizeOfDownloadingProduct(productId, total);
        if (Device::freeMemoryStatusError()) {
            qCWarning(lcDownload).noquote() << "Download of" << productId << "stopped: not enough disk space";
            // This takes the operation out of the queue and removes its size entry and counter.
            // The AUTO cancel then tells the bookshelf, and the return keeps the stopped download
            // from moving the progress bar.
            requestForCancelDownloading(productId, {});
            downloads.cancelDownloadZipFile(productId, QStringLiteral("AUTO"));
            KLAlert::displayAlert(SessionState::shared().strAppName(), CustomLocalizedString("ID_ENOUGH_MEMORY_MSG"),
                                  CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
            return;
        }
    }
    // The body of an error reply must not move the bar. 50 of 200 bytes gives 0.25, and the clamp
    // holds the bar at 1 if more bytes arrive than were announced.
    if ((progress.httpStatus == 200 || progress.httpStatus == 206) && total > 0) {
        const float fraction = std::clamp(float(progress.fileBytes) / float(total), 0.0f, 1.0f);
        downloads.updateProgressBar(fraction, productId);
    }
}

void ProductDownloadServices::onEnded(const std::shared_ptr<ProductDownloadOperation> &operation, int httpStatus,
                                      const ResumableDownload::Error *error)
{
    // The transfer is over: it leaves the queue before its end is handled, so a retry may queue it again.
    m_queue.removeAll(operation);
    const QString productId = operation->info().productID;
    // The error tells the two ends apart: null means that the transfer ended with a reply, which
    // can still carry a status the completion code does not accept.
    if (error) {
        qCInfo(lcDownload).noquote() << "Download of" << productId << "from" << operation->host() << "failed: status"
                                     << error->httpStatus << "code" << error->code;
        if (m_reportsToBookshelf)
            // The retry runs inside this call, while the operation is still held.
            ProductDownloadCompletion::failureCallback(
                endedOf(*operation, error->httpStatus), error->code,
                [this, operation] { return retryProductDownloadForFailedRequest(*operation); });
    } else {
        qCInfo(lcDownload).noquote() << "Download of" << productId << "from" << operation->host() << "ended: status"
                                     << httpStatus;
        if (m_reportsToBookshelf)
            ProductDownloadCompletion::downloadRequestOperationFinished(endedOf(*operation, httpStatus));
    }
}

void ProductDownloadServices::requestForCancelDownloading(const QString &productId, const QString &url)
{
    Q_UNUSED(url); // the product id alone decides
    // The loop removes from the queue, so it walks a copy; the copy also keeps each operation
    // alive while it is being cancelled. An id that is not queued changes nothing.
    const auto snapshot = m_queue;
    for (const auto &operation : snapshot) {
        if (operation->info().productID != productId)
            continue;
        qCInfo(lcDownload).noquote() << "Download of" << productId << "from" << operation->host() << "cancelled";
        operation->download().cancel();
        m_queue.removeAll(operation);
        if (m_reportsToBookshelf) {
            BookshelfDownloads &downloads = BookshelfManager::singletonInstance()->downloads();
            downloads.removeSizeOfDownloadingProduct(productId);
            downloads.removeProductDownloadCounter(productId);
        }
    }
}

bool ProductDownloadServices::retryProductDownloadForFailedRequest(const ProductDownloadOperation &operation)
{
    const ProductDownloadInfo info = operation.info();
    // The counts 0, 1 and 2 may go on, so a product gets its first try and at most three more. The
    // queue test works because onEnded has already removed the failed operation. False leaves the
    // caller to show the alert.
    if (info.retryCount >= 3 || operationForProduct(info.productID))
        return false;
    // The request is reused as it was, with the same partial path and the START or INPROGRESS
    // chosen for the first try.
    downloadProductRequest(std::make_shared<ProductDownloadOperation>(
        operation.request(), ProductDownloadInfo{info.productID, info.retryCount + 1}));
    return true;
}

int ProductDownloadServices::productsUnderDownloading() const
{
    QStringList ids = queuedProductIds();
    // The limit is about products, so two operations of one product would count once.
    ids.removeDuplicates();
    qCDebug(lcDownload) << "Operation count =" << m_queue.size();
    return int(ids.size());
}

bool ProductDownloadServices::isProductDownloadAllowed() const
{
    // With four products running a fifth may start; with five the answer is no.
    return productsUnderDownloading() < 5;
}

QStringList ProductDownloadServices::queuedProductIds() const
{
    QStringList ids;
    for (const auto &operation : m_queue)
        ids.append(operation->info().productID);
    return ids;
}

// The pointer is borrowed from the queue and is good only while the operation stays there.
const ProductDownloadOperation *ProductDownloadServices::operationForProduct(const QString &productId) const
{
    for (const auto &operation : m_queue) {
        if (operation->info().productID == productId)
            return operation.get();
    }
    return nullptr;
}

void ProductDownloadServices::downloadVideoFromURL(const QString &url, std::function<void(double)> progress,
                                                   std::function<void(const QString &)> completion,
                                                   std::function<void(const ResumableDownload::Error &)> onError)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ResumableDownload::Request request;
    request.url = QUrl(url);
    request.targetPath = documents + QStringLiteral("/video.mp4");
    request.partialPath = documents + QStringLiteral("/.video.mp4.download");
    request.resume = false;
    auto download = std::make_shared<ResumableDownload>(std::move(request));
    // The handlers hold the plain pointer because a shared one would make the download own itself.
    // It serves only to find the entry in the list, which is the owner.
    ResumableDownload *raw = download.get();
    download->setProgressHandler([progress](const ResumableDownload::Progress &figures) {
        // Without an announced length no fraction can be formed, so progress is not called at all.
        if (progress && figures.fileExpected > 0)
            progress(double(figures.fileBytes) / double(figures.fileExpected));
    });
    const QString target = raw->request().targetPath;
    // Each end drops the download from the list; it is released once its handler has returned.
    download->setFinishedHandler([raw, completion, onError, target](int status) {
        const std::shared_ptr<ResumableDownload> held = takeVideoDownload(raw);
        // A reply such as 404 arrives here as a normal end, not as a failure, so it is turned into
        // an error and the caller hears of it through onError.
        if (status == 200 || status == 206) {
            if (completion)
                completion(target);
        } else if (onError) {
            onError(ResumableDownload::Error{ResumableDownload::BadServerResponse, status,
                                             QStringLiteral("status %1").arg(status)});
        }
    });
    download->setFailedHandler([raw, onError](const ResumableDownload::Error &error) {
        const std::shared_ptr<ResumableDownload> held = takeVideoDownload(raw);
        if (onError)
            onError(error);
    });
    // The list must hold the download before it starts: it is the only owner once this function
    // returns, and the end handlers look there for the entry to remove.
    videoDownloads().append(download);
    download->start();
}

void ProductDownloadServices::removeVideoAtPath(const QString &path)
{
    if (QFileInfo::exists(path))
        QFile::remove(path);
}
