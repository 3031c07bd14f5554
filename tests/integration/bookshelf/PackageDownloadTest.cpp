// Product packages from the demo tenant through the download queue and back
// into the bookshelf: finish, failures and their alerts, retries, resume,
// cancel and the report.
#include "DownloadFlowFixture.h"
#include "support/RefusingPort.h"
#include "support/TestText.h"
#include "support/TestThreadDatabase.h"

#include "DemoCatalogue.h"
#include "core/bookshelf/DeviceFreeSpace.h"
#include "core/bookshelf/ProductDownloadServices.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/state/DataFolders.h"
#include "core/util/LocalizedStrings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>

namespace {

// Every log line of the process while a capture is on.
QMutex capturedMutex;
// Log messages can come from several threads, so the list is read and written under capturedMutex.
QStringList captured;

// Qt calls the handler on whichever thread logs, hence the lock. The category may be null and is
// then taken as empty. Lines are stored as category, space, message, and are not passed on to the
// previous handler.
void captureMessage(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    QMutexLocker lock(&capturedMutex);
    captured << QString::fromLatin1(context.category ? context.category : "") + QLatin1Char(' ') + message;
}

// A fault on the package path of the product.
DemoFault fault(const QString &id, const std::function<void(DemoFault &)> &set)
{
    // The path holds the product id, for example /packages/101.zip, so the fault leaves the
    // packages of other products alone.
    DemoFault f;
    f.path = QStringLiteral("/packages/") + id + QStringLiteral(".zip");
    set(f);
    return f;
}

using TestSupport::readFile;

// There are two ways into a download. A click runs the whole flow, while startZip begins after the
// metadata step, so that a test of an unpacked product depends on the package reply alone. Records
// are kept in the shelf's map, and the helpers change them by copying, editing and inserting
// again.
class PackageDownload : public DownloadFlowFixture
{
protected:
    void SetUp() override
    {
        DownloadFlowFixture::SetUp();
        DemoCatalogue::setSize(demo.server(), 40, {});
        SessionState::shared().setStrToken(s("demo-token"));
    }

    // The product's record as the catalogue builds it (row included).
    void addProduct(const QString &id) { addCatalogueProduct(id); }
    ProductRecord record(const QString &id) { return bookshelf->bookShelfProductsData().get().value(id); }
    QString flag(const QString &id, const char *key) { return ProductRecords::text(record(id), key); }
    // The product's package asked for at base ("http://host:port") instead.
    void pointAt(const QString &id, const QString &base)
    {
        // Keeps everything from "/packages/" onwards and puts the new base in front, so the file
        // name stays the same and only the host and port differ. The stored path must contain
        // "/packages/" for the cut to work.
        ProductRecord r = record(id);
        const QString path = ProductRecords::text(r, ProductRecordKeys::kDownloadPath);
        r.insert(s("downloadPath"), QString(base + path.mid(path.indexOf(s("/packages/")))));
        bookshelf->bookShelfProductsData().modify([&](auto &records) { records.insert(id, r); });
    }
    // What a stored metadata reply does: the record downloading, its package queued.
    void startZip(const QString &id)
    {
        // The downloading flag and the counter are set before the reply is handed over, as they
        // would be after a click. The reply's list holds one empty entry, because an empty list
        // counts as an unusable reply and would end in the cancel.
        ProductRecord r = record(id);
        r.insert(s("isProductDownloading"), s("true"));
        bookshelf->bookShelfProductsData().modify([&](auto &records) { records.insert(id, r); });
        bookshelf->downloads().updateProductDownloadCounter(id);
        bookshelf->downloads().metadataReplyReceived(id,
                                                     QVariantMap{{s("productdetail"), QVariantList{QVariantMap()}}});
    }
    // The service and the shelf keep separate books, and a transfer is over only when both have
    // dropped the product. It is also true before a transfer has begun, so call it after the
    // start.
    bool transferEnded(const QString &id)
    {
        return !ProductDownloadServices::sharedInstance().operationForProduct(id) &&
               !bookshelf->arrBooksDownloading().get().contains(id);
    }
    // A finished zip lands here before it is unpacked. Single files go into a folder of their own
    // instead, as in 111/111.zip.
    QString packagePath(const QString &id) const
    {
        return DataFolders::shared().productDownloadPath() + QLatin1Char('/') + id + s(".zip");
    }
    // The id follows "Caches" directly, without a separator: product 101 has the partial file
    // Incomplete/Caches101.
    QString partialPath(const QString &id) const
    {
        return DataFolders::shared().dataDownloadPath() + s("/Incomplete/Caches") + id;
    }
    // The file the demo server sends for the product. Tests either compare sizes and bytes with it
    // or write it themselves beforehand.
    QString serverFile(const QString &id) { return demo->dataDir() + s("/packages/") + id + s(".zip"); }
    // Builds the whole alert text, for example "COD 204: " followed by the localised message with
    // the product's title. The title is read from the record, so the product has to be on the
    // shelf.
    QString failureText(const QString &id, int code)
    {
        return QStringLiteral("COD %1: ").arg(code) +
               CustomLocalizedString("ID_PRODUCT_DOWNLOAD_ERROR").arg(flag(id, ProductRecordKeys::kTitle));
    }
};

} // namespace

