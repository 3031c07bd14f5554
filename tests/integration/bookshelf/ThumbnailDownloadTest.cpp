// The thumbnail step of a sign-in against the demo tenant's pictures: files,
// failures, the four workers and the update path of a second run.
#include "DemoCatalogue.h"
#include "DemoServer.h"
#include "core/app/AppSetup.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/bookshelf/CatalogueEntryFields.h"
#include "core/bookshelf/ImageDownloader.h"
#include "core/bookshelf/PendingTasks.h"
#include "core/bookshelf/ProductThumbnailDownload.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"
#include "core/state/Queues.h"
#include "platform/Reachability.h"
#include "support/TestSupport.h"
#include "support/TestText.h"
#include "support/TestThreadDatabase.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QMutex>

#include <QFileInfo>
#include <gtest/gtest.h>

#include <atomic>

namespace {

// Runs the thumbnail step against a demo server and compares its outcome with the picture files,
// the product table, the shelf's records and the server's request counts. Entries built from the
// demo catalogue go through runStep, which waits for the completion, the workers and the queued
// merges before a test looks at any result. Faults added to the server make pictures fail, stall
// or arrive slowly. The list and its mutex here collect log lines while one test has its own
// message handler installed.
QMutex logMutex;
QStringList logLines;

// Qt calls the handler on whichever thread logs, so the append is done under the mutex.
void recordLogLine(QtMsgType, const QMessageLogContext &, const QString &message)
{
    QMutexLocker lock(&logMutex);
    logLines << message;
}

class ThumbnailDownload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(TestSupport::startAccountAgainst(demo.server(), false, &error)) << error.toStdString();
        folder = DataFolders::shared().dataDownloadPath();
        // The limits belong to the downloader as a whole, not to one test, so they are kept here
        // and put back in TearDown after a test has shortened them.
        savedLimits = ImageDownloader::limits();
    }
    void TearDown() override
    {
        // Waits first, because a test may end with fetches still running. Their merges have to
        // land before the limits change and before the demo server is destroyed with the fixture.
        ImageDownloadQueue::waitForAllWorkers(30000);
        settle();
        ImageDownloader::setLimits(savedLimits);
        TestSupport::clearBundleOverlay();
    }

    // Work on the main queue can post to the database queue and the other way round, so draining
    // each once is not enough. Three rounds follow such a chain back and forth, and the last pass
    // delivers what the final database drain posted to the main queue.
    static void settle()
    {
        for (int round = 0; round < 3; ++round) {
            TestSupport::processMainQueue();
            Queues::shared().databaseQueue().drain();
        }
        TestSupport::processMainQueue();
    }

    // Builds on the catalogue's own entry so that the picture addresses lead to the demo server.
    // The product id goes in as a number and the version as text; tests that need a different id
    // or title overwrite the value in the returned map.
    QVariantMap entry(int id, const QString &thumbnailVersion = s("1"))
    {
        QJsonObject json = DemoCatalogue::makeEntry(id, demo->baseUrl());
        json.remove(s("folder"));
        json.remove(s("parent"));
        json.insert(s("productId"), id);
        json.insert(s("thumbnailVersion"), thumbnailVersion);
        return json.toVariantMap();
    }

    // Runs one step to its completion and lets the merges settle; the flag it ended with.
    bool runStep(const QVariantList &entries, int *calls = nullptr)
    {
        // Atomic, because the completion may run on a different thread from the one that waits
        // here.
        std::atomic<int> count{0};
        std::atomic<bool> result{false};
        ProductThumbnailDownload::create(BookshelfManager::stores().records, BookshelfManager::singletonInstance())
            ->callForProductIconsDownload({{s("productdetail"), entries}}, [&](bool success) {
                // The flag is stored before the count is raised, so a waiter that sees a count
                // above 0 also sees the flag that belongs to it.
                result = success;
                ++count;
            });
        EXPECT_TRUE(TestSupport::runMainUntil([&] { return count.load() > 0; }, 20000));
        // The completion can come while other fetches are still running. Waiting for them keeps
        // the captured locals valid and lets a second, unwanted completion show up in the count,
        // which is why the count is read after this.
        ImageDownloadQueue::waitForAllWorkers(20000);
        settle();
        if (calls)
            *calls = count.load();
        return result.load();
    }

    QString picture(int id, const char *kind) const
    {
        // The kind carries its own leading underscore: 101 with "_GRID_THUMBNAIL" gives
        // 101_GRID_THUMBNAIL.png in the download folder.
        return folder + QLatin1Char('/') + QString::number(id) + QLatin1String(kind) + s(".png");
    }

    QString column(const char *name, int id)
    {
        const QVariantMap row = onTestThread(
            [&] { return DatabaseConnect::getProductsDataFromProductTableForProduct(QString::number(id)); });
        return row.isEmpty() ? s("<none>") : row.value(QLatin1String(name)).toString();
    }

    DemoServerScope demo;
    QString folder;
    ImageDownloader::Limits savedLimits;
};

} // namespace

