// The product metadata request before a package download.
#include "core/bookshelf/BookshelfDownloads.h"

#include "core/bookshelf/BookshelfManager.h"

#include "core/bookshelf/BookshelfLog.h"
#include "core/bookshelf/ProductCatalogueServices.h"
#include "core/bookshelf/ProductDownloadServices.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/services/WebServices.h"
#include "core/state/Queues.h"
#include "core/util/ValueText.h"

namespace {

using namespace ProductRecordKeys;

// Wraps a Latin-1 constant as a QString. Below it serves both the field names and the fixed texts
// stored under them.
QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// The error code that metadataRequestFailed treats as a cancel and keeps off the screen.
constexpr int kCancelledCode = -999;
// Passed to metadataErrorHandlingForProduct when a reply arrived but holds no dictionary or no
// product detail.
constexpr int kUnusableReplyCode = 103;

} // namespace

// Works as a toggle on the request address: the first call starts a request, and a second call
// while that one still runs only cancels it. A third call after that starts afresh.
void BookshelfDownloads::downloadProductMetaData(const QString &productId)
{
    const HttpRequest request = ProductCatalogueServices::productCatalogueServiceRequestForProducts({productId});
    // A request of the product still running is cancelled; it ends in "AUTO".
    if (cancelMetadataRequests(request.url))
        return;
    qCDebug(lcBookshelf) << "<<<No operation in queue>>>>";
    startMetadataDownloadOperationForRequest(request, productId);
}

// Turns a reply into a filled record and a queued package download. A reply of the wrong shape
// ends in metadataErrorHandlingForProduct, so nothing is stored or requested until both shape
// checks and the record lookup have passed.
void BookshelfDownloads::metadataReplyReceived(const QString &productId, const QVariant &reply)
{
    if (reply.typeId() != QMetaType::QVariantMap) {
        qCWarning(lcBookshelf) << "Server Response Dic while downloading product metadata: not a dictionary, product"
                               << productId;
        metadataErrorHandlingForProduct(productId, kUnusableReplyCode);
        return;
    }
    const QVariantList details = reply.toMap().value(QStringLiteral("productdetail")).toList();
    if (details.isEmpty()) {
        qCWarning(lcBookshelf) << "Product detail is null, while downloading product metadata, product" << productId;
        metadataErrorHandlingForProduct(productId, kUnusableReplyCode);
        return;
    }
    std::optional<ProductRecord> found = m_owner.record(productId);
    if (!found) {
        // The shelf was emptied while the request ran: nothing to fill or queue.
        qCInfo(lcBookshelf) << "Metadata reply dropped: product" << productId << "is no longer on the shelf";
        return;
    }
    // The request named a single product, so only the first detail entry is read.
    const QVariantMap entry = details.first().toMap();
    // This is a copy of the shelf's record. The changes below reach the shelf only through
    // storeRecord.
    ProductRecord &record = *found;
    record.insert(key(kIsProductDownloading), key(ProductRecordValues::kTrue));
    // Each row gives the key in the reply, the key in the record and the text stored when the
    // reply has no usable value.
    const struct
    {
        const char *replyKey;
        const char *recordKey;
        const char *fallback;
    } fields[] = {
        {kEntryContentVersion, kContentVersion, ProductRecordValues::kNull},
        {kEntryForceUpdate, kForceUpdate, ProductRecordValues::kNull},
        {kReaderThemeId, kReaderThemeId, ""},
        {kReaderThemeVersion, kReaderThemeVersion, ""},
        {kThumbnailVersion, kThumbnailVersion, ""},
        {kLaunchToolId, kLaunchToolId, ""},
        {kLaunchToolType, kLaunchToolType, ""},
    };
    // Every listed field is written, even when the reply lacks it, so a value from an earlier
    // reply does not linger. An entry without a thumbnail version, for example, stores an empty
    // text, while one without a content version stores kNull.
    for (const auto &field : fields) {
        const QVariant value = entry.value(key(field.replyKey));
        record.insert(key(field.recordKey),
                      ValueText::isValidText(value) ? ValueText::textForm(value) : key(field.fallback));
    }
    // The shelf takes the record before the table write and the download request are started, so
    // work that follows finds the new values. The database closure holds its own copy, and later
    // changes on the shelf do not reach that write.
    m_owner.storeRecord(productId, record);
    Queues::shared().databaseQueue().async([record] { DatabaseConnect::updateDataToProductTable(record); });
    // The download path comes from the shelf's record, since the reply fields copied above do not
    // include one.
    ProductDownloadServices::sharedInstance().requestForProductDownloading(ProductRecords::text(record, kDownloadPath),
                                                                           productId);
    m_stores.downloads.arrBooksDownloading().modify([&](QStringList &ids) { ids.append(productId); });
}

// Both a failed and a cancelled request end in the "AUTO" cancel. Only the message differs: a
// cancel shows none, any other code shows the services message for 0.
void BookshelfDownloads::metadataRequestFailed(const QString &productId, int errorCode)
{
    qCWarning(lcBookshelf) << "Server Response Dic while downloading product metadata: failed with" << errorCode
                           << "for product" << productId;
    if (errorCode != kCancelledCode)
        WebServices::singletonInstance()->displayServicesMessageWithErrorCode(0);
    cancelDownloadZipFile(productId, QStringLiteral("AUTO"));
}

// Ends a request whose reply could not be used. The user is told first, then the product goes
// through the same "AUTO" cancel as a failed request.
void BookshelfDownloads::metadataErrorHandlingForProduct(const QString &productId, int code)
{
    WebServices::singletonInstance()->displayMessageForErrorCode(code, productId);
    cancelDownloadZipFile(productId, QStringLiteral("AUTO"));
}

// Returns true when at least one task was running for the address, which tells
// downloadProductMetaData not to start another. Tasks are matched by the fully encoded text of the
// address, so the same product must give the same address on each call.
bool BookshelfDownloads::cancelMetadataRequests(const QUrl &address)
{
    const QList<URLSessionTaskPtr> running =
        m_owner.httpSessionManager()->tasksWithAddress(address.toString(QUrl::FullyEncoded));
    for (const URLSessionTaskPtr &task : running) {
        qCDebug(lcBookshelf) << "<<<operation canceled>>>>";
        // It ends through the failure handler (silent), which cancels with "AUTO".
        task->cancel();
    }
    return !running.isEmpty();
}

// The handler holds the bookshelf weakly because the bookshelf owns the session: a strong hold
// would keep a dropped bookshelf alive until the reply came.
void BookshelfDownloads::startMetadataDownloadOperationForRequest(const HttpRequest &request, const QString &productId)
{
    const std::weak_ptr<BookshelfManager> weak = m_owner.weak_from_this();
    m_owner.httpSessionManager()->GET(request.url, {}, [weak, productId](const URLSessionTaskResult &result) {
        const auto bookshelf = weak.lock();
        // A bookshelf dropped meanwhile (sign-out), or a product no longer on
        // it: nothing to fill, queue or cancel.
        if (!bookshelf || !bookshelf->record(productId)) {
            qCInfo(lcBookshelf) << "Metadata reply dropped: product" << productId << "is no longer on the shelf";
            return;
        }
        // An error decides the path first; the response object is looked at only without one.
        if (result.error)
            bookshelf->downloads().metadataRequestFailed(productId, result.error->code);
        else
            bookshelf->downloads().metadataReplyReceived(productId, result.responseObject);
    });
}
