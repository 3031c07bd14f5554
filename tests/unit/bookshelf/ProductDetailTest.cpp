// What the product detail screen shows for a record, what its download action
// decides and how it reads the reading-statistics replies: pure functions.
#include "core/bookshelf/ProductDetail.h"
#include "core/util/LocalizedStrings.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ProductDetail;

namespace {

// Compares what the detail-screen functions decide for small hand-made inputs with written-out
// expectations. Three builders work in layers: detailRecord turns literal pairs into a record,
// readyBook uses it for a finished download, and with replaces one key, so that a row states just
// what differs from its base. Each test then walks a table, calls the function under test and
// checks the returned struct field by field. The functions return decisions as values, so no
// screen is needed. Tests that compare translated text first select the English table, which is
// shared state.
ProductRecord detailRecord(std::initializer_list<std::pair<const char *, const char *>> values)
{
    ProductRecord r;
    for (const auto &[key, value] : values)
        r.insert(s(key), s(value));
    return r;
}

// Downloaded and extracted together make the product ready. The downloading flag is also true, yet
// the ready rows expect Launch, so a finished product must not be taken for a running download.
// Both versions are 2, so no update is due until a test changes one. Theme 9 is the id the theme
// rows wait for.
ProductRecord readyBook(const char *type = "ebook")
{
    return detailRecord({{"productType", type},
                         {"isProductDownloaded", "true"},
                         {"isProductExtracted", "true"},
                         {"isProductDownloading", "true"},
                         {"productProgess", "1.0"},
                         {"readerThemeId", "9"},
                         {"ContentVersion", "2"},
                         {"NewContentVersion", "2"}});
}

// The record comes in by value, so the base stays as it was and can serve other rows. Inserting
// under an existing key replaces its value: with(fresh, "productProgess", "0") no longer holds -1.
// Calls can be nested to change several keys.
ProductRecord with(ProductRecord r, const char *key, const char *value)
{
    r.insert(s(key), s(value));
    return r;
}

} // namespace

