/*
 * Downloads a product's two thumbnails one after the other and tells a delegate once how it went.
 * main drives the run and calls downloadImageOfType for each picture, which builds the address,
 * sends a blocking request and writes the body to the data folder. The outcome is shared through
 * the product record's thumbnail flag and the response code, which the delegate can read from the
 * downloader it is handed. The limits are common to all downloaders and guarded by a mutex.
 */
#include "core/bookshelf/ImageDownloader.h"

#include "core/bookshelf/BookshelfLog.h"
#include "core/bookshelf/ProductRecord.h"
#include "core/services/ServiceResponseCode.h"
#include "core/state/DataFolders.h"
#include "platform/AtomicFile.h"
#include "platform/HttpClient.h"

#include <QRandomGenerator>
#include <QUrl>

namespace {

constexpr char kGrid[] = "_GRID_THUMBNAIL";
constexpr char kList[] = "_LIST_THUMBNAIL";

std::mutex limitsMutex;
ImageDownloader::Limits currentLimits;

} // namespace

ImageDownloader::Limits ImageDownloader::limits()
{
    std::lock_guard lock(limitsMutex);
    // Copied out under the lock, so a fetch works with one consistent set even if setLimits runs
    // meanwhile.
    return currentLimits;
}

ImageDownloader::Limits ImageDownloader::setLimits(const Limits &limits)
{
    std::lock_guard lock(limitsMutex);
    return std::exchange(currentLimits, limits);
}

ImageDownloader::ImageDownloader(std::shared_ptr<Products> productRecord, const QString &productId,
                                 std::shared_ptr<ImageDownloaderDelegate> delegate)
    : m_delegate(std::move(delegate)), m_indexPath(productId), m_productRecord(std::move(productRecord))
{
    // downloadImageOfType dereferences the record without a check, so a null one is replaced by an
    // empty record here.
    if (!m_productRecord)
        m_productRecord = std::make_shared<Products>();
}

void ImageDownloader::main()
{
    // Released once reported, so the step and its queue go with their last download.
    const std::shared_ptr<ImageDownloaderDelegate> delegate = std::exchange(m_delegate, nullptr);
    // A failed grid picture ends the run: the list picture is not tried, and responseCode keeps
    // the reason of the grid's failure.
    if (downloadImageOfType(QString::fromLatin1(kGrid)) != QLatin1String("YES")) {
        if (delegate)
            delegate->imageDownloaderDidFail(*this);
        return;
    }
    // The list picture is fetched even when nobody waits for the report.
    const bool stored = downloadImageOfType(QString::fromLatin1(kList)) == QLatin1String("YES");
    if (!delegate)
        return;
    if (stored)
        delegate->imageDownloaderDidFinish(*this);
    else
        delegate->imageDownloaderDidFail(*this);
}

QString ImageDownloader::downloadImageOfType(const QString &kind)
{
    Products &product = *m_productRecord;
    // Reset for each picture, so after main the flag tells of the last one tried: the list
    // picture, or the grid picture if that failed.
    product.setIsThumbnailDownloaded(QStringLiteral("NO"));

    QString address;
    if (kind == QLatin1String(kGrid))
        address = product.gridThumbnailPath();
    else if (kind == QLatin1String(kList))
        address = product.listThumbnailPath();
    // An empty address must stay empty, or the check for missing data further down would no longer
    // catch it.
    if (!address.isEmpty()) {
        // A fresh number per picture keeps caches on the way from answering
        // with an older picture.
        const qint32 number = qint32(QRandomGenerator::global()->generate());
        // An address ending in "a.png" goes on with "?rand=7", one ending in "a.png?v=2" with
        // "&rand=7". The number is signed and may be negative.
        address += (address.contains(QLatin1Char('?')) ? QStringLiteral("&rand=") : QStringLiteral("?rand=")) +
                   QString::number(number);
    }
    const QString path = ProductRecords::thumbnailPath(DataFolders::shared().dataDownloadPath(), m_indexPath,
                                                       kind.toLatin1().constData());

    // Every failure leaves through here, so the log line, the response code and the "NO" in the
    // record always go together.
    auto fail = [&](qint64 code) {
        qCWarning(lcBookshelf).noquote() << QStringLiteral("Download failed for Product %1%2").arg(m_indexPath, kind)
                                         << "(code" << code << ")";
        m_responseCode = code;
        product.setIsThumbnailDownloaded(QStringLiteral("NO"));
        return product.isThumbnailDownloaded();
    };
    if (address.isEmpty() || path.isEmpty())
        return fail(ServiceResponseCodeNoData);

    const Limits limits = ImageDownloader::limits();
    HttpRequest request;
    request.url = QUrl(address);
    request.timeoutMs = limits.stallTimeoutMs;
    request.connectTimeoutMs = limits.connectTimeoutMs;
    request.maxBodyBytes = limits.maxBodyBytes;
    // Each worker fetches picture after picture from the same server.
    request.reuseConnection = true;
    // HttpClient refuses any scheme but http and https.
    const HttpResponse response = HttpClient::send(request);
    // An empty body counts as missing data only with a 2xx status. An empty 404 reply passes on to
    // the next check and is reported as 404.
    if (!response.delivered || (response.body.isEmpty() && response.statusCode / 100 == 2))
        return fail(ServiceResponseCodeNoData);
    // Integer division keeps the hundreds only, so 200 to 299 pass.
    if (response.statusCode / 100 != 2)
        return fail(response.statusCode);

    // A picture is fetched again when its file is missing; waiting for the
    // disk on each of thousands of them would cost most of a sign-in.
    const Status written = AtomicFile::write(path, response.body, AtomicFile::Durability::Unsynced);
    if (!written)
        return fail(written.code());
    product.setIsThumbnailDownloaded(QStringLiteral("YES"));
    return product.isThumbnailDownloaded();
}
