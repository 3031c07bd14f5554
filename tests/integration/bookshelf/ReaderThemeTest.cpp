// Reader themes against the demo tenant: fetched and put in place when a book
// is made ready, replaced by a newer version at the next synchronisation,
// never lost to a bad package or a failed download, and a failure reported
// once until a download is requested online again.
#include "DownloadFlowFixture.h"
#include "support/TestText.h"
#include "support/TestThreadDatabase.h"

#include "DemoCatalogue.h"
#include "DemoReaderThemes.h"
#include "core/bookshelf/ReaderThemesDownloadServices.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/state/DataFolders.h"
#include "core/util/LocalizedStrings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const char kThemePath[] = "/product/downloadReaderThemejsonAndAssets.htm";

class ReaderThemes : public DownloadFlowFixture
{
protected:
    void SetUp() override
    {
        DownloadFlowFixture::SetUp();
        DemoCatalogue::setSize(demo.server(), 20, {});
        SessionState::shared().setStrToken(s("demo-token"));
        SessionState::shared().setIsUserLoggedIn(true);
        WebServices::singletonInstance()->arrUserProductIDs().set({s("101")});
    }

    void TearDown() override
    {
        ReaderThemesDownloadServices::resetForTesting();
        SessionState::shared().setIsUserLoggedIn(false);
        DownloadFlowFixture::TearDown();
    }

    QString themes() const { return DataFolders::shared().readerThemesDownloadPath(); }
    QString versionOnDisk() const
    {
        QFile file(themes() + s("/t1/version.json"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QString versionInMemory() const
    {
        return bookshelf->readerThemeData().get().value(s("t1")).value(s("readerThemeVersion")).toString();
    }
    static QString versionInRow()
    {
        return onTestThread([] { return DatabaseConnect::getReaderThemeDataForReaderThemeWithId(s("t1")); })
            .value(s("readerThemeVersion"))
            .toString();
    }
    bool listed() const { return bookshelf->arrReaderThemesDownloading().get().contains(s("t1")); }

    // Product 101, an unpacked e-book of theme t1 in the version given.
    void readyBook(const QString &version)
    {
        if (!bookshelf->bookShelfProductsData().get().contains(s("101")))
            addCatalogueProduct(s("101"));
        bookshelf->bookShelfProductsData().modify([&](auto &records) {
            records[s("101")].insert(s("isProductDownloaded"), s("true"));
            records[s("101")].insert(s("isProductExtracted"), s("true"));
            records[s("101")].insert(s("readerThemeId"), s("t1"));
            records[s("101")].insert(s("readerThemeVersion"), version);
        });
    }

    // One synchronisation pass, to its end: the theme handed over and finished.
    void syncAndWait()
    {
        BookshelfManager::startReaderThemeSyncProcess();
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return listed(); }, 15000));
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return !listed(); }, 15000));
        settleQueues();
    }

    // Everything the themes folder holds, hidden names included.
    QStringList themeFolderItems() const
    {
        return QDir(themes()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
};

} // namespace

TEST_F(ReaderThemes, ABookMadeReadyFetchesItsThemeAndTheDetailScreenHearsOfIt)
{
    DemoCatalogue::setEntryValue(demo.server(), s("101"), s("readerThemeId"), s("t1"));
    DemoCatalogue::setEntryValue(demo.server(), s("101"), s("readerThemeVersion"), s("1"));
    addCatalogueProduct(s("101"));
    auto *detail = new RecordingScreen(ScreenKind::ProductDetail, s("101"), &screens);
    PresentationStack::shared().append(detail);

    bookshelf->onClickProductThumbnail(s("101"), 0);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return versionInMemory() == s("1"); }, 20000));
    settleQueues();

    EXPECT_EQ(demo->lastQuery(s(kThemePath)).value(s("readerThemeId")), s("t1"));
    EXPECT_EQ(demo->lastQuery(s(kThemePath)).value(s("devicetype")), s("9"));
    EXPECT_TRUE(QFileInfo(themes() + s("/t1/ostrel-0.3.9.css")).isFile());
    EXPECT_TRUE(versionOnDisk().contains(s("\"1\"")));
    EXPECT_EQ(versionInRow(), s("1"));
    EXPECT_FALSE(listed());
    // Only the theme folder is left: no package, unpack folder or set-aside folder.
    EXPECT_EQ(themeFolderItems(), QStringList{s("t1")});
    // The theme's refresh comes last: the launch state, then the overlay.
    ASSERT_GE(detail->events.size(), 2);
    EXPECT_EQ(detail->events.mid(detail->events.size() - 2), (QStringList{s("unzipped"), s("manage")}));
    EXPECT_TRUE(ui.alertRequests.isEmpty());
}

