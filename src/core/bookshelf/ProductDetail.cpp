/*
 * Works out what a product's detail page shows and what its buttons do, from the product record
 * and from service replies. stateFor gives the look of the page and downloadActionFor the result
 * of a download press; both read the same progress text, in which a negative number means that no
 * progress is shown. The reply functions reduce a service answer to a map or an error code, and
 * readingStepFor, readyStateOnError and annotationTilesFor turn such results into labels, words
 * and tiles. Nothing is stored here: changes to the record are handed back as values for the
 * caller to apply.
 */
#include "core/bookshelf/ProductDetail.h"

#include "core/bookshelf/LibraryTiles.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/ProductKind.h"
#include "core/util/ValueText.h"

#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <cmath>

namespace ProductDetail {

namespace {

using namespace ProductRecordKeys;

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

bool flagOf(const ProductRecord &record, const char *name)
{
    return ValueText::truth(record.value(key(name)));
}

// The leading number of a text in single precision, 0 when it has none.
float leadingFloat(const QString &text)
{
    // toFloat alone refuses a text with anything after the number, so the leading part is cut out
    // first: "0.45abc" gives 0.45 and "abc" gives 0.
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
    const QRegularExpressionMatch match = number.match(text);
    return match.hasMatch() ? match.captured(0).trimmed().toFloat() : 0.0f;
}

// Both flags are needed: a product that is downloaded but still being unpacked is not ready.
bool isReady(const ProductRecord &record)
{
    return flagOf(record, kIsProductDownloaded) && flagOf(record, kIsProductExtracted);
}

} // namespace

float progressValue(const ProductRecord &record)
{
    return leadingFloat(ProductRecords::text(record, kProductProgess));
}

// Rounds to the nearest whole, halves away from zero: 0.456 gives 46. NaN, infinity and numbers
// too large for a long give 0, because lround has no defined result for them. The result is not
// limited to 0..100: -1 gives -100.
long percentageOf(float fraction)
{
    const float scaled = fraction * 100.0f;
    if (!std::isfinite(scaled) || std::fabs(double(scaled)) >= double(LONG_MAX))
        return 0;
    return std::lround(scaled);
}

// The bar needs a value within its range, while percentageOf may go outside it: 120 is drawn as
// 100 and -100 as 0.
long barPercentage(long percentage)
{
    return std::clamp(percentage, 0L, 100L);
}

QString downloadPercentText(long percentage)
{
    return QString::number(percentage) + CustomLocalizedString("ID_PERCENT_DOWNLOAD");
}

// The order of the checks decides the page: downloaded, then unpacked, then link, then update,
// then plain launch. A product without a record is treated as one with an empty record.
DetailState stateFor(const std::optional<ProductRecord> &maybeRecord, const QStringList &themesDownloading)
{
    const ProductRecord record = maybeRecord.value_or(ProductRecord());
    DetailState state;
    if (flagOf(record, kIsProductDownloaded)) {
        state.launchTitleKey = QStringLiteral("ID_START_READING");
        const QString type = record.value(key(kProductType)).toString();
        const ProductKind kind = productKindOf(type);
        // Comes before the kinds are told apart, so even a link shows the unpacking state until
        // its extracted flag is set.
        if (!flagOf(record, kIsProductExtracted)) {
            state.state = LaunchState::Unpacking;
            state.archiveVisible = true;
            state.look = Look::Disabled;
            state.spinnerTurning = true;
            return state;
        }
        // Here a link is named exactly as the server writes it ("External
        // Resources" and other letter cases are not).
        if (isLinkKind(kind) && type == productTypeName(kind)) {
            // The word is left open for links; "launch" makes their click open them.
            state.state = LaunchState::Link;
            state.word = key(kWordLaunch);
            state.look = Look::Enabled;
            return state;
        }
        const bool themeDownloading = LibraryTiles::isReaderThemeDownloading(record, themesDownloading);
        state.archiveVisible = true;
        // Set before the update check, so an offered update is also disabled while the reader
        // theme is downloading.
        state.look = themeDownloading ? Look::Disabled : Look::Enabled;
        state.spinnerTurning = themeDownloading;
        if (LibraryTiles::isContentUpdateOffered(record)) {
            const bool forced = flagOf(record, kForceUpdate);
            state.state = forced ? LaunchState::ForceUpdate : LaunchState::OptionalUpdate;
            state.launchTitleKey =
                forced ? QStringLiteral("ID_CONTENT_UPDATE_TITLE") : QStringLiteral("ID_START_READING");
            state.word = key(forced ? kWordForceUpdate : kWordOptionalUpdate);
            state.updateImage = state.word;
            state.updateVisible = true;
            state.maskVisible = true;
            state.darkLaunchBox = true;
            state.whiteTitle = true;
            return state;
        }
        state.state = LaunchState::Launch;
        state.word = key(kWordLaunch);
        // Only a reader book has to wait for its theme; for other kinds the look set above is put
        // back to enabled.
        if (!isReaderBook(kind))
            state.look = Look::Enabled;
        return state;
    }
    state.word = key(kWordDownload);
    state.whiteTitle = true;
    state.darkLaunchBox = true;
    state.launchTitleKey = QStringLiteral("ID_DOWNLOAD");
    const float progress = progressValue(record);
    // A negative progress, such as the "-1" that downloadActionFor stores after a refusal, means
    // nothing was saved: the download button is offered without percentage or label.
    if (progress < 0)
        return state;
    state.percentage = percentageOf(progress);
    state.progressLabelVisible = true;
    if (flagOf(record, kIsProductDownloading)) {
        state.state = LaunchState::DownloadRunning;
        state.launchTitleKey = QStringLiteral("ID_DOWNLOAD_CANCEL");
        state.darkLaunchBox = false;
        state.drawBarLater = true;
    } else {
        state.state = LaunchState::DownloadPartSaved;
    }
    return state;
}

// The checks run in a fixed order: ready, online, cancel, limit, start. isOnline is called only
// for a product that is not ready, and a ready one gets the default step.
DownloadStep downloadActionFor(const ProductRecord &record, const std::function<bool()> &isOnline,
                               qsizetype downloadsCounted)
{
    DownloadStep step;
    if (isReady(record))
        return step;
    if (!isOnline()) {
        step.action = DownloadAction::Offline;
        return step;
    }
    float progress = progressValue(record);
    // The exact comparison holds because -1 has an exact float form. The marker for no saved part
    // is replaced by "0", so the download starts from 0 and not from -100 percent.
    if (progress == -1.0f) {
        progress = 0;
        step.storedProgress = QStringLiteral("0");
    }
    step.percentage = percentageOf(progress);
    // Checked before the limit, so a running download can still be cancelled when the limit is
    // reached.
    if (flagOf(record, kIsProductDownloading)) {
        step.action = DownloadAction::Cancel;
        return step;
    }
    if (downloadsCounted >= kProductDownloadLimit) {
        step.action = DownloadAction::Refused;
        // A product that had no saved part shows none again.
        if (progress == 0)
            step.storedProgress = QStringLiteral("-1");
        return step;
    }
    step.action = DownloadAction::Start;
    return step;
}

// Reads the leading whole number and ignores the rest: "57.9" gives 57 and "abc" gives 0. A number
// too large for a long becomes the limit on its own side, so comparisons still come out the right
// way.
long integerValue(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?\\d+)"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const long value = match.captured(1).toLong(&ok);
    if (ok)
        return value;
    return match.captured(1).startsWith(QLatin1Char('-')) ? LONG_MIN : LONG_MAX;
}

