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
    QString host; // for logs
};

// The two error codes with a meaning of their own.
inline constexpr int kTargetExists = 516; // a file already stands at the target path
inline constexpr int kOutOfSpace = 640;   // the disk is full
// Stands in the alert for a failure without an HTTP status.
inline constexpr int kNoHttpStatus = 105;

// The success path (a 2xx reply): 200 or 206 with the file in place is
// reported and finished; without the file, the content-not-found alert;
// any other status, the failure alert. The size entry, the counter and the
// downloading list entry are dropped.
void downloadRequestOperationFinished(const EndedDownload &ended);
// A failed transfer: online, a final 302 is retried through retry (false when
// it was tried 3 times already); otherwise the failure alert.
void downloadRequestOperationFailed(const EndedDownload &ended, int errorCode, const std::function<bool()> &retry);
// The failure's end: the "AUTO" cancel and one alert (offline, full disk,
// or "COD <status or 105>: " with the product's title).
void displayDownloadFailMessage(const EndedDownload &ended, std::optional<int> errorCode);
// The failure callback: a 516 with a file at the target path deletes it and
// ends through the success path; anything else is a failed transfer.
void failureCallback(const EndedDownload &ended, int errorCode, const std::function<bool()> &retry);

// Connects the product download queue to the bookshelf: its progress, size,
// counter and cancel reports and the two ends above.
void installDownloadReports();

} // namespace ProductDownloadCompletion