// Follows a successful zip to its end and checks every place that keeps a trace of it: log, disk,
// record, row, counters, events and report.
TEST_F(PackageDownload, AFinishedZipIsMarkedShownUnpackedAndReportedOnce)
{
    const QString id = s("101");
    addProduct(id);
    // Turns on all of the app's log categories, debug lines included, so that the check of the log
    // covers as much as possible.
    QLoggingCategory::setFilterRules(s("dodizi.*=true"));
    // The handler applies to the whole process. The results of the waits are therefore kept in
    // variables and asserted only after it has been restored; an ASSERT in between would return
    // early and leave the capture on for later tests.
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    startZip(id);
    // Reported once it is ready: when its unpacking has ended well.
    const bool ended = TestSupport::runMainUntil([&] { return transferEnded(id) && isUnpacked(id); }, 15000);
    const bool reported = TestSupport::runMainUntil([&] { return reports().size() == 1; });
    // Gives a second report, if there were one, time to arrive before the count is checked.
    settleQueues();
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    ASSERT_TRUE(ended);
    ASSERT_TRUE(reported);
    EXPECT_EQ(reports().size(), 1);
    {
        // Neither the token nor a query nor the report's body reaches the log.
        QMutexLocker lock(&capturedMutex);
        // With nothing captured the loop below would pass without checking anything.
        EXPECT_FALSE(captured.isEmpty());
        for (const QString &line : captured) {
            EXPECT_FALSE(line.contains(s("demo-token"))) << line.toStdString();
            EXPECT_FALSE(line.contains(s("productid="))) << line.toStdString();
            EXPECT_FALSE(line.contains(s("COMPLETED"))) << line.toStdString();
        }
    }

    // What arrived is what the server sent.
    const QMap<QString, QString> served = servedTree(id);
    // Two empty trees would compare equal, so the served one must hold something.
    ASSERT_FALSE(served.isEmpty());
    EXPECT_EQ(tree(contentFolder() + s("/") + id), served);
    EXPECT_FALSE(QFileInfo::exists(partialPath(id)));
    EXPECT_EQ(flag(id, "isProductDownloaded"), s("true"));
    // A successful zip leaves the downloading flag at "true". The flag alone does not tell whether
    // a transfer is still running.
    EXPECT_EQ(flag(id, "isProductDownloading"), s("true"));
    EXPECT_EQ(flag(id, "productProgess"), s("1.0"));
    EXPECT_EQ(flag(id, "totalSize"), QString::number(QFileInfo(serverFile(id)).size()));
    EXPECT_TRUE(library->events.contains(s("finished:") + id));
    EXPECT_FALSE(library->events.filter(s("progress:") + id).isEmpty());
    // This test has a single product, so both maps can be checked for being empty as a whole.
    EXPECT_TRUE(bookshelf->dicProductDownloadCounter().get().isEmpty());
    EXPECT_TRUE(bookshelf->dicTotalSizeOfDownloadingProduct().get().isEmpty());
    EXPECT_TRUE(ui.alertRequests.isEmpty());

    const QVariantMap report = reports().first().value(s("object")).toMap();
    EXPECT_EQ(report.size(), 7);
    EXPECT_EQ(report.value(s("productId")), id);
    EXPECT_EQ(report.value(s("token")), s("demo-token"));
    const QVariantMap row =
        onTestThread([&] { return DatabaseConnect::getProductsDataFromProductTableForProduct(id); });
    EXPECT_EQ(row.value(s("isProductDownloaded")), s("true"));
}

