// The product download queue and the video download against the demo tenant's packages.
#include "DemoServer.h"
#include "DemoTenant.h"
#include "core/app/AppSetup.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/bookshelf/ProductDownloadServices.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/ui/PresentationStack.h"
#include "core/util/ValueText.h"
#include "support/RecordingScreens.h"
#include "support/RecordingUi.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <functional>
#include <optional>

namespace {

// Also the stem of the zip, of the product folder and of the partial file's name. Several tests
// spell these out as "/1001.zip" or "/1001/1001.pdf", so another id here means changing those
// literals too.
const QString kId = QStringLiteral("1001");

// At namespace scope because a Qt message handler is a plain function pointer and cannot capture a
// test's local list.
QStringList capturedLog;

// While installed it only stores messages; nothing is passed on to the handler it replaced.
void captureLogLine(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedLog.append(message);
}

using TestSupport::readFile;

// Each test starts with a signed-in account on its own demo server, a fresh queue that reports to
// nobody, and a bookshelf record for product 1001. A test shapes the record with setRecord(), the
// server's behaviour with faults and the address with address(), then queues the request and waits
// in runToEnd(). The queue, the settings and the bookshelf are shared singletons, so TearDown()
// has to undo what a test changed in them.
class ProductDownload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        // A fatal failure here leaves SetUp(), and GoogleTest then skips the test body but still
        // runs TearDown().
        ASSERT_TRUE(TestSupport::startAccountAgainst(demo.server(), true, &error)) << error.toStdString();
        // The plus sign makes the token sensitive to encoding: a value encoded twice or not at all
        // would not come back from the server's query as TOKEN+1.
        SessionState::shared().setStrToken(QStringLiteral("TOKEN+1"));
        // The queue alone: its ends go to nobody unless a test connects it.
        ProductDownloadServices::resetForTesting();
        setRecord({});
    }
    void TearDown() override
    {
        // Some tests lower the limit to 300 ms on the shared instance. Left that low, it could end
        // a slow but healthy transfer in a later test.
        services().setStallTimeoutMs(ProductDownloadServices::kStallTimeoutMs);
        PresentationStack::shared().clear();
        // The list lives in the shared settings, so a host listed by one test would otherwise
        // still receive the token in the next.
        setStorageHosts({});
        ProductDownloadServices::resetForTesting();
        BookshelfManager::releaseSingletonInstance();
        TestSupport::clearBundleOverlay();
    }

    static ProductDownloadServices &services() { return ProductDownloadServices::sharedInstance(); }
    static void setStorageHosts(const QString &hosts)
    {
        SettingsStore::shared().dicParseXMLElements().setValue(QLatin1String(PathConfigKeys::kStorageHosts), hosts);
    }

    // Replaces the whole record instead of merging into the stored one, so progress, sizes or
    // cancel marks from an earlier transfer are gone afterwards. The given values override the two
    // defaults: {"folder": "true"} yields productId 1001, totalSize "null" and folder "true". The
    // text "null" stands for a size not yet known, which lets a test see whether a transfer wrote
    // one.
    void setRecord(const QVariantMap &values)
    {
        QVariantMap record{{QStringLiteral("productId"), kId}, {QStringLiteral("totalSize"), QStringLiteral("null")}};
        for (auto it = values.begin(); it != values.end(); ++it)
            record.insert(it.key(), it.value());
        auto records = BookshelfManager::singletonInstance()->bookShelfProductsData().get();
        records.insert(kId, record);
        BookshelfManager::singletonInstance()->bookShelfProductsData().set(records);
    }

    // Without a file the path is /packages/1001.zip; with "guide.pdf" it is
    // /packages/1001/guide.pdf. Both end in ?productid=1001&tenant=a+b, whose plus sign shows
    // whether the address's own values survive when more parameters are added.
    QString address(const QString &base, const QString &file = {}) const
    {
        const QString path = file.isEmpty() ? QStringLiteral("/packages/%1.zip").arg(kId)
                                            : QStringLiteral("/packages/%1/%2").arg(kId, file);
        return base + path + QStringLiteral("?productid=") + kId + QStringLiteral("&tenant=a+b");
    }
    static QString products() { return DataFolders::shared().productDownloadPath(); }
    // The file's name is the word Caches followed directly by the id, "Caches1001", without an
    // extension.
    static QString partial() { return services().incompleteFolder() + QStringLiteral("/Caches") + kId; }
    static QString zipPath() { return QStringLiteral("/packages/%1.zip").arg(kId); }

    // The transfer has left the queue (a retry queues it again at once).
    void runToEnd()
    {
        // ASSERT_TRUE returns only from this helper, so after a timeout of 20 seconds the calling
        // test carries on with its remaining checks. An operation missing from the queue says only
        // that the transfer ended, not that it succeeded.
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return !services().operationForProduct(kId); }, 20000));
    }
    static bool packageLanded() { return QFileInfo::exists(products() + QStringLiteral("/1001.zip")); }

    DemoServerScope demo;
};

