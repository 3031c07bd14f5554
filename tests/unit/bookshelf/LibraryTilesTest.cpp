// What a library tile shows for a product record, and what a click on it
// leads to: pure functions of the record.
#include "core/bookshelf/LibraryTiles.h"
#include "core/util/LocalizedStrings.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace LibraryTiles;

namespace {

// Keys and values go through s() and are stored as texts, the form in which the tests expect flags
// and progress to arrive. An empty list gives an empty record.
ProductRecord record(std::initializer_list<std::pair<const char *, const char *>> values)
{
    ProductRecord r;
    for (const auto &[key, value] : values)
        r.insert(s(key), s(value));
    return r;
}

// The baseline that most tests alter: downloaded, unpacked and with progress 1.0. It holds neither
// version key, so no update is offered until a test inserts both. isProductDownloading stays
// "true" here, so the rows built on it also show that a finished product is not taken for a
// running download. Changing a value here shifts the expectations of nearly every test below.
ProductRecord ready(const char *type = "PDF")
{
    return record({{"title", "Atlas"},
                   {"author", "Ann Lee"},
                   {"productType", type},
                   {"isProductDownloaded", "true"},
                   {"isProductDownloading", "true"},
                   {"isProductExtracted", "true"},
                   {"productProgess", "1.0"},
                   {"readerThemeId", "9"}});
}

// Only the grid is set; a test that needs downloading themes, a preprocessing entry or visible own
// resources adds them to the returned context.
Context on(Grid grid)
{
    Context context;
    context.grid = grid;
    return context;
}

} // namespace

// The path chosen by the record, on both grids: what stands on the tile.
TEST(LibraryTileConfiguration, PathsSetEveryElementOnBothGrids)
{
    struct Case
    {
        const char *name;
        ProductRecord record;
        bool mainVisible, mainEnabled;
        const char *action;
        bool info, external, launch, spinner, mask;
    };
    // Progress "-1" is the value that keeps the ring off, which the ring check in the loop relies
    // on; showProgressBar reads a missing progress as 0 and would draw an empty ring.
    ProductRecord notDownloaded = record({{"title", "A"}, {"isProductDownloaded", "false"}, {"productProgess", "-1"}});
    ProductRecord unpacking = ready();
    // insert replaces the "true" that ready() stored under this key, so the record differs from
    // the baseline in one value.
    unpacking.insert(s("isProductExtracted"), s("false"));
    ProductRecord external = ready("External Resources");
    ProductRecord link = ready("LTI_TOOL");
    // The same link type with a different download state: its row below equals the "not
    // downloaded" row, which shows that the download state is decided before the product type.
    ProductRecord linkNotDownloaded = link;
    linkNotDownloaded.insert(s("isProductDownloaded"), s("false"));
    linkNotDownloaded.insert(s("productProgess"), s("-1"));
    // Columns follow the struct: main button visible and enabled, action, then info, external,
    // launch, spinner and mask. Unpacking keeps the main button visible but disabled under spinner
    // and mask, whereas external resources and links hide it and show their own control in its
    // place.
    const Case cases[] = {
        {"not downloaded", notDownloaded, true, true, "download", true, false, false, false, false},
        {"unpacking", unpacking, true, false, "archive", true, false, false, true, true},
        {"external resource", external, false, false, "archive", false, true, false, false, false},
        {"link or tool", link, false, false, "archive", false, false, true, false, false},
        {"link not downloaded", linkNotDownloaded, true, true, "download", true, false, false, false, false},
        {"ready", ready(), true, true, "archive", true, false, false, false, false},
    };
    // The expectations hold no grid column, because for these records both grids must give the
    // same tile.
    for (Grid grid : {Grid::Library, Grid::Folder}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            const TileState tile = configure(s("7"), c.record, on(grid));
            EXPECT_FALSE(tile.isFolder);
            EXPECT_EQ(tile.productId, s("7"));
            EXPECT_EQ(tile.mainButtonVisible, c.mainVisible);
            EXPECT_EQ(tile.mainButtonEnabled, c.mainEnabled);
            EXPECT_EQ(tile.actionState, s(c.action));
            EXPECT_EQ(tile.infoButtonVisible, c.info);
            EXPECT_EQ(tile.externalResourceVisible, c.external);
            EXPECT_EQ(tile.launchButtonVisible, c.launch);
            EXPECT_EQ(tile.spinnerVisible, c.spinner);
            EXPECT_EQ(tile.maskVisible, c.mask);
            // These four are the same for every row: without version keys no update shows, and no
            // row has a running ring or a preprocessing message.
            EXPECT_TRUE(tile.lowerBoxVisible);
            EXPECT_FALSE(tile.updateButtonVisible);
            EXPECT_FALSE(tile.ringVisible);
            EXPECT_FALSE(tile.messageVisible);
        }
    }
}

