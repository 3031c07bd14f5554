/*
 * Settles a package transfer once it is over and leaves the bookshelf's lists in step with the
 * result. A success goes to downloadRequestOperationFinished, while an error enters at
 * failureCallback, which picks the success or the failure path. The failure path ends either in a
 * new try or in displayDownloadFailMessage, which the success path also uses for a status it does
 * not accept. No state is kept here: each step works on the EndedDownload it is given and on the
 * bookshelf's shared records and lists.
 */
#include "core/bookshelf/ProductDownloadCompletion.h"

#include "core/bookshelf/BookDownloadCompletionServices.h"
#include "core/bookshelf/BookshelfLog.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/bookshelf/DeviceFreeSpace.h"
#include "core/bookshelf/ProductDownloadServices.h"
#include "core/bookshelf/ProductState.h"
#include "core/services/UtilityNetwork.h"
#include "core/services/WebServices.h"
#include "core/state/SessionState.h"
#include "core/ui/KLAlert.h"
#include "core/util/LocalizedStrings.h"
#include "platform/ResumableDownload.h"

#include <QFile>
#include <QFileInfo>

namespace {

bool packageReceived(int status)
{
    return status == 200 || status == 206;
}

ProductRecord recordOf(const QString &productId)
{
    // An unknown id gives an empty record, so the callers need no test of their own. Each call
    // reads afresh and sees what was saved just before.
    return BookshelfManager::singletonInstance()->bookShelfProductsData().read(
        [&](const QMap<QString, QVariantMap> &records) { return records.value(productId); });
}

QString title(const QString &productId)
{
    return ProductRecords::text(recordOf(productId), ProductRecordKeys::kTitle);
}

// The size the record keeps for the package; nothing when it keeps none.
std::optional<qint64> storedSize(const QString &productId)
{
    bool ok = false;
    // Zero, negative and non-numeric texts all count as no size, so the disk arithmetic never
    // starts from a made-up total.
    const qint64 size = ProductRecords::text(recordOf(productId), ProductRecordKeys::kTotalSize).toLongLong(&ok);
    return ok && size > 0 ? std::optional<qint64>(size) : std::nullopt;
}

// After a full disk: a partial file whose rest cannot fit only keeps the disk full.
void keepPartialOnlyIfTheRestFits(const ProductDownloadCompletion::EndedDownload &ended)
{
    const QFileInfo partial(ended.partialPath);
    if (ended.partialPath.isEmpty() || !partial.isFile())
        return;
    const std::optional<qint64> total = storedSize(ended.productId);
    const std::optional<qint64> freeBytes = Device::freeSpaceOfDataFolder();
    // Unknown free space keeps the partial file; known space with an unknown total removes it.
    // With a total of 100 MB and 60 MB already saved, 40 MB free keeps the file and 39 MB removes
    // it.
    if (!freeBytes || (total && *freeBytes >= *total - partial.size()))
        return;
    qCWarning(lcDownload) << "Partial download of product" << ended.productId
                          << "removed: the rest does not fit on the disk";
    ResumableDownload::discardPartial(ended.partialPath);
}

void dropFromDownloading(const QString &productId)
{
    BookshelfManager::singletonInstance()->arrBooksDownloading().modify(
        [&](QStringList &ids) { ids.removeAll(productId); });
}

} // namespace