TEST_F(ProductDownload, ZipLandsInTheProductsFolderWithSizeAndProgress)
{
    capturedLog.clear();
    // Installed before the request, so that lines logged while queueing are captured as well as
    // those of the transfer. No assertion between here and the second qInstallMessageHandler() can
    // leave the test body, so the earlier handler is put back even when the wait times out.
    const QtMessageHandler previous = qInstallMessageHandler(captureLogLine);
    services().requestForProductDownloading(address(demo->baseUrl()), kId);
    EXPECT_EQ(services().productsUnderDownloading(), 1);
    runToEnd();
    qInstallMessageHandler(previous);
    // Logs name the product and the host, never the address's query or the token.
    EXPECT_TRUE(capturedLog.filter(QStringLiteral("1001")).size() > 0);
    // Searching for the part before the plus sign finds the token both as TOKEN+1 and in
    // percent-encoded form.
    EXPECT_TRUE(capturedLog.filter(QStringLiteral("TOKEN")).isEmpty());
    EXPECT_TRUE(capturedLog.filter(QStringLiteral("productid=")).isEmpty());
    const QByteArray served = readFile(demo->dataDir() + QStringLiteral("/packages/1001.zip"));
    // readFile() gives empty bytes for a missing file, so without this check two missing files
    // would compare as equal.
    EXPECT_FALSE(served.isEmpty());
    EXPECT_EQ(readFile(products() + QStringLiteral("/1001.zip")), served);
    EXPECT_FALSE(QFileInfo::exists(partial()));
    EXPECT_EQ(services().productsUnderDownloading(), 0);

    // The tenant's own server gets the token; every value is encoded once.
    const auto query = demo->lastQuery(zipPath());
    EXPECT_EQ(query.value(QStringLiteral("token")), QStringLiteral("TOKEN+1"));
    EXPECT_EQ(query.value(QStringLiteral("tenant")), QStringLiteral("a+b"));
    EXPECT_EQ(query.value(QStringLiteral("downloadStatus")), QStringLiteral("START"));
}

TEST_F(ProductDownload, OtherHostsGetNoTokenAndSavedProgressAsksToContinue)
{
    ASSERT_GT(demo->startSecondPort(), 0);
    // Only the record holds progress here; the test writes no partial file. The INPROGRESS
    // expected below therefore follows from the record's value.
    setRecord({{QStringLiteral("productProgess"), QStringLiteral("0.25")}});
    services().requestForProductDownloading(address(demo->secondBaseUrl()), kId);
    runToEnd();
    EXPECT_TRUE(packageLanded());
    const auto query = demo->lastQuery(zipPath());
    EXPECT_FALSE(query.contains(QStringLiteral("token")));
    EXPECT_EQ(query.value(QStringLiteral("downloadStatus")), QStringLiteral("INPROGRESS"));
}

TEST_F(ProductDownload, ListedStorageHostsGetTheTokenWhateverTheirCase)
{
    ASSERT_GT(demo->startSecondPort(), 0);
    const QString byName = QStringLiteral("http://localhost:%1").arg(demo->secondPort());
    const struct
    {
        const char *storageHosts;
        QString base;
        bool token;
    } cases[] = {
        {"", demo->secondBaseUrl(), false},
        {"cdn.example.net", demo->secondBaseUrl(), false},
        {"cdn.example.net, 127.0.0.1", demo->secondBaseUrl(), true},
        {"LocalHost", byName, true},
        {"localhost", demo->secondBaseUrl(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.storageHosts) + " " + c.base.toStdString());
        setStorageHosts(QString::fromLatin1(c.storageHosts));
        services().requestForProductDownloading(address(c.base), kId);
        runToEnd();
        EXPECT_TRUE(packageLanded());
        const auto query = demo->lastQuery(zipPath());
        // The fallback text keeps an absent token apart from one sent with an empty value.
        EXPECT_EQ(query.value(QStringLiteral("token"), QStringLiteral("(none)")),
                  c.token ? QStringLiteral("TOKEN+1") : QStringLiteral("(none)"));
    }
}