// Update offered × forced × reader theme downloading; an optional update masks
// the tile on the library grid only.
TEST(LibraryTileConfiguration, ReadyRows)
{
    // The mask has one column per grid because the optional update is where the grids differ; all
    // other columns hold for both.
    struct Case
    {
        bool offered, forced, theme;
        const char *updateImage;
        bool enabled, spinner, maskLibrary, maskFolder;
    };
    // A downloading theme disables the main button and brings spinner and mask on both grids,
    // whatever the update says. Without it the button stays enabled and only the update decides
    // the mask: {true, false, false} masks the library grid alone, {true, true, false} masks both.
    const Case cases[] = {
        {false, false, false, "", true, false, false, false},
        {false, false, true, "", false, true, true, true},
        {true, false, false, "optional_update", true, false, true, false},
        {true, false, true, "optional_update", false, true, true, true},
        {true, true, false, "force_update", true, false, true, true},
        {true, true, true, "force_update", false, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.offered << c.forced << c.theme);
        ProductRecord r = ready();
        // An offer needs two different texts: "2.0" against "1.0" offers, "1.0" against "1.0" does
        // not.
        r.insert(s("ContentVersion"), c.offered ? s("2.0") : s("1.0"));
        r.insert(s("NewContentVersion"), s("1.0"));
        r.insert(s("ForceUpdate"), c.forced ? s("true") : s("false"));
        for (Grid grid : {Grid::Library, Grid::Folder}) {
            Context context = on(grid);
            // "9" is the readerThemeId that ready() stores; the theme counts for this tile only
            // through that match.
            if (c.theme)
                context.readerThemesDownloading = {s("9")};
            const TileState tile = configure(s("7"), r, context);
            EXPECT_EQ(tile.updateButtonVisible, c.offered);
            EXPECT_EQ(tile.updateButtonImage, s(c.updateImage));
            // The alternate title carries the same text as the update image and is empty without
            // an offer, while the main image remains "archive" in all rows.
            EXPECT_EQ(tile.mainButtonAlternateTitle, s(c.updateImage));
            EXPECT_EQ(tile.mainButtonImage, s("archive"));
            EXPECT_EQ(tile.mainButtonEnabled, c.enabled);
            EXPECT_EQ(tile.spinnerVisible, c.spinner);
            EXPECT_EQ(tile.maskVisible, grid == Grid::Library ? c.maskLibrary : c.maskFolder);
        }
    }
}