namespace ProductDownloadCompletion {

void downloadRequestOperationFinished(const EndedDownload &ended)
{
    qCInfo(lcDownload) << "Download ended: product" << ended.productId << "host" << ended.host << "status"
                       << ended.httpStatus;
    const auto bookshelf = BookshelfManager::singletonInstance();
    const QString &productId = ended.productId;
    if (packageReceived(ended.httpStatus)) {
        const QFileInfo package(ended.targetPath);
        if (package.isFile()) {
            // The bytes that arrived, not what the reply announced.
            if (ProductRecords::text(recordOf(productId), ProductRecordKeys::kTotalSize) !=
                QString::number(package.size()))
                bookshelf->downloads().saveDownloadSize(package.size(), productId);
            // A single file is ready now; a zip is reported once it is unpacked.
            if (ProductState::isSingleFilePackage(recordOf(productId)))
                BookDownloadCompletionServices().bookDownloadCompleted(productId);
            bookshelf->downloads().finishedDownloadZipFile(productId);
        } else {
            // The status was good but no file stands at the target path, so the product must not
            // be passed on as finished.
            bookshelf->displayDownloadCorruptedErrorMessageForProduct(productId);
        }
        bookshelf->downloads().removeProductDownloadCounter(productId);
    } else {
        displayDownloadFailMessage(ended, std::nullopt);
    }
    // These two run after either outcome. The failure alert has already taken the id off the
    // downloading list by then, and removing it again changes nothing.
    bookshelf->downloads().removeSizeOfDownloadingProduct(productId);
    dropFromDownloading(productId);
}

void downloadRequestOperationFailed(const EndedDownload &ended, int errorCode, const std::function<bool()> &retry)
{
    qCInfo(lcDownload) << "Download failed: product" << ended.productId << "host" << ended.host << "status"
                       << ended.httpStatus << "error" << errorCode;
    const auto bookshelf = BookshelfManager::singletonInstance();
    // Both entries go before a retry is attempted: the next try registers its size on its first
    // chunk, and a leftover entry would make it skip the disk test. The downloading list keeps the
    // id here, because after a successful retry the product is still downloading.
    bookshelf->downloads().removeSizeOfDownloadingProduct(ended.productId);
    bookshelf->downloads().removeProductDownloadCounter(ended.productId);
    if (errorCode == kOutOfSpace)
        keepPartialOnlyIfTheRestFits(ended);
    // A redirect to a host off the list would only be refused again.
    if (Utility::checkInternetConnectivity() && ended.httpStatus == 302 &&
        errorCode != ResumableDownload::HostNotAllowed && retry && retry())
        return;
    displayDownloadFailMessage(ended, errorCode);
}

void displayDownloadFailMessage(const EndedDownload &ended, std::optional<int> errorCode)
{
    const QString &productId = ended.productId;
    dropFromDownloading(productId);
    // The cancel comes before the connectivity test because the offline and full disk branches
    // return early, and the bookshelf has to be told in those cases too.
    BookshelfManager::singletonInstance()->downloads().cancelDownloadZipFile(productId, QStringLiteral("AUTO"));
    if (!Utility::checkInternetConnectivity()) {
        KLAlert::showNetworkErrorMessage();
        return;
    }
    if (errorCode && *errorCode == kOutOfSpace) {
        KLAlert::displayAlert(
            SessionState::shared().strAppName(),
            QStringLiteral("%1 : %2").arg(title(productId), CustomLocalizedString("ID_ENOUGH_MEMORY_MSG")),
            CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
        return;
    }
    const QString message = CustomLocalizedString("ID_PRODUCT_DOWNLOAD_ERROR").arg(title(productId));
    // A reply that began well and then broke off failed by the break, not by its status.
    const bool brokeAfterSuccess = errorCode && *errorCode != 0 && ended.httpStatus >= 200 && ended.httpStatus < 300;
    // Error 7 after a status of 200 shows 7, a 404 shows 404 whatever the error was, and a status
    // of 0 shows 105. A 204 from the success path carries no error, so it shows 204.
    const int code = brokeAfterSuccess ? *errorCode : ended.httpStatus != 0 ? ended.httpStatus : kNoHttpStatus;
    WebServices::singletonInstance()->displayMessage(message, code);
}

void failureCallback(const EndedDownload &ended, int errorCode, const std::function<bool()> &retry)
{
    // The error code alone is not enough: a 516 with nothing at the target path takes the ordinary
    // failure path.
    if (errorCode == kTargetExists && QFileInfo::exists(ended.targetPath)) {
        QFile::remove(ended.targetPath);
        downloadRequestOperationFinished(ended);
    } else {
        downloadRequestOperationFailed(ended, errorCode, retry);
    }
    qCInfo(lcDownload) << "Error:" << errorCode << "product" << ended.productId;
}

void installDownloadReports()
{
    ProductDownloadServices::sharedInstance().setReportsToBookshelf(true);
}

} // namespace ProductDownloadCompletion
