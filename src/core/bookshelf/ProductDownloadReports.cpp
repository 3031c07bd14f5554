// The product download queue reports to the bookshelf: progress, sizes, the
// counter, the disk rule and the two ends of a transfer.
#include "core/bookshelf/ProductDownloadCompletion.h"

#include "core/bookshelf/BookshelfManager.h"
#include "core/bookshelf/DeviceFreeSpace.h"
#include "core/bookshelf/ProductDownloadServices.h"

namespace ProductDownloadCompletion {

namespace {

// Copies the values out of the operation, so the judging code holds nothing that depends on how
// long the operation lives. The status is passed in because a success and an error deliver it
// differently.
EndedDownload endedOf(const ProductDownloadOperation &operation, int httpStatus)
{
    return EndedDownload{operation.info().productID, operation.info().retryCount, httpStatus, operation.targetPath(),
                         operation.host(),           operation.partialPath()};
}

std::shared_ptr<BookshelfManager> bookshelf()
{
    // Asked for on each report rather than kept, so a report goes to the manager that is current
    // at that moment. The returned pointer keeps that manager alive until the call on it is done.
    return BookshelfManager::singletonInstance();
}

} // namespace

void installDownloadReports()
{
    // Filled completely before it is handed over, so the queue gets all its reports in one step.
    ProductDownloadServices::Reports reports;
    reports.updateProgressBar = [](float fraction, const QString &id) { bookshelf()->updateProgressBar(fraction, id); };
    reports.saveDownloadSize = [](qint64 bytes, const QString &id) { bookshelf()->saveDownloadSize(bytes, id); };
    reports.hasSizeOfDownloadingProduct = [](const QString &id) {
        // Only the presence of an entry counts here, not the size stored in it.
        return bookshelf()->dicTotalSizeOfDownloadingProduct().get().contains(id);
    };
    reports.updateSizeOfDownloadingProduct = [](const QString &id, qint64 bytes) {
        bookshelf()->updateSizeOfDownloadingProduct(id, bytes);
    };
    reports.removeSizeOfDownloadingProduct = [](const QString &id) { bookshelf()->removeSizeOfDownloadingProduct(id); };
    reports.removeProductDownloadCounter = [](const QString &id) { bookshelf()->removeProductDownloadCounter(id); };
    reports.cancelDownloadZipFile = [](const QString &id, const QString &type) {
        bookshelf()->cancelDownloadZipFile(id, type);
    };
    reports.freeMemoryStatusError = [] { return Device::freeMemoryStatusError(); };
    reports.downloadFinished = [](const ProductDownloadOperation &operation, int httpStatus) {
        downloadRequestOperationFinished(endedOf(operation, httpStatus));
    };
    reports.downloadFailed = [](const ProductDownloadOperation &operation, const ResumableDownload::Error &error) {
        // The retry runs inside this call, while the operation is still held.
        const ProductDownloadOperation *same = &operation;
        // The pointer is borrowed, so the retry must not be stored and run later. The status comes
        // from the error, since this report has no separate argument for it.
        failureCallback(endedOf(operation, error.httpStatus), error.code, [same] {
            return ProductDownloadServices::sharedInstance().retryProductDownloadForFailedRequest(*same);
        });
    };
    ProductDownloadServices::sharedInstance().setReports(std::move(reports));
}

} // namespace ProductDownloadCompletion