TEST(LibraryTileConfiguration, RecordTextsAreReadAsTheStoreWritesThem)
{
    ProductRecord r = ready();
    r.insert(s("isProductExtracted"), s("TRUE"));
    EXPECT_FALSE(configure(s("7"), r, on(Grid::Library)).spinnerVisible) << "\"TRUE\" counts as unpacked";

    // The product type is matched without regard to case, since the lower-case form still yields
    // an external resource title. The launchToolType is matched exactly: "pssx" gets the general
    // title and only "PSSX" its own.
    ProductRecord external = ready("external resources");
    external.insert(s("launchToolType"), s("pssx"));
    EXPECT_EQ(configure(s("7"), external, on(Grid::Library)).externalResourceTitle,
              CustomLocalizedString("ID_LABEL_PSS_SETUP_TEXT"));
    external.insert(s("launchToolType"), s("PSSX"));
    EXPECT_EQ(configure(s("7"), external, on(Grid::Library)).externalResourceTitle,
              CustomLocalizedString("ID_LABEL_PSSX_SETUP_TEXT"));

    ProductRecord versions = ready();
    versions.insert(s("ContentVersion"), s("2.0"));
    versions.insert(s("NewContentVersion"), s("2.00"));
    EXPECT_TRUE(isContentUpdateOffered(versions)) << "versions compare as text";
    // Replacing one side with "null" withdraws the offer even though the two texts still differ,
    // so validity of both texts is part of the rule.
    versions.insert(s("ContentVersion"), s("null"));
    EXPECT_FALSE(isContentUpdateOffered(versions));

    for (const char *author : {"", "(null)", "null"}) {
        ProductRecord a = ready();
        a.insert(s("author"), s(author));
        const TileState tile = configure(s("7"), a, on(Grid::Library));
        EXPECT_FALSE(tile.authorVisible) << author;
        EXPECT_TRUE(tile.authorText.isEmpty()) << "nothing left from another product";
    }
    ProductRecord capital = ready();
    // The placeholder test for authors respects case: "null" hides the author, "Null" is taken as
    // a real name. Only the end of the text is compared, because the author is shown after other
    // text.
    capital.insert(s("author"), s("Null"));
    const TileState shown = configure(s("7"), capital, on(Grid::Library));
    EXPECT_TRUE(shown.authorVisible);
    EXPECT_TRUE(shown.authorText.endsWith(s(" Null")));

    // Titles reject the same kind of placeholders, here with the upper-case "NULL", and come out
    // empty rather than showing the placeholder.
    for (const char *title : {"NULL", "(null)", ""}) {
        ProductRecord t = ready();
        t.insert(s("title"), s(title));
        EXPECT_TRUE(configure(s("7"), t, on(Grid::Library)).title.isEmpty()) << title;
    }
    EXPECT_TRUE(configure(s("7"), ProductRecord(), on(Grid::Library)).title.isEmpty()) << "no record";
}

// The tile's update button and the tap's prompt share this rule: both versions
// valid texts and not the same text, each value read as its stored text form.
TEST(LibraryTileConfiguration, ContentUpdateIsOfferedByTheStoredTextsOfBothVersions)
{
    // An invalid QVariant marks a key that is to be left out of the record, as opposed to one
    // stored with an empty or null value.
    const QVariant missing;
    const struct
    {
        // announced is stored as ContentVersion and onDisk as NewContentVersion, so the key with
        // "New" in its name holds the version already present. Swapping the two would go unnoticed
        // in most rows, as the rule is nearly symmetric.
        QVariant announced, onDisk;
        bool offered;
    } cases[] = {
        {s("4"), s("3"), true},
        {s("3"), s("3"), false},
        {s(""), s("3"), false},
        {s("4"), s(""), false},
        {s("0"), s("3"), true},
        {s("(null)"), s("3"), false},
        {s("null"), s("3"), false},
        {s("4"), s("NULL"), false},
        {s("Null"), s("3"), false},
        {missing, s("3"), false},
        {s("4"), missing, false},
        {QVariant::fromValue(nullptr), s("3"), false},
        {s("version 4"), s("version 4"), false},
        {s("version 4"), s("version  4"), true},
        {s(" 3"), s("3"), true},
        {2.5, s("2.5"), false},
        {2.0, s("2"), false},
        {2.0, s("2.0"), true},
        {4, s("3"), true},
        {true, s("1"), false},
        {false, s("3"), true},
    };
    // Numbers and booleans are turned into text before comparing. The double 2.0 reads as "2", so
    // it equals "2" and differs from "2.0"; true reads as "1" and so matches "1". Texts are not
    // trimmed, hence " 3" against "3" is an offer, and neither side has to be the higher one: "0"
    // against "3" offers too.
    for (const auto &c : cases) {
        ProductRecord r = ready();
        // ready() has no version keys, so skipping the insert really leaves the key absent. The
        // nullptr row is a valid QVariant and is inserted, which covers a key that is present but
        // null.
        if (c.announced.isValid())
            r.insert(s("ContentVersion"), c.announced);
        if (c.onDisk.isValid())
            r.insert(s("NewContentVersion"), c.onDisk);
        EXPECT_EQ(isContentUpdateOffered(r), c.offered)
            << c.announced.toString().toStdString() << " / " << c.onDisk.toString().toStdString();
        // No row sets ForceUpdate, so an offer must lead to the optional prompt and its absence
        // straight to opening. This ties the prompt to the same rule as the tile's button.
        EXPECT_EQ(launchFor(r), c.offered ? Launch::OptionalPrompt : Launch::Open);
    }
}