// Each row gives the reply, the expected alert code, the number of package requests and the
// outcome. The products differ, so request counts and records from one row do not mix with the
// next.
TEST_F(PackageDownload, FailedRepliesShowOneAlertAndAreNotReported)
{
    const struct
    {
        const char *name;
        const char *id;
        DemoFault fault;
        int alertCode; // 0: no alert
        int requests;  // package requests seen
        bool downloaded;
    } cases[] = {
        {"204", "102", fault(s("102"), [](DemoFault &f) { f.status = 204; }), 204, 1, false},
        {"500", "103", fault(s("103"), [](DemoFault &f) { f.status = 500; }), 500, 1, false},
        {"302 four times", "104",
         fault(s("104"),
               [](DemoFault &f) {
                   // A 302 without a Location is asked for again. Four in a row use up the
                   // attempts: four requests, then the alert with code 302.
                   f.status = 302;
                   f.count = 4;
               }),
         302, 4, false},
        {"302 three times, then the package", "105",
         fault(s("105"),
               [](DemoFault &f) {
                   // One 302 fewer than above: the fourth request gets the package, so there is no
                   // alert and the download succeeds.
                   f.status = 302;
                   f.count = 3;
               }),
         0, 4, true},
        {"302 with a Location", "113",
         fault(s("113"),
               [](DemoFault &f) {
                   // With a Location the redirect is followed. The address is the same path, so
                   // the count is 2: the redirect and then the package itself.
                   f.status = 302;
                   f.location = QStringLiteral("/packages/113.zip");
               }),
         0, 2, true},
    };
    for (const auto &c : cases) {
        const QString id = s(c.id);
        const QString path = s("/packages/") + id + s(".zip");
        addProduct(id);
        ui.alertRequests.clear();
        // Removes what is left of the previous row's fault before the next one is added.
        demo->clearFaults();
        demo->addFault(c.fault);
        // Reports add up over the rows, so each row is judged by the growth from here: 1 for a
        // success, 0 for a failure.
        const qsizetype reportsBefore = reports().size();
        startZip(id);
        // A success needs the second condition too, because unpacking goes on after the transfer
        // has ended.
        ASSERT_TRUE(
            TestSupport::runMainUntil([&] { return transferEnded(id) && (!c.downloaded || isUnpacked(id)); }, 15000))
            << c.name;
        settleQueues();
        TestSupport::processMainQueue();
        EXPECT_EQ(demo->requestCount(path), c.requests) << c.name;
        EXPECT_EQ(alertMessages(), c.alertCode ? QStringList{failureText(id, c.alertCode)} : QStringList()) << c.name;
        EXPECT_EQ(flag(id, "isProductDownloaded"), s(c.downloaded ? "true" : "false")) << c.name;
        // As after any good zip here, the downloading flag remains "true"; a failure resets it to
        // "false".
        EXPECT_EQ(flag(id, "isProductDownloading"), s(c.downloaded ? "true" : "false")) << c.name;
        // Only a zip that arrived, once unpacked, is reported.
        EXPECT_EQ(reports().size(), reportsBefore + (c.downloaded ? 1 : 0)) << c.name;
        EXPECT_FALSE(bookshelf->dicProductDownloadCounter().get().contains(id)) << c.name;
        if (!c.downloaded) {
            EXPECT_TRUE(library->events.contains(s("hide:") + id)) << c.name;
        }
    }
}

