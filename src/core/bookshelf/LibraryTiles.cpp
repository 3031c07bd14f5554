/*
 * Works out what a product tile shows and what a click on it does, from the product's record and a
 * few facts passed in, without touching a widget. configure builds a whole TileState, in which
 * later steps overwrite earlier ones: the common values first, then those of the download state,
 * last the preprocessing overlay. The smaller functions adjust an existing state as a download or
 * message changes, and the decision functions return a step or outcome for the caller to carry
 * out. Nothing here writes to the record.
 */
#include "core/bookshelf/LibraryTiles.h"

#include "core/util/LocalizedStrings.h"
#include "core/util/ProductKind.h"
#include "core/util/Validity.h"
#include "core/util/ValueText.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace LibraryTiles {

namespace {

using namespace ProductRecordKeys;

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// The leading number of the text as a single-precision value; 0 when the
// text does not start with one.
float leadingNumber(const QString &text)
{
    // Trailing text is ignored: "0.5abc" reads as 0.5. A text without a leading number reads as 0,
    // which the progress code takes as a download at its start, not as "-1".
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
    const QRegularExpressionMatch match = number.match(text);
    return match.hasMatch() ? match.captured(0).trimmed().toFloat() : 0.0f;
}

void setMainButton(TileState &tile, const char *word)
{
    // Sets picture and action together. showProgressBar changes the picture alone, so a tile that
    // shows the pause picture still has kActionDownload as its action.
    tile.mainButtonImage = key(word);
    tile.actionState = key(word);
}

} // namespace

bool isFolderTile(const ProductRecord &record, bool myResourcesVisible)
{
    // With the resources hidden, a folder record is laid out by configure like an ordinary
    // product.
    return record.value(key(kFolder)).toString() == QLatin1String(ProductRecordValues::kTrue) && myResourcesVisible;
}

bool isContentUpdateOffered(const ProductRecord &record)
{
    // Each version as the text it is stored as (a number in decimal, a missing one "(null)").
    const QString announced = ValueText::textForm(record.value(key(kContentVersion)));
    const QString onDisk = ValueText::textForm(record.value(key(kNewContentVersion)));
    // The versions are compared as text and not by size: any difference offers the update, so
    // "1.0" against "1" does, and so does a lower announced version. Without two valid texts
    // nothing is offered.
    return Validity::isStringValid(announced) && Validity::isStringValid(onDisk) && announced != onDisk;
}

bool isReaderThemeDownloading(const ProductRecord &record, const QStringList &themesDownloading)
{
    const QString themeId = record.value(key(kReaderThemeId)).toString();
    return !themeId.isEmpty() && themesDownloading.contains(themeId);
}