// An ePub opens in the reader too, which refuses it without its theme: the
// theme comes when the ePub is made ready and is renewed at a synchronisation.
TEST_F(ReaderThemes, AnEPubFetchesItsThemeWhenMadeReadyAndWhenANewerOneIsNamed)
{
    for (const auto &[key, value] : {std::pair{"productType", "ePub"}, std::pair{"renderMetadata", "epub"},
                                     std::pair{"readerThemeId", "t1"}, std::pair{"readerThemeVersion", "1"}})
        DemoCatalogue::setEntryValue(demo.server(), s("101"), s(key), s(value));
    addCatalogueProduct(s("101"));

    bookshelf->onClickProductThumbnail(s("101"), 0);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return versionInMemory() == s("1"); }, 20000));
    settleQueues();
    EXPECT_EQ(demo->lastQuery(s(kThemePath)).value(s("readerThemeId")), s("t1"));
    EXPECT_TRUE(QFileInfo(themes() + s("/t1/ostrel-0.3.9.css")).isFile());
    EXPECT_FALSE(listed());

    DemoReaderThemes::setVersion(demo.server(), s("t1"), s("2"));
    readyBook(s("2"));
    syncAndWait();
    EXPECT_EQ(versionInMemory(), s("2"));
    EXPECT_EQ(versionInRow(), s("2"));
    EXPECT_TRUE(ui.alertRequests.isEmpty());
}

TEST_F(ReaderThemes, ANewerVersionReplacesTheThemeAndABadPackageLosesNothing)
{
    readyBook(s("1"));
    syncAndWait();
    ASSERT_EQ(versionInMemory(), s("1"));
    QFile stray(themes() + s("/t1/left-from-version-1.css"));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();

    // The same version again: nothing is requested.
    demo->resetRequestCounts();
    BookshelfManager::startReaderThemeSyncProcess();
    settleQueues();
    EXPECT_EQ(demo->requestCount(s(kThemePath)), 0);
    EXPECT_FALSE(listed());

    // A newer version replaces the folder whole, the table entry and the row.
    DemoReaderThemes::setVersion(demo.server(), s("t1"), s("2"));
    readyBook(s("2"));
    syncAndWait();
    EXPECT_EQ(versionInMemory(), s("2"));
    EXPECT_EQ(versionInRow(), s("2"));
    EXPECT_TRUE(versionOnDisk().contains(s("\"2\"")));
    EXPECT_FALSE(QFileInfo::exists(themes() + s("/t1/left-from-version-1.css")));
    EXPECT_EQ(themeFolderItems(), QStringList{s("t1")});

    // A reply that is no zip: the theme in use stays, the id leaves the list, no message.
    DemoFault notZip;
    notZip.path = s(kThemePath);
    notZip.body = "<html>maintenance</html>";
    demo->addFault(notZip);
    readyBook(s("3"));
    syncAndWait();
    EXPECT_EQ(versionInMemory(), s("2"));
    EXPECT_EQ(versionInRow(), s("2"));
    EXPECT_TRUE(versionOnDisk().contains(s("\"2\"")));
    EXPECT_TRUE(QFileInfo(themes() + s("/t1/ostrel-0.3.9.css")).isFile());
    EXPECT_FALSE(QFileInfo::exists(themes() + s("/t1_temp")));
    EXPECT_TRUE(ui.alertRequests.isEmpty());
}

TEST_F(ReaderThemes, AFailedOrCancelledDownloadUnlistsTheThemeAndLeavesNoFile)
{
    // 404: one message, the id unlisted, no file.
    DemoFault missing;
    missing.path = s(kThemePath);
    missing.status = 404;
    demo->addFault(missing);
    readyBook(s("1"));
    syncAndWait();
    EXPECT_EQ(alertMessages().size(), 1);
    EXPECT_TRUE(themeFolderItems().isEmpty());
    EXPECT_TRUE(versionInMemory().isEmpty());
    EXPECT_TRUE(versionInRow().isEmpty());

    // A slow download cancelled: no message, nothing left, the transfer gone.
    ui.alertRequests.clear();
    DemoFault slow;
    slow.path = s(kThemePath);
    slow.delayMs = 3000;
    demo->addFault(slow);
    BookshelfManager::startReaderThemeSyncProcess();
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return listed(); }, 15000));
    bookshelf->cancelDownloadReaderThemeZipFile(s("t1"));
    EXPECT_FALSE(listed());
    EXPECT_FALSE(ReaderThemesDownloadServices::sharedInstance().isDownloading(s("t1")));
    settleQueues();
    EXPECT_TRUE(ui.alertRequests.isEmpty());
    EXPECT_TRUE(themeFolderItems().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(ReaderThemePaths::partialPackage(s("t1"))));
}

