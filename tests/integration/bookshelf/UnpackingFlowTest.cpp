// The demo library's real packages from a click to a product ready to open,
// with the product's detail screen on top: a reader book with its theme on
// disk or not, a video, and two downloads in a row.
#include "DownloadFlowFixture.h"
#include "support/TestText.h"
#include "support/TestThreadDatabase.h"

#include <QDir>
#include <QRegularExpression>

namespace {

class UnpackingFlow : public DownloadFlowFixture
{
protected:
    void SetUp() override
    {
        DownloadFlowFixture::SetUp();
        DemoCatalogue::setSize(demo.server(), 20, {});
        SessionState::shared().setStrToken(s("demo-token"));
    }

    // The detail screen of the product on top of the library.
    RecordingScreen *showDetail(const QString &id)
    {
        auto *detail = new RecordingScreen(ScreenKind::ProductDetail, id, &screens);
        PresentationStack::shared().append(detail);
        return detail;
    }

    bool isReady(const QString &id) { return flag(id, "isProductExtracted") == s("true"); }

    // Ready in the record and the row, unpacked, the package gone and nothing left beside it.
    void expectReady(const QString &id, const QStringList &files)
    {
        EXPECT_EQ(flag(id, "isArchived"), s("false")) << id.toStdString();
        EXPECT_EQ(rowValue(id, "isProductExtracted"), s("true")) << id.toStdString();
        EXPECT_EQ(rowValue(id, "isArchived"), s("false")) << id.toStdString();
        EXPECT_FALSE(QFileInfo::exists(contentFolder() + QLatin1Char('/') + id + s(".zip"))) << id.toStdString();
        for (const QString &file : files)
            EXPECT_TRUE(QFileInfo(contentFolder() + QLatin1Char('/') + id + QLatin1Char('/') + file).isFile())
                << id.toStdString() << " " << file.toStdString();
        EXPECT_TRUE(QDir(contentFolder())
                        .entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot)
                        .filter(QRegularExpression(s("^\\.")))
                        .isEmpty());
        EXPECT_FALSE(bookshelf->dicPreprocessingMessage().get().contains(id)) << id.toStdString();
    }

    static QStringList unpackEvents(const RecordingScreen *screen)
    {
        QStringList events;
        for (const QString &event : screen->events) {
            if (event == s("unzipped") || event == s("manage"))
                events << event;
        }
        return events;
    }
};

} // namespace

TEST_F(UnpackingFlow, AReaderBookHandsItsMissingThemeOverOrTellsTheDetailScreen)
{
    const QString id = s("101");
    const struct
    {
        const char *name;
        bool themeOnDisk;
        int themeRequests;
        QStringList detailEvents;
    } cases[] = {
        // Stage 1, stage 2 and the clearing each refresh the detail screen's
        // message ("manage"); the clearing arrives after the finishing step.
        // A missing theme is fetched: the unpacking itself tells the detail
        // screen nothing, the theme's arrival does.
        {"theme missing", false, 1, {s("manage"), s("manage"), s("manage"), s("unzipped"), s("manage")}},
        {"theme on disk", true, 0, {s("manage"), s("manage"), s("unzipped"), s("manage"), s("manage")}},
    };
    DemoCatalogue::setEntryValue(demo.server(), id, s("readerThemeId"), s("7"));
    for (const auto &c : cases) {
        if (c.themeOnDisk) {
            ASSERT_TRUE(onTestThread([] {
                return DatabaseConnect::insertOrUpdateReaderThemeInfoToTable(
                    {{s("readerThemeId"), s("7")}, {s("readerThemeVersion"), s("3")}});
            }));
        }
        QDir(contentFolder() + QLatin1Char('/') + id).removeRecursively();
        resetToCatalogue(id);
        demo.server().resetRequestCounts();
        RecordingScreen *detail = showDetail(id);

        bookshelf->onClickProductThumbnail(id, 0);
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return isReady(id); }, 15000)) << c.name;
        if (!c.themeOnDisk) {
            ASSERT_TRUE(
                TestSupport::runMainUntil([&] { return bookshelf->readerThemeData().get().contains(s("7")); }, 15000))
                << c.name;
            EXPECT_EQ(
                demo.server().lastQuery(s("/product/downloadReaderThemejsonAndAssets.htm")).value(s("readerThemeId")),
                s("7"));
        }
        settleQueues();
        EXPECT_EQ(themeRequests(), c.themeRequests) << c.name;
        EXPECT_EQ(unpackEvents(detail), c.detailEvents) << c.name;
        expectReady(id, {s("index.html"), s("pages/page-01.html"), s("styles/book.css"), s("scripts/reader.js"),
                         s("images/cover.png")});
        EXPECT_TRUE(ui.alertRequests.isEmpty()) << c.name;
        PresentationStack::shared().remove(detail);
    }
}

TEST_F(UnpackingFlow, AVideoTellsItsDetailScreenTwice)
{
    const QString id = s("103");
    addCatalogueProduct(id);
    ASSERT_EQ(flag(id, "productType"), s("video"));
    RecordingScreen *detail = showDetail(id);

    bookshelf->onClickProductThumbnail(id, 0);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return isReady(id); }, 15000));
    settleQueues();
    // The finishing step's pair, the plain path's own event, then the
    // clearing of the (absent) message.
    EXPECT_EQ(unpackEvents(detail), (QStringList{s("unzipped"), s("manage"), s("unzipped"), s("manage")}));
    EXPECT_EQ(themeRequests(), 0);
    EXPECT_TRUE(library->events.filter(s("message:")).isEmpty());
    expectReady(id, {s("index.html"), s("media/clip.mp4"), s("media/poster.png")});
    EXPECT_TRUE(ui.alertRequests.isEmpty());
}

TEST_F(UnpackingFlow, TwoDownloadsUnpackOneAfterTheOther)
{
    const QStringList ids{s("101"), s("103")};
    for (const QString &id : ids)
        addCatalogueProduct(id);
    for (const QString &id : ids)
        bookshelf->onClickProductThumbnail(id, 0);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return isReady(ids[0]) && isReady(ids[1]); }, 20000));
    settleQueues();
    expectReady(ids[0], {s("index.html"), s("pages/page-12.html")});
    expectReady(ids[1], {s("index.html"), s("media/clip.mp4")});
    // Each folder holds its own package's content only.
    EXPECT_FALSE(QFileInfo::exists(contentFolder() + s("/101/media")));
    EXPECT_FALSE(QFileInfo::exists(contentFolder() + s("/103/pages")));
    EXPECT_TRUE(ui.alertRequests.isEmpty());
}