// The server breaks off after 80,000 of 200,000 bytes. The saved part must survive the failure,
// and the next click must ask only for the rest and join both parts into the original content.
TEST_F(PackageDownload, ADroppedTransferResumesWhereItStoppedAfterAClick)
{
    const QString id = s("111"); // a single-file package: a click queues it at once
    addProduct(id);
    QFile big(serverFile(id));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(big).absolutePath()));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // The repeating alphabet makes a wrong join visible. Byte 80,000 is the letter at 80000 % 26 =
    // 24, a "y"; a resume from another offset would in general shift the letters and fail the
    // comparison.
    QByteArray content;
    for (int i = 0; i < 200000; ++i)
        content.append(char('a' + i % 26));
    big.write(content);
    big.close();
    const QString path = s("/packages/") + id + s(".zip");
    demo->addFault(fault(id, [](DemoFault &f) { f.truncateAt = 80000; }));

    bookshelf->onClickProductThumbnail(id, 0);
    // The alert and the end of the transfer are separate events, and the state below is settled
    // only after both.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return transferEnded(id) && !ui.alertRequests.isEmpty(); }, 15000));
    settleQueues();
    EXPECT_EQ(flag(id, "isProductDownloading"), s("false"));
    EXPECT_EQ(QFileInfo(partialPath(id)).size(), 80000);
    EXPECT_GT(flag(id, "productProgess").toDouble(), 0.0);

    // Clears the first run's events, so that first() further down is the first progress of the
    // resumed run.
    library->events.clear();
    // The first run's alert stays in the list; the resumed run must not add to it.
    const qsizetype alertsBefore = ui.alertRequests.size();
    bookshelf->onClickProductThumbnail(id, 0);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return flag(id, "isProductExtracted") == s("true"); }, 15000));
    settleQueues();
    EXPECT_EQ(ui.alertRequests.size(), alertsBefore);
    EXPECT_EQ(demo->rangeHeaders(path).last(), s("bytes=80000-"));
    EXPECT_EQ(demo->lastQuery(path).value(s("downloadStatus")), s("INPROGRESS"));
    // A single file is placed in a folder named after the product and keeps its zip name there.
    const QString target =
        DataFolders::shared().productDownloadPath() + QLatin1Char('/') + id + QLatin1Char('/') + id + s(".zip");
    EXPECT_EQ(readFile(target), content);
    // Progress picks up at the saved part, not at 0.
    ASSERT_FALSE(library->events.isEmpty());
    EXPECT_TRUE(library->events.first().startsWith(s("progress:") + id));
    // Events read "progress:id:value", so section 2 is the value. With 80,000 of 200,000 bytes
    // saved, the first one has to be at least 0.4.
    EXPECT_GE(library->events.first().section(QLatin1Char(':'), 2).toDouble(), 0.4);
    EXPECT_TRUE(QFileInfo::exists(target)) << "a single file is never unpacked";
    EXPECT_EQ(flag(id, "isArchived"), s("false"));
    EXPECT_EQ(demo->requestCount(s("/services/catalog/productdetaillist.json")), 0);
}

// Cancels the same slow download twice. The first cancel must keep the received bytes, and the
// second run must continue from them and leave a larger partial file.
TEST_F(PackageDownload, ACancelWhileSlowKeepsThePartialAndARestartGrowsIt)
{
    const QString id = s("123");
    addProduct(id);
    QFile big(serverFile(id));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(big).absolutePath()));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // At 40,000 bytes a second, 400,000 bytes take about ten seconds, which leaves time to cancel
    // in the middle.
    big.write(QByteArray(400000, 'x'));
    big.close();
    const QString path = s("/packages/") + id + s(".zip");
    demo->addFault(fault(id, [](DemoFault &f) { f.bytesPerSecond = 40000; }));

    // Received bytes reach the partial file when the transfer stops.
    auto progress = [&] { return flag(id, "productProgess").toDouble(); };
    bookshelf->onClickProductThumbnail(id, 0);
    // Cancelling before any progress could leave an empty partial file and nothing to resume.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return progress() > 0; }, 15000));
    bookshelf->onClickProductThumbnail(id, 0); // downloading: cancels
    // Checked before the main loop runs again: the click itself has to take the product out of the
    // queue.
    EXPECT_TRUE(ProductDownloadServices::sharedInstance().queuedProductIds().isEmpty());
    settleQueues();
    EXPECT_EQ(flag(id, "isProductDownloading"), s("false"));
    EXPECT_TRUE(library->events.contains(s("hide:") + id));
    // Measured after the queues have settled, because the bytes are written when the transfer
    // stops. The resumed request must start at exactly this offset.
    const qint64 kept = QFileInfo(partialPath(id)).size();
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, 400000);
    EXPECT_TRUE(ui.alertRequests.isEmpty());

    // The restart has to be slow as well, or it could finish before the second cancel.
    demo->addFault(fault(id, [](DemoFault &f) { f.bytesPerSecond = 40000; }));
    // The saved part already counts as progress, so the wait below needs a value above this one to
    // prove that new bytes came in.
    const double before = progress();
    bookshelf->onClickProductThumbnail(id, 0);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return progress() > before; }, 15000));
    // This cancel also makes the partial file grow, since received bytes are written when the
    // transfer stops.
    bookshelf->onClickProductThumbnail(id, 0);
    settleQueues();
    EXPECT_EQ(demo->rangeHeaders(path).last(), QStringLiteral("bytes=%1-").arg(kept));
    EXPECT_EQ(demo->lastQuery(path).value(s("downloadStatus")), s("INPROGRESS"));
    EXPECT_GT(QFileInfo(partialPath(id)).size(), kept);
}

