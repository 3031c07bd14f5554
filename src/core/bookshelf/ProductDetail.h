#pragma once

#include "core/bookshelf/ProductRecord.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

// What the product detail screen shows for its product, worked out from the
// product's record, the reader themes under download and the statistics
// replies alone: the screen keeps no product state of its own beyond the word
// on its launch button. Pure functions, no queue or screen; texts are looked
// up in the selected language.
namespace ProductDetail {

// The launch button's word: what a click on it does.
inline constexpr char kWordDownload[] = "download";
inline constexpr char kWordPauseDownload[] = "pause_download";
inline constexpr char kWordLaunch[] = "launch";
inline constexpr char kWordForceUpdate[] = "force_update";
inline constexpr char kWordOptionalUpdate[] = "optional_update";

enum class LaunchState {
    Download,          // nothing saved
    DownloadPartSaved, // a saved part, not running
    DownloadRunning,
    Unpacking,
    Link, // a link type, ready
    ForceUpdate,
    OptionalUpdate,
    Launch,
};

// The two looks of the action controls; None leaves them as they are.
enum class Look { None, Enabled, Disabled };

// Every element the record decides.
struct DetailState
{
    LaunchState state = LaunchState::Download;
    QString launchTitleKey;
    // The launch button's word; empty: the word it bears stays (unpacking).
    QString word;
    bool archiveVisible = false;
    bool spinnerTurning = false;
    // Applied first; then the launch box filled (70, 70, 70) and the launch
    // title drawn white, where asked.
    Look look = Look::None;
    bool darkLaunchBox = false;
    bool whiteTitle = false;
    bool progressLabelVisible = false;
    long percentage = 0;
    // A running download: the bar is drawn a moment later at the percentage.
    bool drawBarLater = false;
    bool updateVisible = false;
    QString updateImage;
    bool maskVisible = false;

    bool operator==(const DetailState &) const = default;
};

// The record's "productProgess" as its leading number in single precision;
// a missing value or one that is no number reads 0.
float progressValue(const ProductRecord &record);
// The whole percentage of a fraction: times 100 in single precision, rounded
// half away from zero. NaN and infinities give 0.
long percentageOf(float fraction);
// The percentage the bar draws: clamped to 0..100.
long barPercentage(long percentage);
// The label under the launch row: the percentage and "ID_PERCENT_DOWNLOAD".
QString downloadPercentText(long percentage);

// The state of the screen for the record (none: no record).
DetailState stateFor(const std::optional<ProductRecord> &record, const QStringList &themesDownloading);

// What the download action does.
enum class DownloadAction {
    Open,    // ready: handed to the bookshelf, online or not
    Offline, // the offline alert, nothing changed
    Cancel,  // running: cancelled
    Refused, // five or more counted: the limit alert
    Start,   // a new download (or resumed from its saved part)
};
inline constexpr int kProductDownloadLimit = 5;
struct DownloadStep
{
    DownloadAction action = DownloadAction::Open;
    // The percentage the bar starts from (Start).
    long percentage = 0;
    // The record's new "productProgess"; empty when it stays.
    QString storedProgress;
    bool operator==(const DownloadStep &) const = default;
};
// The decision in its order: ready, connectivity (asked only when reached),
// progress, cancel, limit, start.
DownloadStep downloadActionFor(const ProductRecord &record, const std::function<bool()> &isOnline,
                               qsizetype downloadsCounted);

// --- reading statistics ----------------------------------------------------

// The leading whole number of a text (blanks, sign, digits), 0 for none.
long integerValue(const QString &text);
// The integer value of the reply's "status" "code", 0 when missing.
int statusCode(const QVariant &reply);

// A statistics callback read through: the accepted record, or the code of
// the failure.
struct ReplyOutcome
{
    bool accepted = false;
    QVariantMap value;
    int errorCode = 0;
};
// The book-completion callback: the last "productInfo" of its "data".
ReplyOutcome bookReadReply(const QVariant &reply, bool success);
// The annotation callback: the "productInfo" of the last "data" element.
ReplyOutcome annotationReply(const QVariant &reply, bool success);

// What a book-completion record does to the launch area.
enum class Reading {
    Unusable,   // the error step, then the enabled look
    Unchanged,  // not ready, forced update or reader theme under download
    NotStarted, // under one percent: launch shown, bar hidden, enabled look
    Started,    // the enabled look, the label, "ID_RESUME_READING", the bar
};
struct ReadingStep
{
    Reading reading = Reading::Unusable;
    long wholePercent = 0;
    // Started: the two-decimal figure and "ID_PERCENT_COMPLETION".
    QString labelText;
    bool labelVisible = false;
    // The launch button's word afterwards.
    QString word;
};
// bookRead: the last accepted record, none before the first.
ReadingStep readingStepFor(const std::optional<QVariantMap> &bookRead, const ProductRecord &record,
                           const QString &currentWord, const QStringList &themesDownloading);

// The launch button's ready state after a failed book-completion request.
struct ReadyState
{
    bool changes = false; // only for a ready product
    QString titleKey;
    QString word;
};
ReadyState readyStateOnError(const ProductRecord &record, const QString &currentWord);

// The three statistic tiles and whether the area shows.
struct AnnotationTiles
{
    // {"type", "stats", "image"} for bookmarks, highlights, notes.
    QList<QVariantMap> tiles;
    bool showArea = false;
};
AnnotationTiles annotationTilesFor(const QVariantMap &counts);

} // namespace ProductDetail