TEST_F(ReaderThemes, ThemeIdsThatCannotNameAFileAreNeverRequested)
{
    demo->resetRequestCounts();
    for (const char *id : {"", ".", "..", "../x", "a/b"}) {
        bookshelf->readerThemes().startReaderThemeDownloadingProcessWithProductData(s(id));
        EXPECT_TRUE(bookshelf->arrReaderThemesDownloading().get().isEmpty()) << id;
        EXPECT_TRUE(ReaderThemePaths::package(s(id)).isEmpty()) << id;
    }
    settleQueues();
    EXPECT_EQ(demo->requestCount(s(kThemePath)), 0);
}

TEST_F(ReaderThemes, OneFailureMessageUntilADownloadIsRequestedOnline)
{
    readyBook(s("1"));
    const QString offlineText = CustomLocalizedString("ID_DEVICE_ACCESS_LIVE_INTERNET_MSG");
    const auto codeText = [](int code) { return s("COD %1: ").arg(code); };
    const auto fault = [&](int status, bool drop) {
        DemoFault f;
        f.path = s(kThemePath);
        f.status = status;
        f.drop = drop;
        demo->addFault(f);
    };
    // A folder where the package goes: the 200 reply leaves no file there.
    const QString blocked = ReaderThemePaths::package(s("t1")) + s("/in-the-way");
    struct Step
    {
        const char *name;
        bool offline;
        std::function<void()> arrange;
        QStringList messages; // all so far
    };
    const QList<Step> steps{
        // Asked while offline, it is still sent; its failure shows the offline alert.
        {"offline", true, [&] { fault(0, true); }, {offlineText}},
        // Asked offline again: the message is not re-armed.
        {"offline again", true, [&] { fault(404, false); }, {offlineText}},
        // Asked online: re-armed, and a 200 that leaves no file is a failure with its code.
        {"online, no file", false, [&] { ASSERT_TRUE(QDir().mkpath(blocked)); }, {offlineText, codeText(200)}},
        {"online, 404", false, [&] { fault(404, false); }, {offlineText, codeText(200), codeText(404)}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        Reachability::setForcedOffline(step.offline);
        step.arrange();
        syncAndWait();
        QDir(QFileInfo(blocked).path()).removeRecursively();
        const QStringList shown = alertMessages();
        ASSERT_EQ(shown.size(), step.messages.size()) << shown.join(QLatin1Char('|')).toStdString();
        for (qsizetype i = 0; i < shown.size(); ++i)
            EXPECT_TRUE(shown.at(i).startsWith(step.messages.at(i))) << shown.at(i).toStdString();
        EXPECT_TRUE(themeFolderItems().isEmpty());
    }
}

TEST_F(ReaderThemes, AFailureRefreshesTheDetailScreenOfItsThemeAndOnlyTheMessagesOfAnother)
{
    readyBook(s("1"));
    addCatalogueProduct(s("102"));
    struct Case
    {
        const char *shownTheme;
        QStringList events;
    };
    for (const Case &c : {Case{"t1", {s("setProductData"), s("manage")}}, Case{"t2", {s("manage")}}}) {
        SCOPED_TRACE(c.shownTheme);
        bookshelf->bookShelfProductsData().modify(
            [&](auto &records) { records[s("102")].insert(s("readerThemeId"), s(c.shownTheme)); });
        auto *detail = new RecordingScreen(ScreenKind::ProductDetail, s("102"), &screens);
        PresentationStack::shared().append(detail);
        DemoFault cut;
        cut.path = s(kThemePath);
        cut.drop = true;
        demo->addFault(cut);
        syncAndWait();
        EXPECT_EQ(detail->events.join(QLatin1Char(' ')).toStdString(), c.events.join(QLatin1Char(' ')).toStdString());
        PresentationStack::shared().remove(detail);
    }
}