TEST_F(ProductDownload, PackagesKeepToTheTenantAndStorageHosts)
{
    // "localhost" is the tenant's listener under a name that is on no list.
    const QString elsewhere = QStringLiteral("http://localhost:%1").arg(demo->port()) + zipPath();
    // The unlisted pass has to come first: the listed one leaves 1001.zip in the products folder,
    // and the check that no package exists would then fail.
    for (const bool listed : {false, true}) {
        SCOPED_TRACE(listed ? "listed" : "not listed");
        setStorageHosts(listed ? QStringLiteral("localhost") : QString());
        // The redirect leads back to the same path on the same listener, so following it would
        // raise this path's count to 2. A count of 1 after the reset shows that the second request
        // was never sent.
        demo->resetRequestCounts();
        DemoFault redirect;
        redirect.path = zipPath();
        redirect.status = 302;
        redirect.location = elsewhere;
        demo->addFault(redirect);
        services().requestForProductDownloading(address(demo->baseUrl()), kId);
        runToEnd();
        if (listed) {
            EXPECT_TRUE(packageLanded());
            continue;
        }
        EXPECT_EQ(demo->requestCount(zipPath()), 1);
        EXPECT_FALSE(QFileInfo::exists(products() + QStringLiteral("/1001.zip")));
        EXPECT_FALSE(QFileInfo::exists(partial()));
    }
}

TEST_F(ProductDownload, AStalledTransferEndsAtTheStallLimit)
{
    services().requestForProductDownloading(address(demo->baseUrl()), kId);
    // Looked up before runToEnd(), because the operation is no longer in the queue afterwards. It
    // shows the limit that a request gets when no test has changed it.
    const ProductDownloadOperation *operation = services().operationForProduct(kId);
    ASSERT_NE(operation, nullptr);
    EXPECT_EQ(operation->request().idleTimeoutMs, 30000);
    runToEnd();

    services().setStallTimeoutMs(300);
    // The first transfer landed a package here; it has to go, or packageLanded() would be true
    // whatever the second one does.
    QFile::remove(products() + QStringLiteral("/1001.zip"));
    DemoFault stalled;
    stalled.path = zipPath();
    stalled.trickleBytes = 1000;
    // One pause of 2000 ms is well over the 300 ms limit, so the transfer ends during a gap
    // between pieces.
    stalled.tricklePauseMs = 2000;
    demo->addFault(stalled);
    services().requestForProductDownloading(address(demo->baseUrl()), kId);
    runToEnd(); // long before the trickle could have sent the package
    EXPECT_FALSE(packageLanded());
}

TEST_F(ProductDownload, SingleFileLandsInTheProductFolderUnderItsExtension)
{
    // With "folder" set to "true" the file goes into a folder named after the product and takes
    // the id as its name, so guide.pdf becomes 1001/1001.pdf. Only the extension comes from the
    // address.
    setRecord({{QStringLiteral("folder"), QStringLiteral("true")}});
    services().requestForProductDownloading(address(demo->baseUrl(), QStringLiteral("guide.pdf")), kId);
    runToEnd();
    EXPECT_EQ(readFile(products() + QStringLiteral("/1001/1001.pdf")),
              readFile(demo->dataDir() + QStringLiteral("/packages/1001/guide.pdf")));
}