TEST_F(ThumbnailDownload, PicturesStoredAndProductsMerged)
{
    QVariantMap withQuery = entry(102);
    // This is the grid picture's address, as the query read back below shows. 101 keeps its
    // address without a query, so both forms are fetched in one run.
    withQuery.insert(s("thumnailImage"), QString(withQuery.value(s("thumnailImage")).toString() + s("?size=big")));
    int calls = 0;
    EXPECT_TRUE(runStep({entry(101), withQuery}, &calls));
    EXPECT_EQ(calls, 1);
    for (int id : {101, 102}) {
        QFile grid(picture(id, "_GRID_THUMBNAIL"));
        ASSERT_TRUE(grid.open(QIODevice::ReadOnly));
        // These are the first four bytes of the PNG signature, so the file holds a picture and not
        // some other reply.
        EXPECT_TRUE(grid.readAll().startsWith("\x89PNG"));
        EXPECT_TRUE(QFile::exists(picture(id, "_LIST_THUMBNAIL")));
        EXPECT_EQ(column("title", id), entry(id).value(s("title")).toString());
        EXPECT_TRUE(BookshelfManager::singletonInstance()->bookShelfProductsData().get().contains(QString::number(id)));
    }
    // An address with a query gets its number after "&".
    const auto query = demo->lastQuery(s("/thumbnails/102_grid.png"));
    EXPECT_EQ(query.value(s("size")), s("big"));
    EXPECT_TRUE(query.contains(s("rand")));
}

TEST_F(ThumbnailDownload, FailedPicturesLeaveNoFileButTheProductListed)
{
    struct Case
    {
        const char *name;
        DemoFault fault;
    };
    const Case cases[] = {
        {"404 with a page", DemoFault{.path = s("/thumbnails/103_grid.png"),
                                      .status = 404,
                                      .body = QByteArray("<html><body>Not found</body></html>")}},
        {"list picture 500", DemoFault{.path = s("/thumbnails/103_list.png"), .status = 500}},
    };
    for (const Case &c : cases) {
        // Both cases use product 103, so files left from before are removed; otherwise the checks
        // for missing files would say nothing about this run.
        QFile::remove(picture(103, "_GRID_THUMBNAIL"));
        QFile::remove(picture(103, "_LIST_THUMBNAIL"));
        demo->addFault(c.fault);
        EXPECT_FALSE(runStep({entry(103)})) << c.name;
        // One failed picture costs the product both files: in the first case the list picture has
        // no fault of its own, and still neither file may remain.
        EXPECT_FALSE(QFile::exists(picture(103, "_GRID_THUMBNAIL"))) << c.name;
        EXPECT_FALSE(QFile::exists(picture(103, "_LIST_THUMBNAIL"))) << c.name;
        EXPECT_NE(column("title", 103), s("<none>")) << c.name;
        EXPECT_TRUE(BookshelfManager::singletonInstance()->bookShelfProductsData().get().contains(s("103"))) << c.name;
    }
    // The next run fetches the pictures again.
    demo->resetRequestCounts();
    EXPECT_TRUE(runStep({entry(103)}));
    EXPECT_EQ(demo->requestCount(s("/thumbnails/103_grid.png")), 1);
    EXPECT_TRUE(QFile::exists(picture(103, "_LIST_THUMBNAIL")));
}

TEST_F(ThumbnailDownload, StalledHostEndsTheStep)
{
    // The server holds its answer back for 3000 ms, while the fetch gives up after 500 ms without
    // data. The step therefore ends on the stall limit, long before the picture would arrive.
    ImageDownloader::setLimits({.connectTimeoutMs = 2000, .stallTimeoutMs = 500, .maxBodyBytes = 10 * 1024 * 1024});
    demo->addFault(DemoFault{.path = s("/thumbnails/104_grid.png"), .delayMs = 3000});
    int calls = 0;
    EXPECT_FALSE(runStep({entry(104)}, &calls));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(QFile::exists(picture(104, "_GRID_THUMBNAIL")));
    EXPECT_NE(column("title", 104), s("<none>"));
}