// Gives 0 when there is no status map or the code does not fit an int. As 0 is not 200,
// failureCode reports such a reply as failed with code 0.
int statusCode(const QVariant &reply)
{
    const QVariant status = reply.toMap().value(QStringLiteral("status"));
    if (status.typeId() != QMetaType::QVariantMap)
        return 0;
    const long code = integerValue(ValueText::textForm(status.toMap().value(QStringLiteral("code"))));
    return code >= INT_MIN && code <= INT_MAX ? int(code) : 0;
}

namespace {

// The common part of both callbacks: a failure's code, or the reply for the
// shape check.
std::optional<int> failureCode(const QVariant &reply, bool success)
{
    // On failure the reply is not a map to search but the error code itself: a reply of "111"
    // gives 111.
    if (!success) {
        const long code = integerValue(ValueText::textForm(reply));
        return code >= INT_MIN && code <= INT_MAX ? int(code) : 0;
    }
    // The shape is checked before the status, so a successful call that did not deliver a map ends
    // with 103 and not with 0.
    if (reply.typeId() != QMetaType::QVariantMap)
        return 103;
    const int code = statusCode(reply);
    if (code != 200)
        return code;
    return std::nullopt;
}

ReplyOutcome failed(int code)
{
    ReplyOutcome outcome;
    outcome.errorCode = code;
    return outcome;
}

ReplyOutcome accepted(const QVariantMap &value)
{
    ReplyOutcome outcome;
    outcome.accepted = true;
    outcome.value = value;
    return outcome;
}

} // namespace

// Expects "data" as a map whose "productInfo" is a list, and takes the last entry of that list.
// annotationReply expects the reverse nesting, so the two cannot share their shape checks.
ReplyOutcome bookReadReply(const QVariant &reply, bool success)
{
    if (const std::optional<int> code = failureCode(reply, success))
        return failed(*code);
    const QVariant data = reply.toMap().value(QStringLiteral("data"));
    if (data.typeId() != QMetaType::QVariantMap)
        return failed(103);
    const QVariant info = data.toMap().value(QStringLiteral("productInfo"));
    if (info.typeId() != QMetaType::QVariantList || info.toList().isEmpty())
        return failed(103);
    const QVariant last = info.toList().last();
    if (last.typeId() != QMetaType::QVariantMap)
        return failed(103);
    return accepted(last.toMap());
}