// Four situations run in sequence on a shared shelf. Alerts are cleared in between, and the last
// check counts the reports of all four, so a new situation that succeeds would change that count.
TEST_F(PackageDownload, ChunkedLowDiskRefusedConnectionAndOffline)
{
    // Chunked: no size is known while it arrives, the package still arrives.
    const QString chunked = s("124");
    addProduct(chunked);
    demo->addFault(fault(chunked, [](DemoFault &f) { f.chunked = true; }));
    bookshelf->onClickProductThumbnail(chunked, 0);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return flag(chunked, "isProductExtracted") == s("true"); }, 15000));
    settleQueues();
    // No size was announced; the size received is stored at the end.
    const QFileInfoList received =
        QDir(DataFolders::shared().productDownloadPath() + s("/124")).entryInfoList({s("124.*")}, QDir::Files);
    // Exactly one file may match, otherwise first() would be missing or ambiguous.
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(flag(chunked, "totalSize"), QString::number(received.first().size()));

    // Too little disk for what the record says the package needs.
    const QString huge = s("135");
    addProduct(huge);
    ProductRecord r = record(huge);
    // About 900 TB, more than a disk of a test machine offers, so the check fails whatever space
    // is really free.
    r.insert(s("totalSize"), s("900000000000000"));
    bookshelf->bookShelfProductsData().modify([&](auto &records) { records.insert(huge, r); });
    bookshelf->onClickProductThumbnail(huge, 0);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return !ui.alertRequests.isEmpty(); }, 15000));
    settleQueues();
    EXPECT_EQ(alertMessages(), QStringList{CustomLocalizedString("ID_ENOUGH_MEMORY_MSG")});
    EXPECT_EQ(flag(huge, "isProductDownloading"), s("false"));
    EXPECT_TRUE(ProductDownloadServices::sharedInstance().queuedProductIds().isEmpty());

    // No server at the package's address: no HTTP status, code 105.
    const QString gone = s("136");
    addProduct(gone);
    // Stays alive to the end of the test, because the offline case clicks the same product at the
    // same refused address.
    const RefusingPort refusing;
    // Port 0 would mean that no port was obtained and the address could not be used.
    ASSERT_NE(refusing.port(), 0);
    pointAt(gone, refusing.baseUrl());
    ui.alertRequests.clear();
    bookshelf->onClickProductThumbnail(gone, 0);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return !ui.alertRequests.isEmpty(); }, 15000));
    settleQueues();
    EXPECT_EQ(alertMessages(), QStringList{failureText(gone, 105)});

    // Offline when it fails: the offline alert only.
    ui.alertRequests.clear();
    // Nothing but the connection state changes from the previous case. The same product now gives
    // the offline text instead of code 105.
    Reachability::setForcedOffline(true);
    bookshelf->onClickProductThumbnail(gone, 0);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return !ui.alertRequests.isEmpty(); }, 15000));
    settleQueues();
    EXPECT_EQ(alertMessages(), QStringList{CustomLocalizedString("ID_DEVICE_ACCESS_LIVE_INTERNET_MSG")});
    EXPECT_EQ(flag(gone, "isProductDownloading"), s("false"));
    EXPECT_EQ(reports().size(), 1); // only the chunked package was reported
}