bool isReady(const ProductRecord &record)
{
    // Both flags are needed, since a package that is downloaded but not yet unpacked cannot be
    // opened. A reader theme still loading does not count here; selectionFor checks it separately.
    return ValueText::truth(record.value(key(kIsProductDownloaded))) &&
           ProductRecords::text(record, kIsProductExtracted).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

TileState configure(const QString &productId, const ProductRecord &record, const Context &context)
{
    TileState tile;
    tile.productId = productId;
    const QString title = ProductRecords::text(record, kTitle);
    // A folder returns early, so author, progress and update never reach its tile and those fields
    // keep their defaults.
    if (isFolderTile(record, context.myResourcesVisible)) {
        tile.isFolder = true;
        tile.title = record.contains(key(kTitle)) ? title : QString();
        tile.mainButtonVisible = false;
        tile.infoButtonVisible = false;
        return tile;
    }

    // Common first step.
    tile.mainButtonEnabled = false;
    const QString author = ProductRecords::text(record, kAuthor);
    // A missing author may arrive as the words "(null)" or "null", which must not be shown as a
    // name.
    tile.authorVisible = !author.isEmpty() && author != QLatin1String("(null)") && author != QLatin1String("null");
    tile.authorText = tile.authorVisible
                          ? QStringLiteral("%1 %2").arg(CustomLocalizedString("ID_STRING_BY_AUTHOR_NAME"), author)
                          : QString();
    tile.externalResourceVisible = false;
    tile.launchButtonVisible = false;
    tile.infoButtonVisible = true;
    tile.lowerBoxVisible = true;
    tile.messageVisible = false;
    tile.spinnerVisible = false;

    const ProductKind kind = productKindOf(ProductRecords::text(record, kProductType));
    if (!ValueText::truth(record.value(key(kIsProductDownloaded)))) {
        // Not downloaded.
        tile.updateButtonVisible = false;
        tile.maskVisible = false;
        tile.mainButtonVisible = true;
        setMainButton(tile, kActionDownload);
        tile.ringVisible = leadingNumber(ProductRecords::text(record, kProductProgess)) != -1.0f;
        tile.mainButtonEnabled = true;
        // Has the last word on ring, mask and picture, as each of its branches sets all three
        // again. It has to follow setMainButton, or the pause picture would be lost.
        showProgressBar(tile, record);
    } else {
        tile.updateButtonVisible = false;
        tile.ringVisible = false;
        tile.maskVisible = false;
        setMainButton(tile, kActionArchive);
        // Anything but "true" in some spelling of case counts as still unpacking, an empty value
        // too. This is tested before the kind, so links and external resources also show the
        // spinner until they are unpacked.
        if (ProductRecords::text(record, kIsProductExtracted).compare(QLatin1String("true"), Qt::CaseInsensitive) !=
            0) {
            // Unpacking: the button stays in view, disabled, while the spinner runs.
            tile.mainButtonVisible = true;
            tile.spinnerVisible = true;
            tile.maskVisible = true;
            tile.mainButtonEnabled = false;
        } else if (kind == ProductKind::ExternalResource) {
            // Setup takes the place of the main and info buttons. Spinner and mask stay off from
            // the steps above.
            tile.externalResourceVisible = true;
            tile.infoButtonVisible = false;
            tile.mainButtonVisible = false;
            tile.externalResourceTitle = CustomLocalizedString(
                ProductRecords::text(record, kLaunchToolType) == QLatin1String("PSSX") ? "ID_LABEL_PSSX_SETUP_TEXT"
                                                                                       : "ID_LABEL_PSS_SETUP_TEXT");
        } else if (kind == ProductKind::Link || kind == ProductKind::LtiTool) {
            tile.mainButtonVisible = false;
            tile.infoButtonVisible = false;
            tile.launchButtonVisible = true;
        } else {
            // Ready.
            tile.mainButtonVisible = true;
            const bool offered = isContentUpdateOffered(record);
            // The forced flag matters only together with an offered update; alone it changes
            // neither button nor mask.
            const bool forced = ValueText::truth(record.value(key(kForceUpdate)));
            if (offered) {
                tile.updateButtonVisible = true;
                tile.updateButtonImage = key(forced ? kImageForceUpdate : kImageOptionalUpdate);
                tile.mainButtonAlternateTitle = tile.updateButtonImage;
            }
            const bool themeDownloading = isReaderThemeDownloading(record, context.readerThemesDownloading);
            tile.spinnerVisible = themeDownloading;
            // The book cannot be opened properly styled until its theme is there, so the button is
            // disabled for as long as the spinner runs.
            tile.mainButtonEnabled = !themeDownloading;
            // In the library an optional update masks the tile as well; in another grid only a
            // forced one does.
            const bool masksUpdate = context.grid == Grid::Library ? offered : offered && forced;
            tile.maskVisible = themeDownloading || masksUpdate;
        }
    }

    // An invalid title is shown as empty text. The overlay step comes after everything else
    // because showMessage switches off the mask and spinner set above.
    tile.title = Validity::isStringValid(title) ? title : QString();
    // The folder grid shows no preprocessing overlay.
    if (context.grid == Grid::Library && record.value(key(kIsAvlToTeachers)).toString().toInt() != 2)
        refreshPreprocessingOverlay(tile, record, context.preprocessingEntry, context.readerThemesDownloading);
    return tile;
}

void showProgressBar(TileState &tile, const ProductRecord &record)
{
    const float progress = leadingNumber(ProductRecords::text(record, kProductProgess));
    const bool downloading = ValueText::truth(record.value(key(kIsProductDownloading)));
    // The comparison with -1 is exact on purpose: the value is a marker, not a measurement, and a
    // float holds it without rounding.
    if (progress == -1.0f) {
        tile.ringVisible = false;
        tile.maskVisible = false;
        tile.mainButtonImage = key(kActionDownload);
    } else if (progress >= 0.0f && progress <= 1.0f) {
        tile.ringVisible = true;
        tile.ringFraction = progress;
        tile.maskVisible = true;
        // A download that has stopped between 0 and 1 keeps its ring and mask, but offers the
        // download picture in place of pause.
        tile.mainButtonImage = key(downloading ? kImagePauseDownload : kActionDownload);
    } else {
        // Reached by values above 1 and by negative ones other than -1. With "0.45" the ring is
        // drawn at 0.45, with "-1" there is none, and "2" shows the archive picture.
        tile.ringVisible = false;
        tile.maskVisible = false;
        tile.mainButtonImage = key(kActionArchive);
        tile.mainButtonVisible = true;
    }
}

void hideBookDownloadingProgressAndArchive(TileState &tile, const ProductRecord &record)
{
    tile.spinnerVisible = false;
    const bool downloaded = ValueText::truth(record.value(key(kIsProductDownloaded)));
    // A stopped download shows how far it got (on the ring or in the record);
    // one that got nothing and kept nothing ("-1", as a failure leaves it)
    // shows the download control alone, as a fresh tile does.
    const bool progressKept =
        !downloaded && (tile.ringFraction > 0 || leadingNumber(ProductRecords::text(record, kProductProgess)) != -1.0f);
    // Either source is enough: a ring at 0.3 stays in view although the record says "-1", and so
    // does a record with "0.2" although the ring is at 0. A finished product shows neither ring
    // nor mask.
    tile.ringVisible = progressKept;
    tile.maskVisible = progressKept;
    setMainButton(tile, downloaded ? kActionArchive : kActionDownload);
}

void removeMaskImage(TileState &tile, const ProductRecord &record)
{
    // Any text under the folder key stops this, "false" included, so only records with an empty
    // folder value get the spinner.
    if (!record.value(key(kFolder)).toString().isEmpty())
        return;
    // Only the spinner is set; the mask stays as it was.
    tile.spinnerVisible = true;
}

double drawnRingFraction(double fraction)
{
    // std::clamp would hand NaN back unchanged, as every comparison with it is false. Infinite
    // values give 0 too, not a full ring.
    if (!std::isfinite(fraction))
        return 0;
    return std::clamp(fraction, 0.0, 1.0);
}

DownloadControlStep downloadControlFor(const ProductRecord &record, qint64 itemIndex, qsizetype gridEntries,
                                       const std::function<bool()> &isOnline, qsizetype downloadsRunning)
{
    DownloadControlStep step;
    // A tile index beyond the current entries gets the untouched default step, so a click on a
    // tile that has since gone is not acted on.
    if (itemIndex >= gridEntries)
        return step;
    const bool downloading = ValueText::truth(record.value(key(kIsProductDownloading)));
    // Comes before the network question, so a ready product opens offline and isOnline is not
    // called for it.
    if (isReady(record)) {
        step.outcome = DownloadControl::Open;
        return step;
    }
    if (!isOnline()) {
        step.outcome = DownloadControl::Offline;
        return step;
    }
    double progress = leadingNumber(ProductRecords::text(record, kProductProgess));
    // The marker for no progress becomes a real start value, and storedProgress carries the
    // matching "0" for the record.
    if (progress == -1.0) {
        progress = 0;
        step.storedProgress = QStringLiteral("0");
    }
    step.progress = progress;
    // Cancelling is decided before the limit is checked, so a running download can be stopped
    // while all places are taken.
    if (downloading) {
        step.outcome = DownloadControl::Cancel;
        return step;
    }
    if (downloadsRunning >= kMaxDownloads) {
        step.outcome = DownloadControl::Refused;
        // Takes back the "0" set above, so a refused product does not look started. With 0.4 in
        // the record storedProgress stays unset and the progress reached is kept.
        if (progress == 0)
            step.storedProgress = QStringLiteral("-1");
        return step;
    }
    step.outcome = DownloadControl::Start;
    return step;
}

void showMessage(TileState &tile, const QString &message, bool animate,
                 const std::optional<QVariantMap> &preprocessingEntry)
{
    tile.messageVisible = true;
    // The message replaces mask and spinner, so whatever sets those must run before this.
    tile.maskVisible = false;
    tile.message = message;
    tile.spinnerVisible = false;
    // The caller can switch the dots on but not off: an entry with a true "shouldAnimate" starts
    // them even when animate is false.
    tile.dotsAnimating =
        animate || (preprocessingEntry && ValueText::truth(preprocessingEntry->value(QStringLiteral("shouldAnimate"))));
}

void hideMessage(TileState &tile, const std::optional<QVariantMap> &preprocessingEntry)
{
    // A valid message in the entry keeps the overlay in view. Otherwise only the visibility
    // changes, and the old text and dots stay in the state.
    if (!preprocessingEntry || !ValueText::isValidText(preprocessingEntry->value(QStringLiteral("message"))))
        tile.messageVisible = false;
}

void refreshPreprocessingOverlay(TileState &tile, const ProductRecord &record,
                                 const std::optional<QVariantMap> &preprocessingEntry,
                                 const QStringList &themesDownloading)
{
    // The overlay is for downloaded reader books; for other products it goes through hideMessage,
    // which still respects a message in the entry.
    const bool book = ValueText::truth(record.value(key(kIsProductDownloaded))) &&
                      isReaderBook(productKindOf(record.value(key(kProductType)).toString()));
    if (!book) {
        hideMessage(tile, preprocessingEntry);
        return;
    }
    if (preprocessingEntry) {
        const QVariant message = preprocessingEntry->value(QStringLiteral("message"));
        if (ValueText::isValidText(message)) {
            // The entry's message wins over the theme text below. Passing false leaves it to the
            // entry whether the dots move.
            showMessage(tile, message.toString(), false, preprocessingEntry);
            return;
        }
    }
    // With or without an entry: the selected language's stage text.
    if (isReaderThemeDownloading(record, themesDownloading))
        showMessage(tile, CustomLocalizedString("ID_PREPROCESSING_MESSAGE_STAGE6"), true, preprocessingEntry);
    else
        hideMessage(tile, preprocessingEntry);
}

Selection selectionFor(const std::optional<ProductRecord> &record, const QStringList &themesDownloading)
{
    // The order matters: a missing record cannot be asked for its state, and the theme is looked
    // at only once the product is ready. A ready book whose theme still loads therefore does
    // nothing on a click, while an unfinished one opens its detail.
    if (!record)
        return Selection::ContentMissing;
    if (!isReady(*record))
        return Selection::OpenDetail;
    if (isReaderThemeDownloading(*record, themesDownloading))
        return Selection::Nothing;
    return Selection::Launch;
}

Launch launchFor(const ProductRecord &record)
{
    // The forced flag is read only when the versions differ, so a record marked as forced opens
    // directly once it is up to date.
    if (isContentUpdateOffered(record))
        return ValueText::truth(record.value(key(kForceUpdate))) ? Launch::ForcedPrompt : Launch::OptionalPrompt;
    return Launch::Open;
}

PromptOutcome promptOutcome(bool forced, int response)
{
    if (response == 1001)
        return PromptOutcome::UpdateContent;
    // In a forced prompt 1000 falls through to Nothing, so the old content is not opened; 1001
    // updates in both kinds of prompt.
    if (response == 1000 && !forced)
        return PromptOutcome::Open;
    return PromptOutcome::Nothing;
}

} // namespace LibraryTiles