ReplyOutcome annotationReply(const QVariant &reply, bool success)
{
    if (const std::optional<int> code = failureCode(reply, success))
        return failed(*code);
    const QVariant data = reply.toMap().value(QStringLiteral("data"));
    if (data.typeId() != QMetaType::QVariantList || data.toList().isEmpty())
        return failed(103);
    // If the last entry is not a map, toMap gives an empty one; "productInfo" is then missing and
    // the check below answers 103.
    const QVariant info = data.toList().last().toMap().value(QStringLiteral("productInfo"));
    if (info.typeId() != QMetaType::QVariantMap)
        return failed(103);
    return accepted(info.toMap());
}

// Leaves the word as it is unless the numbers are usable and the product can be opened. The early
// returns hand back the current word, so a late reply cannot replace the word of a download or a
// forced update.
ReadingStep readingStepFor(const std::optional<QVariantMap> &bookRead, const ProductRecord &record,
                           const QString &currentWord, const QStringList &themesDownloading)
{
    ReadingStep step;
    step.word = currentWord;
    if (!bookRead)
        return step;
    const QString total = ProductRecords::text(*bookRead, "totalpages");
    QString read = ProductRecords::text(*bookRead, "totalpagesread");
    const QString percent = ProductRecords::text(*bookRead, "percentcompletion");
    // A missing count of read pages stands for 0 and does not make the reply unusable; a missing
    // total or percentage does.
    if (!ValueText::isValidText(read))
        read = QStringLiteral("0");
    // A total of 200 with 50 read passes; a total of 0, or 60 read of 50, does not.
    const bool usable = ValueText::isValidText(total) && ValueText::isValidText(percent) &&
                        integerValue(total) >= integerValue(read) && integerValue(total) >= 1;
    if (!usable)
        return step;
    if (!isReady(record) || currentWord == QLatin1String(kWordForceUpdate) ||
        LibraryTiles::isReaderThemeDownloading(record, themesDownloading)) {
        step.reading = Reading::Unchanged;
        return step;
    }
    // The whole part decides whether reading has started, while the label is made from the full
    // number: "25.5" counts as 25 and reads "25.50", and "0.6" counts as 0, so not started.
    const long whole = integerValue(percent);
    step.wholePercent = whole;
    if (whole <= 0) {
        step.reading = Reading::NotStarted;
    } else {
        step.reading = Reading::Started;
        step.labelText =
            QString::asprintf("%.2f", double(leadingFloat(percent))) + CustomLocalizedString("ID_PERCENT_COMPLETION");
    }
    step.labelVisible = whole != 0;
    // The word for an optional update is kept, because replacing it with "launch" would lose the
    // pending update.
    if (currentWord != QLatin1String(kWordOptionalUpdate))
        step.word = key(kWordLaunch);
    return step;
}

// The counterpart of readingStepFor for a failed call: a ready product gets its title and word
// without any reading numbers. For one that is not ready, only the current word is passed back.
ReadyState readyStateOnError(const ProductRecord &record, const QString &currentWord)
{
    ReadyState ready;
    ready.word = currentWord;
    if (!isReady(record))
        return ready;
    ready.changes = true;
    if (currentWord == QLatin1String(kWordForceUpdate)) {
        ready.titleKey = QStringLiteral("ID_CONTENT_UPDATE_TITLE");
        return ready;
    }
    ready.titleKey = QStringLiteral("ID_START_READING");
    if (currentWord != QLatin1String(kWordOptionalUpdate))
        ready.word = key(kWordLaunch);
    return ready;
}

AnnotationTiles annotationTilesFor(const QVariantMap &counts)
{
    const QString highlights = ProductRecords::text(counts, "highlightcount");
    const QString stickyNotes = ProductRecords::text(counts, "stickynotecount");
    const QString tabNotes = ProductRecords::text(counts, "tabnotecount");
    const QString bookmarks = ProductRecords::text(counts, "bookmarkcount");
    const auto countOf = [](const QString &text) { return ValueText::isValidText(text) ? integerValue(text) : 0L; };
    // Sticky notes and tab notes share one tile: 2 and 3 are shown as 5. A count without a valid
    // text adds 0.
    const long notes = countOf(stickyNotes) + countOf(tabNotes);
    const QString notesText = notes >= 1 ? QString::number(notes) : QString();
    const auto shown = [](const QString &text) { return ValueText::isValidText(text) ? text : QStringLiteral("0"); };
    const auto tile = [](const char *typeKey, const char *image, const QString &stats) {
        return QVariantMap{{QStringLiteral("type"), CustomLocalizedString(typeKey)},
                           {QStringLiteral("stats"), stats},
                           {QStringLiteral("image"), QString::fromLatin1(image)}};
    };
    AnnotationTiles result;
    result.tiles = {tile("ID_BOOKMARKS", "bookmark", shown(bookmarks)),
                    tile("ID_HIGHLIGHTS", "highlight", shown(highlights)), tile("ID_NOTES", "notes", shown(notesText))};
    // Bookmarks and highlights count here by having a valid text, whatever its number, while notes
    // need a sum of at least 1.
    result.showArea = ValueText::isValidText(bookmarks) || ValueText::isValidText(highlights) || notes >= 1;
    return result;
}

} // namespace ProductDetail