// Runs stateFor on a record and a list of themes and checks the whole result, so that a change to
// one state cannot quietly move an element of another.
TEST(ProductDetailState, TheRecordDecidesTheLaunchStateAndItsElements)
{
    struct Case
    {
        const char *name;
        // Empty means that there is no record at all. That is not the same as a fresh one: without
        // a record the progress counts as 0, which gives DownloadPartSaved with its label, while a
        // stored -1 gives plain Download.
        std::optional<ProductRecord> record;
        // Ids of themes still awaited. They matter when one equals the record's readerThemeId.
        QStringList themes;
        LaunchState state;
        // A key of the string table, not the translated text, so this test needs no language.
        const char *title;
        const char *word;
        Look look;
        bool archive, spinner, label;
        // The rounded label value. It stays 0 in states that show no progress.
        long percent;
        // The update column stands for two fields, the update element and the mask, which must
        // appear together.
        bool update, barLater, darkBox;
    };
    // Progress -1 marks a download that has saved nothing, as opposed to 0, which already counts
    // as a saved part.
    const ProductRecord fresh = detailRecord({{"isProductDownloaded", "false"}, {"productProgess", "-1"}});
    // Rows go from no download to finished product. Progress 0.456 gives 46 while running. Types
    // are matched exactly here: link and LTI_TOOL give Link, but Link and External Resources
    // launch like a book. Awaiting theme 9 turns the spinner for both book and video, but disables
    // only the book. Versions are compared as text, so 2 and 2.0 differ and call for an update;
    // ForceUpdate then chooses between forced and optional. A version of "null" counts as no
    // version and calls for none.
    const Case cases[] = {
        {"nothing saved",
         fresh,
         {},
         LaunchState::Download,
         "ID_DOWNLOAD",
         "download",
         Look::None,
         false,
         false,
         false,
         0,
         false,
         false,
         true},
        {"no record: part saved at 0",
         std::nullopt,
         {},
         LaunchState::DownloadPartSaved,
         "ID_DOWNLOAD",
         "download",
         Look::None,
         false,
         false,
         true,
         0,
         false,
         false,
         true},
        {"progress 0",
         with(fresh, "productProgess", "0"),
         {},
         LaunchState::DownloadPartSaved,
         "ID_DOWNLOAD",
         "download",
         Look::None,
         false,
         false,
         true,
         0,
         false,
         false,
         true},
        {"progress abc reads 0",
         with(fresh, "productProgess", "abc"),
         {},
         LaunchState::DownloadPartSaved,
         "ID_DOWNLOAD",
         "download",
         Look::None,
         false,
         false,
         true,
         0,
         false,
         false,
         true},
        {"running at 0.456",
         with(with(fresh, "productProgess", "0.456"), "isProductDownloading", "true"),
         {},
         LaunchState::DownloadRunning,
         "ID_DOWNLOAD_CANCEL",
         "download",
         Look::None,
         false,
         false,
         true,
         46,
         false,
         true,
         false},
        {"unpacking",
         with(readyBook(), "isProductExtracted", "false"),
         {},
         LaunchState::Unpacking,
         "ID_START_READING",
         "",
         Look::Disabled,
         true,
         true,
         false,
         0,
         false,
         false,
         false},
        {"link",
         readyBook("link"),
         {},
         LaunchState::Link,
         "ID_START_READING",
         "launch",
         Look::Enabled,
         false,
         false,
         false,
         0,
         false,
         false,
         false},
        {"LTI tool",
         readyBook("LTI_TOOL"),
         {},
         LaunchState::Link,
         "ID_START_READING",
         "launch",
         Look::Enabled,
         false,
         false,
         false,
         0,
         false,
         false,
         false},
        {"External Resources is no link type here",
         readyBook("External Resources"),
         {},
         LaunchState::Launch,
         "ID_START_READING",
         "launch",
         Look::Enabled,
         true,
         false,
         false,
         0,
         false,
         false,
         false},
        {"a link type in other case",
         readyBook("Link"),
         {},
         LaunchState::Launch,
         "ID_START_READING",
         "launch",
         Look::Enabled,
         true,
         false,
         false,
         0,
         false,
         false,
         false},
        {"ready book",
         readyBook(),
         {},
         LaunchState::Launch,
         "ID_START_READING",
         "launch",
         Look::Enabled,
         true,
         false,
         false,
         0,
         false,
         false,
         false},
        {"book waiting for its theme",
         readyBook(),
         {s("9")},
         LaunchState::Launch,
         "ID_START_READING",
         "launch",
         Look::Disabled,
         true,
         true,
         false,
         0,
         false,
         false,
         false},
        {"video waiting for a theme ends enabled",
         readyBook("video"),
         {s("9")},
         LaunchState::Launch,
         "ID_START_READING",
         "launch",
         Look::Enabled,
         true,
         true,
         false,
         0,
         false,
         false,
         false},
        {"2 and 2.0 differ: forced",
         with(with(readyBook(), "NewContentVersion", "2.0"), "ForceUpdate", "true"),
         {},
         LaunchState::ForceUpdate,
         "ID_CONTENT_UPDATE_TITLE",
         "force_update",
         Look::Enabled,
         true,
         false,
         false,
         0,
         true,
         false,
         true},
        {"ForceUpdate false: optional",
         with(with(readyBook(), "ContentVersion", "3"), "ForceUpdate", "false"),
         {},
         LaunchState::OptionalUpdate,
         "ID_START_READING",
         "optional_update",
         Look::Enabled,
         true,
         false,
         false,
         0,
         true,
         false,
         true},
        {"null version: no update",
         with(readyBook(), "ContentVersion", "null"),
         {},
         LaunchState::Launch,
         "ID_START_READING",
         "launch",
         Look::Enabled,
         true,
         false,
         false,
         0,
         false,
         false,
         false},
    };
    for (const Case &c : cases) {
        // Names the row in a failure message, since all rows share the same check lines.
        SCOPED_TRACE(c.name);
        const DetailState state = stateFor(c.record, c.themes);
        EXPECT_EQ(state.state, c.state);
        EXPECT_EQ(state.launchTitleKey, s(c.title));
        EXPECT_EQ(state.word, s(c.word));
        EXPECT_EQ(state.look, c.look);
        EXPECT_EQ(state.archiveVisible, c.archive);
        EXPECT_EQ(state.spinnerTurning, c.spinner);
        EXPECT_EQ(state.progressLabelVisible, c.label);
        EXPECT_EQ(state.percentage, c.percent);
        EXPECT_EQ(state.updateVisible, c.update);
        // Uses the update column again: a mask without an update, or an update without its mask,
        // fails here.
        EXPECT_EQ(state.maskVisible, c.update);
        EXPECT_EQ(state.drawBarLater, c.barLater);
        EXPECT_EQ(state.darkLaunchBox, c.darkBox);
        // The image name is tied to the word only where an update is shown, for instance
        // force_update for both; other rows leave it open.
        if (c.update) {
            EXPECT_EQ(state.updateImage, state.word);
        }
    }
}