TEST_F(ThumbnailDownload, AtMostFourFetchesAtOnce)
{
    QVariantList entries;
    for (int id : {101, 102, 103, 104, 105, 106, 107, 108, 109, 113})
        entries.append(entry(id));
    // Every picture takes a while, so the workers overlap.
    DemoFault slow;
    slow.delayMs = 150;
    // Ten products with two pictures each make 20 requests, so the fault lasts for the whole run.
    // It is matched by the number the step adds to the query, not by a path.
    slow.count = 20;
    slow.query = s("rand=");
    demo->addFault(slow);
    EXPECT_TRUE(runStep(entries));
    EXPECT_EQ(demo->requestCount(), 20);
    EXPECT_LE(demo->maxInFlight(s("/thumbnails/")), 4);
    // Without this lower bound, a run that fetched one picture after another would pass the limit
    // of four as well.
    EXPECT_GE(demo->maxInFlight(s("/thumbnails/")), 2);
}

TEST_F(ThumbnailDownload, SecondRunWithSameVersionTakesTheUpdatePath)
{
    ASSERT_TRUE(runStep({entry(105, s("1"))}));
    // Downloaded here meanwhile.
    QVariantMap state =
        onTestThread([] { return DatabaseConnect::getProductsDataFromProductTableForProduct(s("105")); });
    state.insert(s("productId"), s("105"));
    state.insert(s("isProductDownloaded"), s("true"));
    state.insert(s("isProductExtracted"), s("true"));
    state.insert(s("isArchived"), s("false"));
    ASSERT_TRUE(onTestThread([&] { return DatabaseConnect::updateDataToProductTable(state); }));

    demo->resetRequestCounts();
    QVariantMap renamed = entry(105, s("1"));
    renamed.insert(s("title"), s("Renamed"));
    EXPECT_TRUE(runStep({renamed}));
    // Version 1 equals the stored one and both files are there, so no request goes out, yet the
    // new title still reaches the table.
    EXPECT_EQ(demo->requestCount(), 0);
    EXPECT_EQ(column("title", 105), s("Renamed"));
    EXPECT_EQ(column("isProductDownloaded", 105), s("true"));
    const QVariantMap record = BookshelfManager::singletonInstance()->bookShelfProductsData().get().value(s("105"));
    EXPECT_EQ(record.value(s("isProductDownloading")).toString(), s("true"));

    // A picture left empty (written without waiting for the disk, then a power
    // cut) counts as missing: both are fetched again.
    demo->resetRequestCounts();
    {
        // Opening with Truncate cuts the file to 0 bytes, and the end of the block closes it
        // before the next run looks at it.
        QFile emptied(folder + s("/105_LIST_THUMBNAIL.png"));
        ASSERT_TRUE(emptied.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    EXPECT_TRUE(runStep({entry(105, s("1"))}));
    EXPECT_EQ(demo->requestCount(s("/thumbnails/105_list.png")), 1);
    EXPECT_GT(QFileInfo(folder + s("/105_LIST_THUMBNAIL.png")).size(), 0);

    // A new version fetches both pictures again and keeps the download state.
    demo->resetRequestCounts();
    EXPECT_TRUE(runStep({entry(105, s("2"))}));
    EXPECT_EQ(demo->requestCount(s("/thumbnails/105_grid.png")), 1);
    EXPECT_EQ(demo->requestCount(s("/thumbnails/105_list.png")), 1);
    EXPECT_EQ(column("thumbnailVersion", 105), s("2"));
    // The value written by hand above has now come through three runs: the renamed entry, the
    // emptied picture and the new version.
    EXPECT_EQ(column("isProductDownloaded", 105), s("true"));
}

// The stored versions are read for the whole reply at once: each product is
// sorted by its own row.
TEST_F(ThumbnailDownload, OneRunSortsEachProductByItsOwnStoredVersion)
{
    ASSERT_TRUE(runStep({entry(111, s("1")), entry(112, s("1")), entry(113, s("1")), entry(114, s("1"))}));
    ASSERT_TRUE(QFile::remove(picture(113, "_LIST_THUMBNAIL")));
    ASSERT_TRUE(onTestThread([] {
        QVariantMap row = DatabaseConnect::getProductsDataFromProductTableForProduct(s("114"));
        row.insert(s("productId"), s("114"));
        // The row moves to 1.5 while both pictures stay on disk. An entry with 1.5 is up to date
        // against this row, but would be fetched again if it were compared with the 1 of another
        // product.
        row.insert(s("thumbnailVersion"), s("1.5"));
        return DatabaseConnect::updateDataToProductTable(row);
    }));
    demo->resetRequestCounts();
    EXPECT_TRUE(runStep({entry(111, s("1")), entry(112, s("2")), entry(113, s("1")), entry(114, s("1.5"))}));
    const struct
    {
        int id;
        int fetches; // of each picture
        const char *version;
    } cases[] = {
        {111, 0, "1"},   // same version, pictures on disk: updated at once
        {112, 1, "2"},   // a new version: fetched again
        {113, 1, "1"},   // a picture missing: fetched
        {114, 0, "1.5"}, // its own stored version, not another product's
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        // Both kinds are held to the same count. 113 lost its list picture alone, but its grid
        // picture is fetched again too, because the two are fetched as a pair.
        for (const char *kind : {"grid", "list"})
            EXPECT_EQ(demo->requestCount(QStringLiteral("/thumbnails/%1_%2.png").arg(c.id).arg(QLatin1String(kind))),
                      c.fetches);
        EXPECT_EQ(column("thumbnailVersion", c.id), s(c.version));
    }
}

TEST_F(ThumbnailDownload, ProductIdsThatAreNotDecimalDigitsAreRefused)
{
    QVariantList entries;
    // A path, a trailing letter, a sign and an empty text. The id becomes part of the picture's
    // file name, so "../7" would lead out of the download folder.
    for (const char *id : {"../7", "12a", "-5", ""}) {
        QVariantMap bad = entry(106);
        bad.insert(s("productId"), s(id));
        entries.append(bad);
    }
    int calls = 0;
    // Refused entries do not count as failures: with nothing to fetch the step still completes
    // once and answers yes, unlike a reply that has no entries.
    EXPECT_TRUE(runStep(entries, &calls));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(demo->requestCount(), 0);
    EXPECT_TRUE(BookshelfManager::singletonInstance()->bookShelfProductsData().get().isEmpty());
    EXPECT_EQ(QDir(folder).entryList({s("*THUMBNAIL.png")}).size(), 0);
}

TEST_F(ThumbnailDownload, CatalogueValuesAreBoundedWhereTheyEnter)
{
    QJsonObject nullTitle = QJsonObject::fromVariantMap(entry(101));
    // Converted back, a JSON null becomes a variant that is not a string. The type check below
    // makes sure the record holds a real, empty QString instead.
    nullTitle.insert(s("title"), QJsonValue::Null);
    QVariantMap longTitle = entry(102);
    const qsizetype longSize = 5 * 1024 * 1024;
    longTitle.insert(s("title"), QString(longSize, QLatin1Char('T')));
    QVariantMap longId = entry(103);
    // All of these characters are decimal digits, so the id is refused for its length and not for
    // its characters.
    longId.insert(s("productId"), QString(100000, QLatin1Char('7')));

    logLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordLogLine);
    EXPECT_TRUE(runStep({nullTitle.toVariantMap(), longTitle, longId}));
    // runStep has already waited for the workers and the merges, so their log lines are in the
    // list before the earlier handler returns.
    qInstallMessageHandler(previous);

    const auto records = BookshelfManager::singletonInstance()->bookShelfProductsData().get();
    EXPECT_EQ(records.keys(), (QStringList{s("101"), s("102")}));
    // A null title is an empty one, in memory and on disk.
    const QVariant title = records.value(s("101")).value(s("title"));
    EXPECT_EQ(title.typeId(), QMetaType::QString);
    EXPECT_EQ(title.toString().toStdString(), "");
    EXPECT_EQ(column("title", 101).toStdString(), "");
    // A text longer than any catalogue's is cut, and the cut logged by id and sizes.
    const qsizetype cap = CatalogueEntryFields::kMaxStoredTextLength;
    EXPECT_EQ(records.value(s("102")).value(s("title")).toString().size(), cap);
    EXPECT_EQ(column("title", 102).size(), cap);
    // The long id fetched nothing.
    EXPECT_EQ(demo->requestCount(s("/thumbnails/103_grid.png")), 0);
    EXPECT_EQ(demo->requestCount(s("/thumbnails/103_list.png")), 0);
    QMutexLocker lock(&logMutex);
    bool cutLogged = false;
    for (const QString &line : std::as_const(logLines)) {
        // Catches a log line that quotes the value itself: the title has 5242880 characters and
        // the long id 100000, both far above 1000.
        EXPECT_LT(line.size(), 1000) << line.left(200).toStdString();
        cutLogged = cutLogged || (line.contains(s("102")) && line.contains(QString::number(longSize)) &&
                                  line.contains(QString::number(cap)));
    }
    EXPECT_TRUE(cutLogged) << logLines.join(u'\n').left(2000).toStdString();
}

TEST_F(ThumbnailDownload, ReplyWithoutEntriesAnswersNo)
{
    int calls = 0;
    // The completion must come even with nothing to do, or runStep would wait out its 20 seconds.
    EXPECT_FALSE(runStep({}, &calls));
    EXPECT_EQ(calls, 1);
}

TEST_F(ThumbnailDownload, TheLastFetchToEndGivesTheOutcomeOnce)
{
    const struct
    {
        const char *name;
        int failDelayMs; // the failing product's picture
        int slowDelayMs; // the others' pictures
        // The answer is that of the fetch that ends last, not a sum over the products. In the
        // first case 111 fails at once and 112 and 113 succeed after 600 ms, so the step answers
        // yes; in the second they succeed at once and 111 fails after 900 ms, so it answers no.
        bool expected;
    } cases[] = {
        {"a failure first, successes last", 0, 600, true},
        {"successes first, a failure last", 900, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The first round leaves the pictures of 112 and 113 on disk under the same version.
        // Unless they are removed, the second round would have nothing to fetch for them.
        for (int id : {111, 112, 113})
            for (const char *kind : {"_GRID_THUMBNAIL", "_LIST_THUMBNAIL"})
                QFile::remove(picture(id, kind));
        demo->addFault(
            DemoFault{.path = s("/thumbnails/111_grid.png"), .status = 404, .delayMs = c.failDelayMs, .count = 1});
        if (c.slowDelayMs > 0)
            for (int id : {112, 113})
                demo->addFault(DemoFault{
                    .path = QStringLiteral("/thumbnails/%1_grid.png").arg(id), .delayMs = c.slowDelayMs, .count = 1});
        int calls = 0;
        EXPECT_EQ(runStep({entry(111), entry(112), entry(113)}, &calls), c.expected);
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(QFile::exists(picture(112, "_LIST_THUMBNAIL")));
        EXPECT_FALSE(QFile::exists(picture(111, "_GRID_THUMBNAIL")));
    }
}

TEST_F(ThumbnailDownload, AFailureOfflineDropsTheWaitingFetchesAndAnswersNoOnce)
{
    QVariantList entries;
    for (int id = 101; id <= 110; ++id)
        entries.append(entry(id));
    demo->addFault(DemoFault{.path = s("/thumbnails/101_grid.png"), .status = 404});
    DemoFault slow;
    slow.delayMs = 300;
    // More than the 20 requests ten products can make, so the delay does not run out during the
    // test.
    slow.count = 40;
    slow.query = s("rand=");
    demo->addFault(slow);
    demo->resetRequestCounts();
    // This changes what the application believes about the network. The demo server goes on
    // answering, so the 404 for 101 still arrives and is handled as a failure while offline.
    Reachability::setForcedOffline(true);
    int calls = 0;
    const bool result = runStep(entries, &calls);
    // Put back before the checks, because the setting is process-wide and would otherwise reach
    // later tests.
    Reachability::setForcedOffline(false);
    EXPECT_FALSE(result);
    // The running fetches still end afterwards; the completion stays at one.
    EXPECT_EQ(calls, 1);
    // Ten products would make 20 requests if nothing were dropped, so a smaller number shows that
    // waiting fetches were never sent.
    EXPECT_LT(demo->requestCount(), 20);
    // Every product is on the shelf, with or without its pictures.
    EXPECT_EQ(BookshelfManager::singletonInstance()->bookShelfProductsData().get().size(), 10);
}