// First a second port of the demo server, which counts as another host, then a TLS address whose
// certificate is not accepted.
TEST_F(PackageDownload, AnotherHostGetsNoTokenAndAnUntrustedHostWritesNothing)
{
    const QString other = s("112");
    addProduct(other);
    ASSERT_GT(demo->startSecondPort(), 0);
    // The session still holds a token here, so its absence from the query below is due to the
    // changed host. The product id is sent all the same.
    pointAt(other, demo->secondBaseUrl());
    bookshelf->onClickProductThumbnail(other, 0);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return flag(other, "isProductExtracted") == s("true"); }, 15000));
    const QMap<QString, QString> query = demo->lastQuery(s("/packages/112.zip"));
    EXPECT_EQ(query.value(s("productid")), other);
    EXPECT_FALSE(query.contains(s("token")));

    const QString untrusted = s("124");
    addProduct(untrusted);
    ASSERT_GT(demo->startTls(), 0);
    pointAt(untrusted, demo->tlsBaseUrl());
    ui.alertRequests.clear();
    bookshelf->onClickProductThumbnail(untrusted, 0);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return !ui.alertRequests.isEmpty(); }, 15000));
    settleQueues();
    EXPECT_EQ(flag(untrusted, "isProductDownloaded"), s("false"));
    // The partial file may exist as long as it is empty; what counts is that no byte of the body
    // was kept.
    EXPECT_FALSE(QFileInfo::exists(partialPath(untrusted)) && QFileInfo(partialPath(untrusted)).size() > 0);
    EXPECT_FALSE(QFileInfo::exists(DataFolders::shared().productDownloadPath() + s("/124/124.zip")));
    EXPECT_EQ(alertMessages(), QStringList{failureText(untrusted, 105)});
}

// Both replies begin normally and fail during the body, so an alert with the HTTP status would
// mislead. A cut connection must give -1005 and a stall -1001.
TEST_F(PackageDownload, ABrokenTransferNamesItsFailureNotItsStatus)
{
    // The service is shared by the whole process. A destructor puts the default limit back even
    // when an ASSERT leaves the test early.
    struct RestoreStallLimit
    {
        ~RestoreStallLimit()
        {
            ProductDownloadServices::sharedInstance().setStallTimeoutMs(ProductDownloadServices::kStallTimeoutMs);
        }
    } restore;
    // Must stay well below the server's pause of 2500 ms. With 500 ms the stall is noticed after
    // the first 100 bytes, long before more data arrives.
    ProductDownloadServices::sharedInstance().setStallTimeoutMs(500);
    const struct
    {
        const char *name;
        const char *id;
        DemoFault fault;
        int alertCode;
    } cases[] = {
        {"cut mid-body", "102", fault(s("102"), [](DemoFault &f) { f.truncateAt = 100; }), -1005},
        {"stalled mid-body", "103",
         fault(s("103"),
               [](DemoFault &f) {
                   f.trickleBytes = 100;
                   f.tricklePauseMs = 2500;
               }),
         -1001},
    };
    for (const auto &c : cases) {
        const QString id = s(c.id);
        addProduct(id);
        // The comparison below expects exactly one alert, so the previous case's alert has to go
        // first.
        ui.alertRequests.clear();
        demo->addFault(c.fault);
        startZip(id);
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return transferEnded(id); }, 15000)) << c.name;
        settleQueues();
        EXPECT_EQ(alertMessages(), QStringList{failureText(id, c.alertCode)}) << c.name;
        EXPECT_EQ(flag(id, "isProductDownloading"), s("false")) << c.name;
    }
}

// Two runs of one product: the first stores a size that is wrong, the second must replace it with
// the number of bytes that really came.
TEST_F(PackageDownload, TheStoredSizeIsTheSizeReceivedNotTheSizeAnnounced)
{
    const QString id = s("104");
    addProduct(id);
    // The first reply announces far more than the package and breaks off at its end.
    demo->addFault(fault(id, [](DemoFault &f) { f.announcedLength = 10000000; }));
    startZip(id);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return transferEnded(id); }, 15000));
    settleQueues();
    // The failed run leaves the announced size in the record. The second start therefore begins
    // with a stored value far above the real one and still has to succeed.
    EXPECT_EQ(flag(id, "totalSize"), s("10000000"));
    EXPECT_EQ(flag(id, "isProductDownloaded"), s("false"));

    startZip(id);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return transferEnded(id) && isUnpacked(id); }, 15000));
    settleQueues();
    const qint64 served = QFileInfo(serverFile(id)).size();
    // Guards the size checks against a missing server file, whose size would read as 0.
    ASSERT_GT(served, 0);
    EXPECT_EQ(tree(contentFolder() + s("/") + id), servedTree(id));
    EXPECT_EQ(flag(id, "totalSize"), QString::number(served));
    // The corrected size must be in the database row as well as in the record.
    EXPECT_EQ(rowValue(id, "totalSize"), QString::number(served));
}