// Follows one fraction through both steps: percentageOf gives the label number and barPercentage
// limits that number for the bar.
TEST(ProductDetailState, PercentagesRoundHalvesAwayAndTheBarClamps)
{
    struct Case
    {
        // 0.125 is exact in binary, so 12.5 is a true half and the expected 13 really tests the
        // rounding direction.
        float fraction;
        long label, bar;
    };
    // Values that are not finite have no whole number to convert to, so the expected result is a
    // plain 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The label may leave the range while the bar may not: 1.5 reads 150 but fills 100, and -0.2
    // reads -20 but fills 0.
    const Case cases[] = {{0.125f, 13, 13}, {0.456f, 46, 46}, {1.5f, 150, 100}, {-0.2f, -20, 0},
                          {nan, 0, 0},      {inf, 0, 0},      {-inf, 0, 0},     {1.0f, 100, 100}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fraction);
        EXPECT_EQ(percentageOf(c.fraction), c.label);
        // The bar is worked out from the rounded label value and not from the fraction, so the two
        // cannot round differently.
        EXPECT_EQ(barPercentage(percentageOf(c.fraction)), c.bar);
    }
    // Both sides of the next check look up text, so the table has to be chosen before either is
    // built.
    LocalizedStrings::selectTable(s("en"));
    EXPECT_EQ(downloadPercentText(13), s("13") + CustomLocalizedString("ID_PERCENT_DOWNLOAD"));
}