TEST_F(ProductDownload, RefusedIdsAndExtensionsRequestAndWriteNothing)
{
    // A package already in place shows that a refused request neither deletes nor overwrites what
    // is there.
    const QByteArray standing = "standing";
    QDir().mkpath(products());
    QFile file(products() + QStringLiteral("/1001.zip"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(standing);
    file.close();
    // A path that climbs out of the folder, a letter among the digits, an empty id and a trailing
    // slash: the id becomes part of file names, so each is refused before anything is queued.
    for (const QString &id : {QStringLiteral("../1001"), QStringLiteral("10a1"), QString(), QStringLiteral("1001/")})
        services().requestForProductDownloading(address(demo->baseUrl()), id);
    setRecord({{QStringLiteral("folder"), QStringLiteral("true")}});
    services().requestForProductDownloading(address(demo->baseUrl(), QStringLiteral("guide.p_df")), kId);
    services().requestForProductDownloading(QStringLiteral("ftp://127.0.0.1/packages/1001.zip?productid=1"), kId);
    EXPECT_EQ(services().productsUnderDownloading(), 0);
    // Lets work already posted to the main thread run first; otherwise a request sent a moment
    // later would escape the count below.
    TestSupport::processMainQueue();
    EXPECT_EQ(demo->requestCount(), 0);
    EXPECT_EQ(readFile(products() + QStringLiteral("/1001.zip")), standing);
    EXPECT_TRUE(QDir(services().incompleteFolder()).isEmpty());
}

TEST_F(ProductDownload, WithoutContentLengthThePackageStillLands)
{
    DemoFault chunked;
    chunked.path = zipPath();
    // The record's size is "null" as well, so neither side gives a total and only the end of the
    // reply tells that the package is whole.
    chunked.chunked = true;
    demo->addFault(chunked);
    services().requestForProductDownloading(address(demo->baseUrl()), kId);
    runToEnd();
    EXPECT_EQ(readFile(products() + QStringLiteral("/1001.zip")),
              readFile(demo->dataDir() + QStringLiteral("/packages/1001.zip")));
}

TEST_F(ProductDownload, ConnectedToTheBookshelfAFullDiskStopsTheTransferAndKeepsThePartial)
{
    // A record that says the package needs more than any disk has.
    setRecord({{QStringLiteral("totalSize"), QStringLiteral("900000000000000")}});
    services().setReportsToBookshelf(true);
    DemoFault slow;
    slow.path = zipPath();
    // Small pieces with pauses keep the package arriving when the transfer is stopped, so the
    // partial file holds some bytes but not the whole.
    slow.trickleBytes = 100;
    slow.tricklePauseMs = 20;
    demo->addFault(slow);
    services().requestForProductDownloading(address(demo->baseUrl()), kId);
    runToEnd();
    // Runs what the end of the transfer posted to the main thread, so that the record and the two
    // tables are read in their final state.
    TestSupport::processMainQueue();
    const auto bookshelf = BookshelfManager::singletonInstance();
    EXPECT_EQ(bookshelf->record(kId)->value(QStringLiteral("isDownloadCancelled")), QStringLiteral("true"));
    EXPECT_TRUE(bookshelf->dicTotalSizeOfDownloadingProduct().get().isEmpty());
    EXPECT_TRUE(bookshelf->dicProductDownloadCounter().get().isEmpty());
    EXPECT_GT(QFileInfo(partial()).size(), 0);
    EXPECT_FALSE(packageLanded());
}

// Connected to the bookshelf, each end of a transfer leaves what the reader of the shelf goes by: the fractions
// shown on the screen on top (up to 1.0 for a whole package, none without a Content-Length), the package's size in
// its record, the code its failure alert names, and the partial file (what a broken or stalled transfer received
// stays, so that a restart continues it).
TEST_F(ProductDownload, ConnectedToTheBookshelfEachEndShowsItsProgressSizeCodeAndPartial)
{
    // A file large enough to arrive in several pieces; a single file, so that nothing is unpacked after it.
    QByteArray content;
    for (int i = 0; i < 200000; ++i)
        content.append(char('a' + i % 26));
    const QString served = demo->dataDir() + QStringLiteral("/packages/1001/guide.pdf");
    QDir().mkpath(QFileInfo(served).absolutePath());
    QFile file(served);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    const QString path = QStringLiteral("/packages/1001/guide.pdf");
    const QString target = products() + QStringLiteral("/1001/1001.pdf");

    RecordingUi ui;
    QObject screens;
    auto *library = new RecordingScreen(ScreenKind::Library, {}, &screens);
    PresentationStack::shared().append(library);
    services().setReportsToBookshelf(true);
    services().setStallTimeoutMs(300);

    // Lets a table row build its fault in one expression and name only the fields it changes; the
    // path is filled in by the loop.
    auto fault = [](const std::function<void(DemoFault &)> &set) {
        DemoFault f;
        set(f);
        return f;
    };
    enum class Fractions { UpToOne, None, NotLooked };
    // In the cut row 80000 bytes arrive but 200000 is saved, so the size there is the announced
    // one. Without a Content-Length the same figure is reached only by the bytes received.
    // NotLooked marks the broken transfers, whose fractions are not compared.
    const struct
    {
        const char *name;
        DemoFault fault;
        qsizetype savedPart; // bytes of the package already in the partial file
        Fractions fractions;
        const char *savedSize; // the record's "totalSize" afterwards
        int alertCode;         // 0: none
        qint64 partialAfter;   // -1: no partial file
        bool landed;
    } cases[] = {
        {"announced length", {}, 0, Fractions::UpToOne, "200000", 0, -1, true},
        {"no Content-Length", fault([](DemoFault &f) { f.chunked = true; }), 0, Fractions::None, "200000", 0, -1, true},
        {"cut after 80,000 bytes", fault([](DemoFault &f) { f.truncateAt = 80000; }), 0, Fractions::NotLooked, "200000",
         ResumableDownload::ConnectionLost, 80000, false},
        // Nothing of the reply arrives before the stall: no size is taken from it.
        {"stalled after a saved part", fault([](DemoFault &f) {
             f.trickleBytes = 1000;
             f.tricklePauseMs = 2000;
         }),
         50000, Fractions::NotLooked, "null", ResumableDownload::TimedOut, 50000, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(target);
        // The rows share one target and one partial file. The cut row leaves 80000 bytes behind,
        // which the stalled row would otherwise start from instead of its own 50000.
        ResumableDownload::discardPartial(partial());
        if (c.savedPart > 0) {
            QFile part(partial());
            ASSERT_TRUE(part.open(QIODevice::WriteOnly));
            // The file closes at the end of this block, so the bytes are on disk before the
            // request looks at the partial's size.
            part.write(content.left(c.savedPart));
        }
        // Resets totalSize to "null", without which the stalled row would still show the 200000 of
        // the row before. The 0.25 matches its saved part: 50000 of 200000 bytes.
        setRecord({{QStringLiteral("folder"), QStringLiteral("true")},
                   {QStringLiteral("productProgess"), c.savedPart > 0 ? QStringLiteral("0.25") : QStringLiteral("0")}});
        library->events.clear();
        ui.alertRequests.clear();
        demo->clearFaults();
        DemoFault fault = c.fault;
        fault.path = path;
        demo->addFault(fault);

        services().requestForProductDownloading(address(demo->baseUrl(), QStringLiteral("guide.pdf")), kId);
        runToEnd();
        // The serial queues are drained before the main queue, so that anything they hand to the
        // main thread is already waiting when it is processed.
        for (SerialQueue *queue : Queues::shared().all())
            queue->drain();
        TestSupport::processMainQueue();

        const QStringList fractions = library->events.filter(QStringLiteral("progress:1001:"));
        if (c.fractions == Fractions::UpToOne) {
            ASSERT_FALSE(fractions.isEmpty());
            EXPECT_EQ(fractions.last().toStdString(), "progress:1001:1.00");
        } else if (c.fractions == Fractions::None) {
            EXPECT_TRUE(fractions.isEmpty()) << fractions.join(QLatin1Char(' ')).toStdString();
        }
        EXPECT_EQ(
            ValueText::textForm(BookshelfManager::singletonInstance()->record(kId)->value(QStringLiteral("totalSize")))
                .toStdString(),
            c.savedSize);
        const QStringList alerts = ui.alertMessages();
        // Only the beginning is compared, up to the colon after the code, so the wording of the
        // message may change freely.
        const QString expected = c.alertCode ? QStringLiteral("COD %1: ").arg(c.alertCode) : QString();
        EXPECT_TRUE(c.alertCode ? alerts.size() == 1 && alerts.first().startsWith(expected) : alerts.isEmpty())
            << "expected one alert named " << expected.toStdString()
            << ", got: " << alerts.join(QStringLiteral(" | ")).toStdString();
        // The -1 keeps a missing partial file apart from an empty one, whose size would be 0.
        EXPECT_EQ(QFileInfo::exists(partial()) ? QFileInfo(partial()).size() : -1, c.partialAfter);
        EXPECT_EQ(readFile(target), c.landed ? content : QByteArray());
    }
}

TEST_F(ProductDownload, CancelKeepsThePartialAndARestartContinuesIt)
{
    DemoFault slow;
    slow.path = zipPath();
    slow.trickleBytes = 50;
    slow.tricklePauseMs = 20;
    demo->addFault(slow);
    // Connected until the first progress has reached the record; the restart runs alone, so its package stays.
    services().setReportsToBookshelf(true);
    services().requestForProductDownloading(address(demo->baseUrl()), kId);
    // setRecord() puts no "productProgess" in the default record, so its appearance shows that the
    // bookshelf has heard of received bytes and that there is something to keep when cancelling.
    ASSERT_TRUE(TestSupport::runMainUntil(
        [&] { return BookshelfManager::singletonInstance()->record(kId)->contains(QStringLiteral("productProgess")); },
        10000));
    services().requestForCancelDownloading(kId);
    services().setReportsToBookshelf(false);
    EXPECT_EQ(services().productsUnderDownloading(), 0);
    // Measured after the cancel, when the count of queued products is already 0, because the
    // restart must ask for exactly this offset.
    const qint64 kept = QFileInfo(partial()).size();
    EXPECT_GT(kept, 0);

    // Replaces the record and with it whatever the cancelled transfer left there. The 0.1 is not
    // the true share received; the offset comes from the partial file's size, so 350 kept bytes
    // would give "bytes=350-".
    setRecord({{QStringLiteral("productProgess"), QStringLiteral("0.1")}});
    services().requestForProductDownloading(address(demo->baseUrl()), kId);
    runToEnd();
    EXPECT_EQ(demo->rangeHeaders(zipPath()).last(), QStringLiteral("bytes=%1-").arg(kept));
    EXPECT_EQ(readFile(products() + QStringLiteral("/1001.zip")),
              readFile(demo->dataDir() + QStringLiteral("/packages/1001.zip")));
}

TEST_F(ProductDownload, ConnectedToTheBookshelfARedirectWithoutAnAddressIsQueuedAgainThreeTimes)
{
    services().setReportsToBookshelf(true);
    DemoFault redirect;
    redirect.path = zipPath();
    redirect.status = 302;
    // More redirects than the queue will ask for, so that running out of faults cannot end the
    // attempts. The first request and three repeats make the 4 counted below.
    redirect.count = 10;
    demo->addFault(redirect);
    services().requestForProductDownloading(address(demo->baseUrl()), kId);
    runToEnd();
    EXPECT_EQ(demo->requestCount(zipPath()), 4);
    EXPECT_EQ(services().productsUnderDownloading(), 0);
}

TEST_F(ProductDownload, VideoReplacesVideoMp4AndFailsOnlyThroughItsErrorCallback)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(documents);
    const QString target = documents + QStringLiteral("/video.mp4");
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older video");
    old.close();

    QList<double> fractions;
    std::optional<QString> completed;
    std::optional<ResumableDownload::Error> failed;
    // Clears the results of the previous call, starts the download and waits for either end. The
    // callbacks write to this test's locals by reference, so the wait also keeps those alive until
    // one of them has run.
    auto download = [&](const QString &url) {
        fractions.clear();
        completed.reset();
        failed.reset();
        ProductDownloadServices::downloadVideoFromURL(
            url, [&](double f) { fractions.append(f); }, [&](const QString &path) { completed = path; },
            [&](const ResumableDownload::Error &e) { failed = e; });
        EXPECT_TRUE(TestSupport::runMainUntil([&] { return completed || failed; }, 20000));
    };

    download(demo->baseUrl() + QStringLiteral("/packages/1001/clip.mp4"));
    // An empty optional never equals a path, so this checks both that the callback ran and which
    // path it named.
    EXPECT_EQ(completed, target);
    EXPECT_FALSE(failed);
    EXPECT_EQ(readFile(target), readFile(demo->dataDir() + QStringLiteral("/packages/1001/clip.mp4")));
    ASSERT_FALSE(fractions.isEmpty());
    EXPECT_DOUBLE_EQ(fractions.last(), 1.0);

    DemoFault broken;
    broken.path = QStringLiteral("/packages/1001/clip.mp4");
    broken.status = 500;
    demo->addFault(broken);
    download(demo->baseUrl() + QStringLiteral("/packages/1001/clip.mp4"));
    // Fatal because the next line reads through the optional, which must not be empty.
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->httpStatus, 500);
    EXPECT_FALSE(completed);
    EXPECT_TRUE(QFileInfo::exists(target)); // the last good video stays

    ProductDownloadServices::removeVideoAtPath(target);
    EXPECT_FALSE(QFileInfo::exists(target));
    ProductDownloadServices::removeVideoAtPath(target); // nothing there: nothing happens
}

} // namespace
