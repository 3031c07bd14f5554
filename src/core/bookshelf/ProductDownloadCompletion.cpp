#include "core/bookshelf/ProductDownloadCompletion.h"

#include "core/bookshelf/BookDownloadCompletionServices.h"
#include "core/bookshelf/BookshelfLog.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/services/UtilityNetwork.h"
#include "core/services/WebServices.h"
#include "core/state/SessionState.h"
#include "core/ui/KLAlert.h"
#include "core/util/LocalizedStrings.h"

#include <QFile>
#include <QFileInfo>

namespace {

bool packageReceived(int status)
{
    return status == 200 || status == 206;
}

QString title(const QString &productId)
{
    const auto bookshelf = BookshelfManager::singletonInstance();
    const ProductRecord record = bookshelf->bookShelfProductsData().read(
        [&](const QMap<QString, QVariantMap> &records) { return records.value(productId); });
    return ProductRecords::text(record, ProductRecordKeys::kTitle);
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
        if (QFileInfo(ended.targetPath).isFile()) {
            // Only a package in place counts as completed.
            BookDownloadCompletionServices().bookDownloadCompleted(productId);
            bookshelf->finishedDownloadZipFile(productId);
        } else {
            bookshelf->displayDownloadCorruptedErrorMessageForProduct(productId);
        }
        bookshelf->removeProductDownloadCounter(productId);
    } else {
        displayDownloadFailMessage(ended, std::nullopt);
    }
    bookshelf->removeSizeOfDownloadingProduct(productId);
    dropFromDownloading(productId);
}

void downloadRequestOperationFailed(const EndedDownload &ended, int errorCode, const std::function<bool()> &retry)
{
    qCInfo(lcDownload) << "Download failed: product" << ended.productId << "host" << ended.host << "status"
                       << ended.httpStatus << "error" << errorCode;
    const auto bookshelf = BookshelfManager::singletonInstance();
    bookshelf->removeSizeOfDownloadingProduct(ended.productId);
    bookshelf->removeProductDownloadCounter(ended.productId);
    if (Utility::checkInternetConnectivity() && ended.httpStatus == 302 && retry && retry())
        return;
    displayDownloadFailMessage(ended, errorCode);
}

void displayDownloadFailMessage(const EndedDownload &ended, std::optional<int> errorCode)
{
    const QString &productId = ended.productId;
    dropFromDownloading(productId);
    BookshelfManager::singletonInstance()->cancelDownloadZipFile(productId, QStringLiteral("AUTO"));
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
    WebServices::singletonInstance()->displayMessage(message, ended.httpStatus != 0 ? ended.httpStatus : kNoHttpStatus);
}

void failureCallback(const EndedDownload &ended, int errorCode, const std::function<bool()> &retry)
{
    if (errorCode == kTargetExists && QFileInfo::exists(ended.targetPath)) {
        QFile::remove(ended.targetPath);
        downloadRequestOperationFinished(ended);
    } else {
        downloadRequestOperationFailed(ended, errorCode, retry);
    }
    qCInfo(lcDownload) << "Error:" << errorCode << "product" << ended.productId;
}

} // namespace ProductDownloadCompletion