// Checks the order in which downloadActionFor decides: a ready product opens first, then the
// connection is asked, then a running download is cancelled, and only then does the limit count.
TEST(ProductDetailDownload, TheActionFollowsReadinessConnectivityAndTheLimit)
{
    // The three records build on each other: nothing saved, then 0.3 saved, then the same 0.3
    // while running. That is why both later ones expect 30 percent.
    const ProductRecord none = detailRecord({{"isProductDownloaded", "false"}, {"productProgess", "-1"}});
    const ProductRecord saved = with(none, "productProgess", "0.3");
    const ProductRecord running = with(saved, "isProductDownloading", "true");
    struct Case
    {
        const char *name;
        ProductRecord record;
        bool online;
        // How many downloads count towards the limit. With 4 a new one may start, with 5 it is
        // refused.
        qsizetype counted;
        DownloadAction action;
        long percent;
        // The progress text the step hands back for storing. From -1 a start gives 0, and a
        // refusal gives -1 again, so the product still reads as having nothing saved.
        const char *stored;
    };
    // Running with 5 counted still cancels, because stopping must stay possible at the limit.
    // Refusing at 6 keeps the saved 30 percent. Offline wins over a running download and reports 0
    // percent, but a ready product opens even offline and with 9 counted.
    const Case cases[] = {
        {"-1 with 4 counted starts at 0", none, true, 4, DownloadAction::Start, 0, "0"},
        {"-1 with 5 counted is refused and shows none", none, true, 5, DownloadAction::Refused, 0, "-1"},
        {"0.3 with 6 counted is refused and keeps its part", saved, true, 6, DownloadAction::Refused, 30, ""},
        {"0.3 resumes", saved, true, 0, DownloadAction::Start, 30, ""},
        {"running with 5 counted cancels", running, true, 5, DownloadAction::Cancel, 30, ""},
        {"offline", running, false, 0, DownloadAction::Offline, 0, ""},
        {"ready opens offline too", readyBook(), false, 9, DownloadAction::Open, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Counts the calls of the connectivity question, which a plain flag could not show.
        int asked = 0;
        // The connection is passed as a function so that it is asked only when the decision
        // depends on it. The lambda captures locals by reference and is checked as soon as the
        // call returns.
        const DownloadStep step = downloadActionFor(
            c.record,
            [&] {
                ++asked;
                return c.online;
            },
            c.counted);
        EXPECT_EQ(step.action, c.action);
        EXPECT_EQ(step.percentage, c.percent);
        EXPECT_EQ(step.storedProgress, s(c.stored));
        // Opening must not ask at all. Every other action asks exactly once, so a second question
        // would fail as well.
        EXPECT_EQ(asked, c.action == DownloadAction::Open ? 0 : 1) << "connectivity asked only when reached";
    }
}

// Goes through the three steps of a reading-statistics reply: bookReadReply checks its shape,
// readingStepFor applies the accepted figures, and readyStateOnError sets the launch element when
// there are none.
TEST(ProductDetailStatistics, BookCompletionRepliesAreCheckedThenApplied)
{
    LocalizedStrings::selectTable(s("en"));
    // Builds the nesting the check expects: the code under status, and a list of records in
    // productInfo under data. The code is a variant so that a row can give it as text.
    const auto reply = [](const QVariantList &info, const QVariant &code = 200) {
        return QVariant(QVariantMap{{s("status"), QVariantMap{{s("code"), code}}},
                                    {s("data"), QVariantMap{{s("productInfo"), info}}}});
    };
    // Passing an invalid variant for the pages read leaves the key out altogether, which is how a
    // row tests an absent figure rather than a 0.
    const auto figures = [](const QVariant &percent, const QVariant &total, const QVariant &read) {
        QVariantMap m{{s("percentcompletion"), percent}, {s("totalpages"), total}};
        if (read.isValid())
            m.insert(s("totalpagesread"), read);
        return m;
    };

    // Failures and shapes: the code the error step gets.
    struct Shape
    {
        const char *name;
        // When the request failed this is the bare error number; otherwise it is the decoded body.
        QVariant reply;
        bool success;
        bool accepted;
        // Stays 0 for an accepted reply.
        int code;
    };
    // A failed request passes its own number on, 500 or 103. In a delivered body a status other
    // than 200 is passed on too, here 401, while a wrong shape gives 103. As only the last record
    // counts, a text in last place spoils the reply even though the record before it is sound.
    const Shape shapes[] = {
        {"several records: the last counts", reply({figures(1, 10, 1), figures(45.678, 300, 120)}), true, true, 0},
        {"status code as text", reply({figures(1, 10, 1)}, s("200")), true, true, 0},
        {"HTTP 500", QVariant(500), false, false, 500},
        {"no JSON object", QVariant(103), false, false, 103},
        {"status 401 in the body", reply({figures(1, 10, 1)}, 401), true, false, 401},
        {"empty productInfo", reply({}), true, false, 103},
        {"last element no object", reply({figures(1, 10, 1), s("x")}), true, false, 103},
        {"data no object", QVariant(QVariantMap{{s("status"), QVariantMap{{s("code"), 200}}}, {s("data"), 3}}), true,
         false, 103},
    };
    for (const Shape &c : shapes) {
        SCOPED_TRACE(c.name);
        const ReplyOutcome outcome = bookReadReply(c.reply, c.success);
        EXPECT_EQ(outcome.accepted, c.accepted);
        EXPECT_EQ(outcome.errorCode, c.code);
    }
    // The accepted value is the last record unchanged: 45.678 is not rounded yet, because the
    // later step needs the decimals.
    EXPECT_EQ(bookReadReply(reply({figures(1, 10, 1), figures(45.678, 300, 120)}), true).value,
              figures(45.678, 300, 120));

    // Applying a record to a ready book, and where it changes nothing.
    struct Apply
    {
        const char *name;
        // Empty until a reply has been accepted; this reads as Unusable.
        std::optional<QVariantMap> figures;
        ProductRecord record;
        // The launch word before the step. It decides whether the figures may be applied at all.
        const char *word;
        QStringList themes;
        Reading reading;
        // The percentage cut to a whole number, not rounded: 45.678 gives 45.
        long whole;
        bool label;
        const char *wordAfter;
    };
    // Started is the only outcome that shows the label. 0.5 cuts to 0 and counts as not started.
    // No pages at all, or 6 read of 5, make the figures Unusable, while an absent page count is
    // taken as 0 and accepted. Unchanged is different from Unusable: a forced update, an awaited
    // theme or a product not downloaded leaves the launch element alone even though the figures
    // are good. An optional update does take them and keeps its word.
    const Apply applies[] = {
        {"45.678 of 300/120",
         figures(45.678, 300, 120),
         readyBook(),
         "launch",
         {},
         Reading::Started,
         45,
         true,
         "launch"},
        {"0.5 is not started",
         figures(0.5, 300, 1),
         readyBook(),
         "launch",
         {},
         Reading::NotStarted,
         0,
         false,
         "launch"},
        {"pages read missing counts 0",
         figures(10, 300, QVariant()),
         readyBook(),
         "launch",
         {},
         Reading::Started,
         10,
         true,
         "launch"},
        {"totalpages 0", figures(10, 0, 0), readyBook(), "launch", {}, Reading::Unusable, 0, false, "launch"},
        {"more read than there are",
         figures(10, 5, 6),
         readyBook(),
         "launch",
         {},
         Reading::Unusable,
         0,
         false,
         "launch"},
        {"none accepted yet", std::nullopt, readyBook(), "launch", {}, Reading::Unusable, 0, false, "launch"},
        {"under a forced update",
         figures(50, 10, 5),
         readyBook(),
         "force_update",
         {},
         Reading::Unchanged,
         0,
         false,
         "force_update"},
        {"optional update keeps its word",
         figures(50, 10, 5),
         readyBook(),
         "optional_update",
         {},
         Reading::Started,
         50,
         true,
         "optional_update"},
        {"theme downloading",
         figures(50, 10, 5),
         readyBook(),
         "launch",
         {s("9")},
         Reading::Unchanged,
         0,
         false,
         "launch"},
        {"not downloaded",
         figures(50, 10, 5),
         detailRecord({{"isProductDownloaded", "false"}}),
         "download",
         {},
         Reading::Unchanged,
         0,
         false,
         "download"},
    };
    for (const Apply &c : applies) {
        SCOPED_TRACE(c.name);
        const ReadingStep step = readingStepFor(c.figures, c.record, s(c.word), c.themes);
        EXPECT_EQ(step.reading, c.reading);
        EXPECT_EQ(step.wholePercent, c.whole);
        EXPECT_EQ(step.labelVisible, c.label);
        EXPECT_EQ(step.word, s(c.wordAfter));
    }
    // The label rounds to two decimals, 45.678 to 45.68, while the whole percentage of the same
    // record is cut to 45. The two must not be derived from each other.
    EXPECT_EQ(readingStepFor(figures(45.678, 300, 120), readyBook(), s("launch"), {}).labelText,
              s("45.68") + CustomLocalizedString("ID_PERCENT_COMPLETION"));

    // The error step: the ready state of a ready product only.
    const ReadyState plain = readyStateOnError(readyBook(), s("launch"));
    EXPECT_TRUE(plain.changes);
    EXPECT_EQ(plain.titleKey, s("ID_START_READING"));
    EXPECT_EQ(plain.word, s("launch"));
    const ReadyState forced = readyStateOnError(readyBook(), s("force_update"));
    // A forced update also keeps its own title; the start-reading title would hide that reading
    // has to wait.
    EXPECT_EQ(forced.titleKey, s("ID_CONTENT_UPDATE_TITLE"));
    EXPECT_EQ(forced.word, s("force_update"));
    EXPECT_EQ(readyStateOnError(readyBook(), s("optional_update")).word, s("optional_update"));
    // A product that is not downloaded keeps its download element, so the error step must report
    // no change.
    EXPECT_FALSE(readyStateOnError(detailRecord({{"isProductDownloaded", "false"}}), s("download")).changes);
}

// Checks how four counts become three tiles and when the area with them appears.
TEST(ProductDetailStatistics, AnnotationTilesAddTheNotesAndShowWhenACountIsThere)
{
    LocalizedStrings::selectTable(s("en"));
    struct Case
    {
        const char *name;
        QVariantMap counts;
        const char *bookmarks, *highlights, *notes;
        // Whether the area is shown is separate from the tiles, which are made in any case.
        bool shown;
    };
    // The notes tile adds both note counts, 2 + 3 = 5. Bookmark and highlight counts of 0 still
    // show the area, but note counts of 0 alone do not. The text "null" reads as 0, and a count
    // given as text is added like a number, so the last row has 0 + 1 = 1 note.
    const Case cases[] = {
        {"2 + 3 notes",
         {{s("bookmarkcount"), 4}, {s("highlightcount"), 7}, {s("stickynotecount"), 2}, {s("tabnotecount"), 3}},
         "4",
         "7",
         "5",
         true},
        {"all 0",
         {{s("bookmarkcount"), 0}, {s("highlightcount"), 0}, {s("stickynotecount"), 0}, {s("tabnotecount"), 0}},
         "0",
         "0",
         "0",
         true},
        {"only notes, 0", {{s("stickynotecount"), 0}, {s("tabnotecount"), 0}}, "0", "0", "0", false},
        {"empty", {}, "0", "0", "0", false},
        {"null texts", {{s("bookmarkcount"), s("null")}, {s("tabnotecount"), s("1")}}, "0", "0", "1", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const AnnotationTiles tiles = annotationTilesFor(c.counts);
        // Stops the test on a wrong size, because the lines below index the list and need all
        // three tiles.
        ASSERT_EQ(tiles.tiles.size(), 3);
        // The order of the tiles is fixed: bookmarks, highlights, notes.
        EXPECT_EQ(tiles.tiles.at(0).value(s("stats")).toString(), s(c.bookmarks));
        EXPECT_EQ(tiles.tiles.at(1).value(s("stats")).toString(), s(c.highlights));
        EXPECT_EQ(tiles.tiles.at(2).value(s("stats")).toString(), s(c.notes));
        EXPECT_EQ(tiles.showArea, c.shown);
    }
    // Even without counts the tiles carry their image names and titles.
    const AnnotationTiles tiles = annotationTilesFor({});
    EXPECT_EQ(tiles.tiles.at(0).value(s("image")).toString(), s("bookmark"));
    EXPECT_EQ(tiles.tiles.at(1).value(s("image")).toString(), s("highlight"));
    EXPECT_EQ(tiles.tiles.at(2).value(s("image")).toString(), s("notes"));
    EXPECT_EQ(tiles.tiles.at(2).value(s("type")).toString(), CustomLocalizedString("ID_NOTES"));

    // The reply's shape.
    const auto reply = [](const QVariant &data) {
        return QVariant(QVariantMap{{s("status"), QVariantMap{{s("code"), 200}}}, {s("data"), data}});
    };
    const QVariantMap counts{{s("bookmarkcount"), 1}};
    EXPECT_TRUE(annotationReply(reply(QVariantList{QVariantMap{{s("productInfo"), counts}}}), true).accepted);
    // An empty list and a productInfo that is no object both count as a wrong shape, 103, while a
    // failed request keeps its own 404.
    EXPECT_EQ(annotationReply(reply(QVariantList{}), true).errorCode, 103);
    EXPECT_EQ(annotationReply(reply(QVariantList{QVariantMap{{s("productInfo"), 1}}}), true).errorCode, 103);
    EXPECT_EQ(annotationReply(QVariant(404), false).errorCode, 404);
    // Reads a leading whole number: blanks are skipped, the sign is kept and reading stops at the
    // first other character, so 45.678 gives 45. Text without a number gives 0 and no error.
    EXPECT_EQ(integerValue(s(" -12abc")), -12);
    EXPECT_EQ(integerValue(s("45.678")), 45);
    EXPECT_EQ(integerValue(s("x")), 0);
}
