#pragma once

#include "core/bookshelf/ProductRecord.h"

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

// What a tile of the library grids shows for its product, worked out from the
// product's record alone: the grids keep no product state of their own and
// draw a tile from this value. Pure functions, no queue or screen; the texts
// are looked up in the selected language.
namespace LibraryTiles {

// Which grid asks: the two differ in a few configuration steps.
enum class Grid { Library, Folder };

// The word that says what the tile's main button does next, and the name of
// the button's picture ("download", "pause_download", "archive").
inline constexpr char kActionDownload[] = "download";
inline constexpr char kActionArchive[] = "archive";
inline constexpr char kImagePauseDownload[] = "pause_download";
inline constexpr char kImageForceUpdate[] = "force_update";
inline constexpr char kImageOptionalUpdate[] = "optional_update";

// The state of one tile. Every configuration sets every field, so a tile never
// shows what it showed for another product.
struct TileState
{
    QString productId;
    bool isFolder = false;
    QString title;

    // Product tiles only.
    bool authorVisible = false;
    QString authorText;
    bool mainButtonVisible = true;
    bool mainButtonEnabled = false;
    QString mainButtonImage = QString::fromLatin1(kActionDownload);
    QString actionState = QString::fromLatin1(kActionDownload); // TileActionState
    QString mainButtonAlternateTitle;
    bool updateButtonVisible = false;
    QString updateButtonImage;
    bool externalResourceVisible = false;
    QString externalResourceTitle;
    bool launchButtonVisible = false;
    bool infoButtonVisible = true;
    bool lowerBoxVisible = true;
    bool spinnerVisible = false;
    bool ringVisible = false;
    double ringFraction = 0;
    bool maskVisible = false;
    bool messageVisible = false;
    QString message;
    bool dotsAnimating = false;

    bool operator==(const TileState &) const = default;
};

// What the configuration reads besides the record.
struct Context
{
    Grid grid = Grid::Library;
    bool myResourcesVisible = false;
    QStringList readerThemesDownloading;
    // The product's preprocessing message entry ("message", "shouldAnimate").
    std::optional<QVariantMap> preprocessingEntry;
};

// A folder record shown as a folder: "folder" is exactly "true" and the
// switch is on.
bool isFolderTile(const ProductRecord &record, bool myResourcesVisible);
// Both content versions valid texts and not the same text, each read as its
// stored text form (ValueText::textForm); the tap's prompt follows the same rule.
bool isContentUpdateOffered(const ProductRecord &record);
bool isReaderThemeDownloading(const ProductRecord &record, const QStringList &themesDownloading);
// Downloaded and "isProductExtracted" is "true" in any letter case.
bool isReady(const ProductRecord &record);

// The tile for a product (or folder) id with its record (empty for none).
TileState configure(const QString &productId, const ProductRecord &record, const Context &context);

// The ring, mask and main button picture from the record's progress.
void showProgressBar(TileState &tile, const ProductRecord &record);
// Settles the tile after a download stopped or ended: spinner off; ring,
// mask and main button ("archive" or "download", picture and word) by the
// record's downloaded flag. The ring keeps its fraction.
void hideBookDownloadingProgressAndArchive(TileState &tile, const ProductRecord &record);
// The unpacking spinner after a download, for a record without a "folder"
// value. The mask is left as it is.
void removeMaskImage(TileState &tile, const ProductRecord &record);
// The fraction the ring draws: clamped to 0..1, NaN or infinity as 0. The
// stored value is left as it is.
double drawnRingFraction(double fraction);
// The message overlay up with the text; the dots run when asked or when the
// product's entry asks for it.
void showMessage(TileState &tile, const QString &message, bool animate,
                 const std::optional<QVariantMap> &preprocessingEntry);
// The overlay down unless the product's entry still holds a valid message.
void hideMessage(TileState &tile, const std::optional<QVariantMap> &preprocessingEntry);
// Brings a library tile's overlay in line with the preprocessing messages and
// the reader themes under download.
void refreshPreprocessingOverlay(TileState &tile, const ProductRecord &record,
                                 const std::optional<QVariantMap> &preprocessingEntry,
                                 const QStringList &themesDownloading);

// What a click on a product tile leads to.
enum class Selection {
    ContentMissing, // no record: the "does not exist" alert
    OpenDetail,     // not downloaded or not unpacked
    Nothing,        // its reader theme is still downloading
    Launch,         // ready: the launch step
};
Selection selectionFor(const std::optional<ProductRecord> &record, const QStringList &themesDownloading);

// The launch step of a ready product.
enum class Launch {
    ForcedPrompt,   // an update is pending and forced
    OptionalPrompt, // an update is pending, optional
    Open,           // none: ProductLauncher::open
};
Launch launchFor(const ProductRecord &record);

// What the tile's download control does with a "download" press.
enum class DownloadControl {
    ForceReload, // the tile's index is past the grid's entries (stale tile)
    Open,        // ready: opened (or the update prompt), online or not
    Offline,     // the offline alert, nothing changed
    Cancel,      // downloading: cancelled
    Refused,     // five downloads running: the limit alert
    Start,       // a new download
};
struct DownloadControlStep
{
    DownloadControl outcome = DownloadControl::ForceReload;
    // The progress the ring starts from (Start).
    double progress = 0;
    // The record's new "productProgess" text; empty when it stays.
    QString storedProgress;
};
inline constexpr int kMaxDownloads = 5;
// The decision of the download control in its order: stale tile, ready,
// connectivity (asked only when reached), progress, cancel, limit, start.
DownloadControlStep downloadControlFor(const ProductRecord &record, qint64 itemIndex, qsizetype gridEntries,
                                       const std::function<bool()> &isOnline, qsizetype downloadsRunning);

// The answer to an update prompt.
enum class PromptOutcome { Nothing, UpdateContent, Open };
PromptOutcome promptOutcome(bool forced, int response);

} // namespace LibraryTiles

Q_DECLARE_METATYPE(LibraryTiles::TileState)