// With no size stored beforehand, the space check can judge only by what the transfer itself
// announces. The same product is downloaded three times, and each run must end in the low-space
// alert with no package left in place.
TEST_F(PackageDownload, AFirstDownloadIsJudgedByTheSizeOfItsOwnTransfer)
{
    // The probe is set for the whole process, so the destructor removes it on every way out of the
    // test.
    struct RestoreProbe
    {
        ~RestoreProbe() { Device::setFreeSpaceProbeForTesting({}); }
    } restore;
    QStringList asked;
    // A volume with 100 KB free: far less than any package's size counted by the rule.
    Device::setFreeSpaceProbeForTesting([&](const QString &folder) -> std::optional<qint64> {
        // Keeps each folder the app asks about; the first one is compared with the download folder
        // at the end.
        asked.append(folder);
        return 100000;
    });
    const QString id = s("105");
    addProduct(id);
    // A record without a size holds the text "null", not an empty value. This confirms that the
    // first run has no earlier size to go by.
    ASSERT_EQ(flag(id, "totalSize"), s("null"));
    const QString path = s("/packages/") + id + s(".zip");
    struct Run
    {
        const char *name;
        bool reportAfterTheEnd; // a busy main thread: the transfer has placed the package at the first report
    };
    // The runs build on each other: the size that the first one stores is the one the second
    // starts with, so their order matters.
    for (const Run &step : {Run{"first run, no size stored", false}, Run{"second run, the size stored", false},
                            Run{"the first report after the end", true}}) {
        const char *run = step.name;
        ui.alertRequests.clear();
        if (step.reportAfterTheEnd) {
            // The reply waits, so that the transfer is under way before the main queue is held.
            demo->addFault(fault(id, [](DemoFault &f) { f.delayMs = 500; }));
        } else {
            // Slow enough that the first report comes well before the end.
            demo->addFault(fault(id, [](DemoFault &f) {
                // 50 bytes every 50 ms is roughly 1000 bytes a second.
                f.trickleBytes = 50;
                f.tricklePauseMs = 50;
            }));
        }
        startZip(id);
        // First waits for the operation to exist, then holds the main queue until the finished
        // package is on disk. The first progress report is thus handled after the transfer has
        // ended, and the space check has to undo a package already in place.
        if (step.reportAfterTheEnd) {
            ASSERT_TRUE(TestSupport::runMainUntil(
                [&] { return ProductDownloadServices::sharedInstance().operationForProduct(id) != nullptr; }));
            ASSERT_TRUE(TestSupport::waitHoldingMainQueue([&] { return QFileInfo::exists(packagePath(id)); }, 15000));
        }
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return !ui.alertRequests.isEmpty(); }, 15000)) << run;
        settleQueues();
        EXPECT_EQ(alertMessages(), QStringList{CustomLocalizedString("ID_ENOUGH_MEMORY_MSG")}) << run;
        EXPECT_EQ(flag(id, "isProductDownloading"), s("false")) << run;
        EXPECT_EQ(flag(id, "isProductDownloaded"), s("false")) << run;
        EXPECT_TRUE(ProductDownloadServices::sharedInstance().queuedProductIds().isEmpty()) << run;
        // The size is stored although the download was refused, and it equals the size of the
        // server's file.
        EXPECT_EQ(flag(id, "totalSize"), QString::number(QFileInfo(serverFile(id)).size())) << run;
        // A package left here would look like a finished download.
        EXPECT_FALSE(QFileInfo::exists(packagePath(id))) << run;
    }
    // What arrived is kept for a later download.
    EXPECT_EQ(readFile(partialPath(id)), readFile(serverFile(id)));
    // One request for each of the three runs: neither the stored size nor the kept partial file
    // makes a later run skip the server.
    EXPECT_EQ(demo->requestCount(path), 3);
    ASSERT_FALSE(asked.isEmpty());
    // The space is asked for at the folder under which the partial files lie.
    EXPECT_EQ(asked.first(), DataFolders::shared().dataDownloadPath());
    EXPECT_FALSE(QFileInfo::exists(contentFolder() + s("/") + id));
}