TEST(LibraryTileConfiguration, FolderRecordIsAFolderTileOnlyWhileOwnResourcesShow)
{
    const ProductRecord folder = record({{"folder", "true"}, {"title", "Week 3"}});
    Context context = on(Grid::Folder);
    context.myResourcesVisible = true;
    const TileState tile = configure(s("40"), folder, context);
    EXPECT_TRUE(tile.isFolder);
    EXPECT_EQ(tile.productId, s("40")) << "a folder tile on the folder grid has its id";
    EXPECT_EQ(tile.title, s("Week 3"));
    // Same record and grid, only the flag changes: "folder" being "true" does not suffice by
    // itself.
    context.myResourcesVisible = false;
    EXPECT_FALSE(configure(s("40"), folder, context).isFolder);
}

// showProgressBar is called on a bare tile, so each expectation comes from the progress text and
// the downloading flag alone.
TEST(LibraryTileOverlay, ShowProgressBar)
{
    struct Case
    {
        const char *progress; // nullptr: none stored
        const char *downloading;
        bool ring;
        double fraction;
        bool mask;
        const char *image;
    };
    // The ring shows for progress from 0 to 1, both ends included: "1.0" still draws a full ring.
    // "-1" means the plain download image without ring or mask, while other values outside the
    // range, such as "1.5" and "-0.5", give "archive". A missing progress counts as 0. Inside the
    // range the downloading flag picks "pause_download" or "download".
    const Case cases[] = {
        {"-1", "false", false, 0, false, "download"},    {"0.25", "true", true, 0.25, true, "pause_download"},
        {"0.25", "false", true, 0.25, true, "download"}, {"1.0", "true", true, 1.0, true, "pause_download"},
        {"1.5", "false", false, 0, false, "archive"},    {"-0.5", "false", false, 0, false, "archive"},
        {nullptr, "false", true, 0, true, "download"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.progress ? c.progress : "none");
        ProductRecord r = record({{"isProductDownloading", c.downloading}});
        if (c.progress)
            r.insert(s("productProgess"), s(c.progress));
        TileState tile;
        tile.mainButtonVisible = false;
        showProgressBar(tile, r);
        EXPECT_EQ(tile.ringVisible, c.ring);
        // The fraction has meaning only while the ring is visible, so rows without a ring leave it
        // unchecked.
        if (c.ring) {
            EXPECT_DOUBLE_EQ(tile.ringFraction, c.fraction);
        }
        EXPECT_EQ(tile.maskVisible, c.mask);
        EXPECT_EQ(tile.mainButtonImage, s(c.image));
        EXPECT_EQ(tile.actionState, s("download")) << "the label stays as configured";
    }
}

