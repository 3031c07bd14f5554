#pragma once

#include <QString>

#include <functional>
#include <optional>

// How the end of a product package transfer is judged: a finished package is
// handed to the bookshelf (and reported), a package that ended without its
// file is refused, a redirected transfer is tried again (at most three times)
// and every other failure shows one alert. Main queue.
namespace ProductDownloadCompletion {

// What is read of an ended transfer.
struct EndedDownload
{
    QString productId;
    int retryCount = 0;
    int httpStatus = 0; // of the last reply, 0 when none arrived
    QString targetPath;
    QString host;          // for logs
    QString partialPath{}; // of the transfer, kept for a later resume
};

// The two error codes with a meaning of their own.
inline constexpr int kTargetExists = 516; // a file already stands at the target path
inline constexpr int kOutOfSpace = 640;   // the disk is full
// Stands in the alert for a failure without an HTTP status.
inline constexpr int kNoHttpStatus = 105;

// The success path (a 2xx reply): 200 or 206 with the file in place is
// finished, with the size of the file received stored as the record's
// "totalSize" (whatever the reply announced); only a single file is reported
// here, a zip once it is unpacked (it is ready only then). Without the file,
// the content-not-found alert; any other status, the failure alert. The size
// entry, the counter and the downloading list entry are dropped.
void downloadRequestOperationFinished(const EndedDownload &ended);
// A failed transfer: online, a final 302 is retried through retry (false when
// it was tried 3 times already; never for a host off the transfer's list);
// otherwise the failure alert. A full disk (640) keeps the partial file only
// while the rest of the package fits.
void downloadRequestOperationFailed(const EndedDownload &ended, int errorCode, const std::function<bool()> &retry);
// The failure's end: the "AUTO" cancel and one alert (offline, full disk,
// or "COD <code>: " with the product's title). The code is the HTTP status;
// 105 without one; the error's own code when the reply's status was a
// success and the transfer failed after it (a cut or stalled body).
void displayDownloadFailMessage(const EndedDownload &ended, std::optional<int> errorCode);
// The failure callback: a 516 with a file at the target path deletes it and
// ends through the success path; anything else is a failed transfer.
void failureCallback(const EndedDownload &ended, int errorCode, const std::function<bool()> &retry);

// Connects the product download queue to the bookshelf: its progress, size,
// counter and cancel reports go to BookshelfDownloads, its two ends above.
void installDownloadReports();

} // namespace ProductDownloadCompletion