TEST(LibraryTileOverlay, HideMessageKeepsAValidMessage)
{
    // Builds a preprocessing entry as an optional map, where std::nullopt stands for no entry.
    // shouldAnimate "1" asks for moving dots.
    const auto entry = [](const char *message) {
        return std::optional<QVariantMap>(QVariantMap{{s("message"), s(message)}, {s("shouldAnimate"), s("1")}});
    };
    struct Case
    {
        std::optional<QVariantMap> entry;
        bool stays;
    };
    const Case cases[] = {
        {std::nullopt, false},  {entry("Stage 2"), true}, {entry(""), false},
        {entry("NULL"), false}, {entry("(null)"), false},
    };
    for (const Case &c : cases) {
        TileState tile;
        // The tile shows "Stage 1" before each call. The message survives hideMessage if the entry
        // holds a valid text, even a different one such as "Stage 2"; an absent entry, an empty
        // text, "NULL" and "(null)" let it go.
        showMessage(tile, s("Stage 1"), false, std::nullopt);
        // Set by hand after showMessage, so that a hideMessage that touched the dots would be
        // caught.
        tile.dotsAnimating = true;
        hideMessage(tile, c.entry);
        EXPECT_EQ(tile.messageVisible, c.stays);
        EXPECT_TRUE(tile.dotsAnimating) << "hiding leaves the dots alone";
    }
    TileState tile;
    // The animate argument is false, yet the dots move: an entry's shouldAnimate takes precedence
    // over the argument. Mask and spinner are no part of showing a message.
    showMessage(tile, s("Stage 1"), false, entry("Stage 1"));
    EXPECT_TRUE(tile.dotsAnimating) << "the entry asks for the dots";
    EXPECT_FALSE(tile.maskVisible);
    EXPECT_FALSE(tile.spinnerVisible);
}

TEST(LibraryTileOverlay, RefreshFollowsMessagesAndThemeDownloads)
{
    const ProductRecord book = ready("ePub");
    const QStringList themes{s("9")};
    // Unlike the helper in the previous test, this entry says "0", so a valid message must appear
    // with its dots still.
    const auto entry = [](const char *message) {
        return std::optional<QVariantMap>(QVariantMap{{s("message"), s(message)}, {s("shouldAnimate"), s("0")}});
    };
    TileState tile;
    refreshPreprocessingOverlay(tile, book, entry("Preparing"), {});
    EXPECT_TRUE(tile.messageVisible);
    EXPECT_EQ(tile.message, s("Preparing"));
    EXPECT_FALSE(tile.dotsAnimating);

    // Without a usable message the theme download supplies its own text with moving dots. The
    // second refresh runs on the same tile with no themes, which proves that the text is also
    // taken away once the download ends.
    for (const auto &e : {entry("NULL"), std::optional<QVariantMap>()}) {
        TileState t;
        refreshPreprocessingOverlay(t, book, e, themes);
        EXPECT_TRUE(t.messageVisible);
        EXPECT_EQ(t.message, CustomLocalizedString("ID_PREPROCESSING_MESSAGE_STAGE6"));
        EXPECT_TRUE(t.dotsAnimating);
        refreshPreprocessingOverlay(t, book, e, {});
        EXPECT_FALSE(t.messageVisible);
    }
    TileState notABook;
    // A message is put up first, so the refresh has to remove it actively. The theme is
    // downloading, but the type must be exactly "ePub" for that to count.
    showMessage(notABook, s("x"), false, std::nullopt);
    refreshPreprocessingOverlay(notABook, ready("EPUB"), std::nullopt, themes);
    EXPECT_FALSE(notABook.messageVisible) << "\"EPUB\" is not a book here";

    ProductRecord teacherEntry = book;
    // With this value configure leaves out the preprocessing message, although the entry is valid;
    // the same context shows it for the unchanged book on the next line.
    teacherEntry.insert(s("isAvlToTeachers"), s("2"));
    Context context = on(Grid::Library);
    context.preprocessingEntry = entry("Preparing");
    EXPECT_FALSE(configure(s("7"), teacherEntry, context).messageVisible);
    EXPECT_TRUE(configure(s("7"), book, context).messageVisible);
    context.grid = Grid::Folder;
    EXPECT_FALSE(configure(s("7"), book, context).messageVisible) << "the folder grid shows no overlay";
}

TEST(LibraryTileSelection, ClickAndLaunchOutcomes)
{
    // An empty optional is a product with no record at all, which is different from an empty
    // record.
    EXPECT_EQ(selectionFor(std::nullopt, {}), Selection::ContentMissing);
    ProductRecord notUnpacked = ready();
    notUnpacked.insert(s("isProductExtracted"), s("false"));
    EXPECT_EQ(selectionFor(notUnpacked, {}), Selection::OpenDetail);
    ProductRecord themeWithUpdate = ready("ePub");
    themeWithUpdate.insert(s("ContentVersion"), s("2"));
    themeWithUpdate.insert(s("NewContentVersion"), s("1"));
    EXPECT_EQ(selectionFor(themeWithUpdate, {s("9")}), Selection::Nothing) << "the theme test comes first";
    // The click leads to Launch even though an update is offered; whether to prompt is left to
    // launchFor, which is asked separately below.
    EXPECT_EQ(selectionFor(themeWithUpdate, {}), Selection::Launch);

    ProductRecord noTheme = ready();
    // Without a theme id the record matches no entry of the list, so a theme being downloaded
    // elsewhere does not block the click.
    noTheme.remove(s("readerThemeId"));
    EXPECT_EQ(selectionFor(noTheme, {s("9")}), Selection::Launch);

    EXPECT_EQ(launchFor(ready("ePub")), Launch::Open);
    EXPECT_EQ(launchFor(ready("video")), Launch::Open);
    ProductRecord forced = themeWithUpdate;
    forced.insert(s("ForceUpdate"), s("true"));
    EXPECT_EQ(launchFor(forced), Launch::ForcedPrompt);
    // "null" does not count as forced, so the prompt falls back to the optional one while the
    // offer itself stands.
    forced.insert(s("ForceUpdate"), s("null"));
    EXPECT_EQ(launchFor(forced), Launch::OptionalPrompt);

    struct Case
    {
        bool forced;
        int response;
        PromptOutcome outcome;
    };
    // 1001 updates the content in both prompts. 1000 depends on the prompt: it opens the product
    // when the update is optional and does nothing when it is forced, so a forced update cannot be
    // passed over. The other responses tried, 1002 and -1, end in Nothing.
    const Case answers[] = {
        {true, 1000, PromptOutcome::Nothing},  {true, 1001, PromptOutcome::UpdateContent},
        {false, 1000, PromptOutcome::Open},    {false, 1001, PromptOutcome::UpdateContent},
        {false, 1002, PromptOutcome::Nothing}, {true, -1, PromptOutcome::Nothing},
    };
    for (const Case &c : answers)
        EXPECT_EQ(promptOutcome(c.forced, c.response), c.outcome) << c.forced << " " << c.response;
}

TEST(LibraryTilesDownloadControl, OutcomeInOrderOfItsSteps)
{
    // Each row gives the inputs of downloadControlFor and all three parts of its answer: the
    // outcome, the text to store and the progress to show.
    struct Case
    {
        const char *name;
        ProductRecord record;
        qint64 item;
        bool online;
        int running;
        DownloadControl outcome;
        const char *stored; // the new "productProgess", "" when it stays
        double progress;
    };
    const ProductRecord notDownloaded = record({{"productProgess", "-1"}});
    const ProductRecord zero = record({{"productProgess", "0"}});
    const ProductRecord partial = record({{"productProgess", "0.4"}});
    const ProductRecord downloading = record({{"productProgess", "0.4"}, {"isProductDownloading", "true"}});
    // Each row sets up a case where a later step would answer differently. A stale index beats a
    // ready record, ready beats being offline, offline beats cancelling, and cancelling beats the
    // limit on running downloads. The limit itself lies at five: with 4 running a download starts,
    // with 5 or 6 it is refused. A refusal stores "-1" for progress "0" or "-1" but keeps 0.4; a
    // start turns "-1" into "0" and also keeps 0.4.
    const Case cases[] = {
        {"stale index", ready(), 3, true, 0, DownloadControl::ForceReload, "", 0},
        {"ready offline, five running", ready(), 0, false, 5, DownloadControl::Open, "", 0},
        {"offline start", notDownloaded, 0, false, 0, DownloadControl::Offline, "", 0},
        {"offline cancel", downloading, 0, false, 0, DownloadControl::Offline, "", 0},
        {"cancel with five running", downloading, 0, true, 5, DownloadControl::Cancel, "", 0.4},
        {"refused from -1", notDownloaded, 0, true, 5, DownloadControl::Refused, "-1", 0},
        {"refused from 0", zero, 0, true, 5, DownloadControl::Refused, "-1", 0},
        {"refused from 0.4", partial, 0, true, 6, DownloadControl::Refused, "", 0.4},
        {"start from -1", notDownloaded, 2, true, 4, DownloadControl::Start, "0", 0},
        {"start from 0.4", partial, 0, true, 0, DownloadControl::Start, "", 0.4},
    };
    for (const Case &c : cases) {
        int connectivityAsked = 0;
        // The 3 is the item count, so 0 to 2 are valid positions and item 3 is the first stale
        // one. Connectivity is passed as a callback rather than a value, which lets the test count
        // how often it is asked.
        const DownloadControlStep step = downloadControlFor(
            c.record, c.item, 3,
            [&] {
                ++connectivityAsked;
                return c.online;
            },
            c.running);
        EXPECT_EQ(step.outcome, c.outcome) << c.name;
        EXPECT_EQ(step.storedProgress, s(c.stored)) << c.name;
        EXPECT_NEAR(step.progress, c.progress, 1e-6) << c.name;
        // Connectivity is asked only past the stale and ready tests.
        const bool asked = c.outcome != DownloadControl::ForceReload && c.outcome != DownloadControl::Open;
        // Exactly one question is allowed, so that a single step cannot work with two different
        // answers.
        EXPECT_EQ(connectivityAsked, asked ? 1 : 0) << c.name;
    }
}

// The calls on this tile build on each other: the ring fraction left by one step is the input of
// the next, so their order matters.
TEST(LibraryTilesDownloadControl, SettleAfterDownloadAndRingFraction)
{
    TileState tile;
    tile.spinnerVisible = true;
    tile.ringFraction = 0.3;
    // The record says not downloaded and stores no progress, so the fraction 0.3 already on the
    // tile keeps ring and mask, and the user still sees how far the download got. The spinner goes
    // in any case.
    hideBookDownloadingProgressAndArchive(tile, record({{"isProductDownloaded", "false"}}));
    EXPECT_FALSE(tile.spinnerVisible);
    EXPECT_TRUE(tile.ringVisible && tile.maskVisible);
    EXPECT_EQ(tile.actionState, s("download"));
    EXPECT_DOUBLE_EQ(tile.ringFraction, 0.3);
    // Once downloaded, ring and mask go although the fraction on the tile was still 0.3, and both
    // label and image change to "archive".
    hideBookDownloadingProgressAndArchive(tile, record({{"isProductDownloaded", "true"}}));
    EXPECT_FALSE(tile.ringVisible || tile.maskVisible);
    EXPECT_EQ(tile.actionState, s("archive"));
    EXPECT_EQ(tile.mainButtonImage, s("archive"));
    // Nothing received and nothing kept ("-1"): the download control alone, no empty ring.
    tile.ringFraction = 0;
    hideBookDownloadingProgressAndArchive(tile, record({{"isProductDownloaded", "false"}, {"productProgess", "-1"}}));
    EXPECT_FALSE(tile.ringVisible || tile.maskVisible);
    EXPECT_EQ(tile.actionState, s("download"));

    TileState spinner;
    // A "folder" key stored as "false" leaves the spinner off, while a record without the key
    // turns it on. An absent key is therefore not the same as "false" here.
    removeMaskImage(spinner, record({{"folder", "false"}}));
    EXPECT_FALSE(spinner.spinnerVisible);
    removeMaskImage(spinner, record({}));
    EXPECT_TRUE(spinner.spinnerVisible);

    // Finite values are clamped to 0 to 1, so 1.7 draws a full ring. Values that are not finite
    // draw nothing: infinity gives 0, not 1, which means that test has to come before the clamp.
    EXPECT_DOUBLE_EQ(drawnRingFraction(1.7), 1.0);
    EXPECT_DOUBLE_EQ(drawnRingFraction(-0.2), 0.0);
    EXPECT_DOUBLE_EQ(drawnRingFraction(std::nan("")), 0.0);
    EXPECT_DOUBLE_EQ(drawnRingFraction(INFINITY), 0.0);
    EXPECT_DOUBLE_EQ(drawnRingFraction(0.4), 0.4);
}
