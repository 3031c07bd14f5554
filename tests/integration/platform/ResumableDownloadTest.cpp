/*
 * Checks downloads that save to a partial file, resume from it and place the finished file at a
 * target path. The fixture puts a random package in the demo server's data folder, and request()
 * describes its download. start() wires the handlers to a Reported record, and fetch() also runs
 * the main loop until an end is reported. Reports arrive through the main queue, so a test that
 * holds the queue can act between the transfer's end and its report. Results are judged by the
 * bytes on disk, the requests the server saw and the reports received.
 */
#include "platform/ResumableDownload.h"
#include "DemoServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <functional>
#include <optional>

namespace {

const QString kId = QStringLiteral("4242");
const QString kPath = QStringLiteral("/packages/4242.zip");

using TestSupport::readFile;

// Creates missing folders and replaces existing content. A failed ASSERT here leaves only this
// helper, so the calling test runs on with the failure recorded.
void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// What a download reported, in order.
struct Reported
{
    QList<ResumableDownload::Progress> progress;
    // Holds the HTTP status of the end: 200 for a whole file, 206 for a resumed one, 204 for a
    // reply without a file.
    std::optional<int> finished;
    std::optional<ResumableDownload::Error> failed;
    bool ended() const { return finished || failed; }
};

class ResumableDownloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        package = QByteArray(300 * 1024, Qt::Uninitialized);
        // Random content makes a missing, repeated or misplaced stretch show up when the files are
        // compared. At 307200 bytes the package is also well above the 100000 at which some tests
        // cut it off.
        for (auto &byte : package)
            byte = char(QRandomGenerator::global()->generate());
        writeFile(demo->dataDir() + QStringLiteral("/packages/4242.zip"), package);
    }

    // The two URLs differ only in downloadStatus, so the last query the server saw tells whether
    // the download continued with url or began again with restartUrl.
    ResumableDownload::Request request(const QString &path = kPath)
    {
        ResumableDownload::Request r;
        r.url = QUrl(demo->baseUrl() + path + QStringLiteral("?productid=4242&downloadStatus=INPROGRESS"));
        r.restartUrl = QUrl(demo->baseUrl() + path + QStringLiteral("?productid=4242&downloadStatus=START"));
        r.partialPath = partialPath();
        r.targetPath = targetPath();
        return r;
    }
    // The temporary folder starts out empty, so unless a test writes these files first, the
    // download has to create the folders above them.
    QString partialPath() const { return folder.path() + QStringLiteral("/Incomplete/Caches4242"); }
    QString targetPath() const { return folder.path() + QStringLiteral("/content/en/4242.zip"); }

    // onEachReport, when given, runs after each progress report is noted.
    std::unique_ptr<ResumableDownload> start(Reported &run, ResumableDownload::Request r,
                                             std::function<void(ResumableDownload &)> onEachReport = {})
    {
        auto download = std::make_unique<ResumableDownload>(std::move(r));
        // The handlers keep a reference to run, so the record must outlive the download. The raw
        // self pointer is usable because the download owns the handler that holds it.
        download->setProgressHandler([&run, self = download.get(), onEachReport](const ResumableDownload::Progress &p) {
            run.progress.append(p);
            if (onEachReport)
                onEachReport(*self);
        });
        download->setFinishedHandler([&run](int status) { run.finished = status; });
        download->setFailedHandler([&run](const ResumableDownload::Error &e) { run.failed = e; });
        // Started only after all three handlers are set, so no report can come before there is
        // something to receive it.
        download->start();
        return download;
    }
    // run is declared before download and therefore destroyed after it, which keeps the handlers'
    // references valid. If 20 seconds pass without an end, the expectation fails and the
    // unfinished record is still returned.
    Reported fetch(ResumableDownload::Request r)
    {
        Reported run;
        auto download = start(run, std::move(r));
        EXPECT_TRUE(TestSupport::runMainUntil([&] { return run.ended(); }, 20000));
        return run;
    }
    DemoFault fault()
    {
        DemoFault f;
        f.path = kPath;
        return f;
    }

    DemoServerScope demo;
    QTemporaryDir folder;
    QByteArray package;
};

TEST_F(ResumableDownloadTest, WholeFileReplacesTheTargetWithProgressUpToItsSize)
{
    // An existing target must be replaced in full; the shorter old text may not survive in the
    // result.
    writeFile(targetPath(), "an older package");
    const Reported run = fetch(request());
    ASSERT_EQ(run.finished, 200);
    EXPECT_EQ(readFile(targetPath()), package);
    EXPECT_FALSE(QFileInfo::exists(partialPath()));
    ASSERT_FALSE(run.progress.isEmpty());
    EXPECT_EQ(run.progress.first().chunkBytes, run.progress.first().transferBytes);
    EXPECT_EQ(run.progress.last().fileBytes, package.size());
    EXPECT_EQ(run.progress.last().fileExpected, package.size());
    // The chunks must add up to the package size exactly, so no bytes are reported twice or left
    // out.
    qint64 sum = 0;
    for (const auto &p : run.progress)
        sum += p.chunkBytes;
    EXPECT_EQ(sum, package.size());
    EXPECT_TRUE(demo->rangeHeaders(kPath).isEmpty());
}

TEST_F(ResumableDownloadTest, DroppedTransferResumesFromItsPartialFile)
{
    DemoFault drop = fault();
    // The server breaks off after 100000 of 307200 bytes. The 200 had already arrived, so the
    // failure keeps that status, and exactly the bytes received stay in the partial file.
    drop.truncateAt = 100000;
    demo->addFault(drop);
    const Reported first = fetch(request());
    ASSERT_TRUE(first.failed);
    EXPECT_EQ(first.failed->code, ResumableDownload::ConnectionLost);
    EXPECT_EQ(first.failed->httpStatus, 200);
    EXPECT_EQ(QFileInfo(partialPath()).size(), 100000);
    EXPECT_FALSE(QFileInfo::exists(targetPath()));

    const Reported second = fetch(request());
    ASSERT_EQ(second.finished, 206);
    // The whole list is compared: the first request sent no range, and the second asks from the
    // first missing byte, offset 100000.
    EXPECT_EQ(demo->rangeHeaders(kPath), QStringList{QStringLiteral("bytes=100000-")});
    EXPECT_EQ(readFile(targetPath()), package);
    ASSERT_FALSE(second.progress.isEmpty());
    // File figures include the saved part, while transfer figures cover only this request: 307200
    // expected for the file, but 207200 for the transfer.
    EXPECT_GT(second.progress.first().fileBytes, 100000);
    EXPECT_EQ(second.progress.first().fileExpected, package.size());
    EXPECT_EQ(second.progress.first().transferExpected, package.size() - 100000);
    EXPECT_EQ(demo->lastQuery(kPath).value(QStringLiteral("downloadStatus")), QStringLiteral("INPROGRESS"));
}

TEST_F(ResumableDownloadTest, RefusedSavedPartStartsAgainFromTheStart)
{
    struct Case
    {
        const char *name;
        QByteArray partial;
        bool otherRange;
    };
    // The first partial is 307210 bytes, so its range begins past the end of the file. The second
    // is short enough to resume, but the reply does not carry the range asked for. Both must lead
    // to a fresh start.
    const Case cases[] = {
        {"416: the partial is longer than the file", QByteArray(package.size() + 10, 'x'), false},
        {"206 without the asked range", QByteArray(5000, 'x'), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one server, so the counts are cleared to make the figures below belong
        // to this case alone.
        demo->resetRequestCounts();
        QFile::remove(targetPath());
        writeFile(partialPath(), c.partial);
        if (c.otherRange) {
            DemoFault other = fault();
            other.status = 206;
            other.body = QByteArray("");
            demo->addFault(other);
        }
        const Reported run = fetch(request());
        ASSERT_EQ(run.finished, 200);
        EXPECT_EQ(readFile(targetPath()), package);
        // One request tries to resume and a second fetches the whole file.
        EXPECT_EQ(demo->requestCount(kPath), 2);
        EXPECT_EQ(demo->rangeHeaders(kPath).size(), 1); // the restart asks without a range
        EXPECT_EQ(demo->lastQuery(kPath).value(QStringLiteral("downloadStatus")), QStringLiteral("START"));
    }
}

TEST_F(ResumableDownloadTest, RedirectsAreFollowedUpToTheLimit)
{
    DemoFault redirect = fault();
    redirect.status = 302;
    // The redirect points back to its own path, so the same fault answers each hop until its count
    // runs out.
    redirect.location = kPath;
    redirect.count = 4;
    demo->addFault(redirect);
    const Reported followed = fetch(request());
    EXPECT_EQ(followed.finished, 200);
    EXPECT_EQ(readFile(targetPath()), package);

    QFile::remove(targetPath());
    // Four redirects were followed above and six must fail, with the last 302 as the reported
    // status.
    redirect.count = 6;
    demo->addFault(redirect);
    const Reported tooMany = fetch(request());
    ASSERT_TRUE(tooMany.failed);
    EXPECT_EQ(tooMany.failed->code, ResumableDownload::TooManyRedirects);
    EXPECT_EQ(tooMany.failed->httpStatus, 302);
    EXPECT_FALSE(QFileInfo::exists(targetPath()));
    // The failed download may stop before using all six redirects; any left over would answer the
    // next request instead of the fault meant for it.
    demo->clearFaults();

    DemoFault bare = fault();
    bare.status = 302;
    // A redirect without a location gives nowhere to go, so it counts as a bad reply, not as a
    // redirect problem.
    demo->addFault(bare);
    const Reported withoutLocation = fetch(request());
    ASSERT_TRUE(withoutLocation.failed);
    EXPECT_EQ(withoutLocation.failed->code, ResumableDownload::BadServerResponse);
    EXPECT_EQ(withoutLocation.failed->httpStatus, 302);

    DemoFault elsewhere = fault();
    elsewhere.status = 302;
    elsewhere.location = QStringLiteral("ftp://127.0.0.1/4242.zip");
    demo->addFault(elsewhere);
    const Reported otherScheme = fetch(request());
    ASSERT_TRUE(otherScheme.failed);
    EXPECT_EQ(otherScheme.failed->code, ResumableDownload::InsecureRedirect);
    EXPECT_FALSE(QFileInfo::exists(targetPath()));
    // None of the redirect replies may leave a partial file behind, since none of them carried
    // package data.
    EXPECT_FALSE(QFileInfo::exists(partialPath()));
}

TEST_F(ResumableDownloadTest, TransfersKeepToTheirHosts)
{
    // "localhost" and "127.0.0.1" reach the same listener under two host names.
    const QString elsewhere = QStringLiteral("http://localhost:%1").arg(demo->port()) + kPath;
    const struct
    {
        const char *name;
        QStringList allowed;
        bool redirect; // to localhost; otherwise the first request goes there
        // Empty when the case must end in HostNotAllowed.
        std::optional<int> finished;
        // 302 when a redirect was turned down, because that reply had arrived; 0 when the first
        // URL was refused before a request was made.
        int failedStatus;
        // Since both names reach the same listener, a followed redirect always shows here. Turning
        // it down leaves 1, following it gives 2, and a refused first URL gives 0.
        int requests;
    } cases[] = {
        {"redirect off the list", {QStringLiteral("127.0.0.1")}, true, std::nullopt, 302, 1},
        {"redirect to a listed host, spelt in capitals",
         {QStringLiteral("127.0.0.1"), QStringLiteral("LOCALHOST")},
         true,
         200,
         0,
         2},
        {"first request off the list", {QStringLiteral("localhost")}, false, std::nullopt, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        demo->clearFaults();
        demo->resetRequestCounts();
        QFile::remove(targetPath());
        if (c.redirect) {
            DemoFault redirect = fault();
            redirect.status = 302;
            redirect.location = elsewhere;
            demo->addFault(redirect);
        }
        ResumableDownload::Request r = request();
        // The starting URL is the same in each case; only the list and the redirect vary.
        r.allowedHosts = c.allowed;
        const Reported run = fetch(r);
        EXPECT_EQ(demo->requestCount(kPath), c.requests);
        if (c.finished) {
            EXPECT_EQ(run.finished, c.finished);
            EXPECT_EQ(readFile(targetPath()), package);
            continue;
        }
        ASSERT_TRUE(run.failed);
        EXPECT_EQ(run.failed->code, ResumableDownload::HostNotAllowed);
        EXPECT_EQ(run.failed->httpStatus, c.failedStatus);
        EXPECT_FALSE(QFileInfo::exists(targetPath()));
        EXPECT_FALSE(QFileInfo::exists(partialPath()));
    }
}

TEST_F(ResumableDownloadTest, APackageChangedOnTheServerIsTakenWholeNotSpliced)
{
    DemoFault drop = fault();
    drop.truncateAt = 100000;
    demo->addFault(drop);
    ASSERT_TRUE(fetch(request()).failed);
    ASSERT_EQ(QFileInfo(partialPath()).size(), 100000);

    // A new version of the same size takes the old one's place.
    QByteArray changed = package;
    // Inverts one byte in every 4096, 75 in all, of which 25 lie within the first 100000. Joining
    // the old partial to the new remainder would therefore give a wrong file, although its size
    // would be right.
    for (qsizetype i = 0; i < changed.size(); i += 4096)
        changed[i] = char(~changed.at(i));
    const QString served = demo->dataDir() + QStringLiteral("/packages/4242.zip");
    writeFile(served + QStringLiteral(".new"), changed);
    // QFile::rename does not overwrite an existing file, so the old package has to go first.
    ASSERT_TRUE(QFile::remove(served));
    ASSERT_TRUE(QFile::rename(served + QStringLiteral(".new"), served));

    const Reported again = fetch(request());
    // The download still asked to resume from 100000, but the answer was the whole file with
    // status 200, so the saved part had to be given up.
    EXPECT_EQ(again.finished, 200);
    EXPECT_EQ(demo->rangeHeaders(kPath).last(), QStringLiteral("bytes=100000-"));
    EXPECT_EQ(readFile(targetPath()), changed);
    // The partial's folder must be empty afterwards, with no helper file left beside it either.
    EXPECT_EQ(QDir(QFileInfo(partialPath()).absolutePath()).entryList(QDir::Files), QStringList());
}

TEST_F(ResumableDownloadTest, RepliesWithoutAFileLeaveThePartialAlone)
{
    const QByteArray saved(1234, 's');
    // A 204 ends as finished and a 500 as failed, yet both must leave the saved 1234 bytes as they
    // were and report no progress.
    for (const int status : {204, 500}) {
        SCOPED_TRACE(status);
        writeFile(partialPath(), saved);
        DemoFault reply = fault();
        reply.status = status;
        demo->addFault(reply);
        const Reported run = fetch(request());
        if (status == 204) {
            EXPECT_EQ(run.finished, 204);
        } else {
            ASSERT_TRUE(run.failed);
            EXPECT_EQ(run.failed->code, ResumableDownload::BadServerResponse);
            EXPECT_EQ(run.failed->httpStatus, 500);
        }
        EXPECT_TRUE(run.progress.isEmpty());
        EXPECT_EQ(readFile(partialPath()), saved);
        EXPECT_FALSE(QFileInfo::exists(targetPath()));
    }
}

TEST_F(ResumableDownloadTest, ChunkedReplyHasNoSize)
{
    DemoFault chunked = fault();
    chunked.chunked = true;
    demo->addFault(chunked);
    const Reported run = fetch(request());
    ASSERT_EQ(run.finished, 200);
    EXPECT_EQ(readFile(targetPath()), package);
    ASSERT_FALSE(run.progress.isEmpty());
    for (const auto &p : run.progress) {
        // A chunked reply does not announce its length, and -1 stands for that unknown size in
        // both figures.
        EXPECT_EQ(p.fileExpected, -1);
        EXPECT_EQ(p.transferExpected, -1);
    }
}

TEST_F(ResumableDownloadTest, CancelWhileSlowKeepsThePartialForALaterResume)
{
    DemoFault slow = fault();
    // At 40000 bytes per second the package needs more than seven seconds, so cancelling at the
    // first progress report lands in the middle of the transfer.
    slow.bytesPerSecond = 40000;
    demo->addFault(slow);
    Reported run;
    auto download = start(run, request());
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return !run.progress.isEmpty(); }, 10000));
    download->cancel();
    download.reset(); // waits for the network thread
    const qint64 kept = QFileInfo(partialPath()).size();
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, package.size());
    const int events = int(run.progress.size());
    // Reports queued before the cancel would run here. The count must not change, and neither an
    // end nor a failure may follow.
    TestSupport::processMainQueue();
    EXPECT_EQ(run.progress.size(), events);
    EXPECT_FALSE(run.ended());

    const Reported again = fetch(request());
    ASSERT_EQ(again.finished, 206);
    // The resume starts at the exact size left on disk, so what was saved before the cancel is
    // neither fetched again nor skipped.
    EXPECT_EQ(demo->rangeHeaders(kPath).last(), QStringLiteral("bytes=%1-").arg(kept));
    EXPECT_EQ(readFile(targetPath()), package);
}

TEST_F(ResumableDownloadTest, AStopBeforeTheEndIsReportedTakesThePlacedFileBack)
{
    // Stopped by its owner, or by the report that comes with the end (a full disk found at the first report).
    for (const bool fromTheReport : {false, true}) {
        SCOPED_TRACE(fromTheReport ? "stopped from the progress report" : "stopped by its owner");
        // Each pass needs a clean start: the wait below watches for the target to appear, and one
        // left by the previous pass would end it at once.
        QFile::remove(targetPath());
        ResumableDownload::discardPartial(partialPath());
        Reported run;
        auto download = start(run, request(), [fromTheReport](ResumableDownload &self) {
            if (fromTheReport)
                self.cancel();
        });
        // The main queue is held: the transfer ends and places its file while its reports wait.
        ASSERT_TRUE(TestSupport::waitHoldingMainQueue([&] { return QFileInfo::exists(targetPath()); }, 20000));
        if (!fromTheReport) {
            download->cancel();
            // cancel() itself removes the placed file, before a single queued report has run.
            EXPECT_FALSE(QFileInfo::exists(targetPath()));
        }
        // In the second pass the cancel happens in here, from inside the first progress report,
        // and the finish waiting behind it must then be withheld.
        TestSupport::processMainQueue();
        EXPECT_TRUE(download->isCancelled());
        download.reset();
        // Runs the queue once more after the download is gone, so a report still waiting would
        // show up in run.
        TestSupport::processMainQueue();
        EXPECT_FALSE(run.ended());
        EXPECT_FALSE(QFileInfo::exists(targetPath()));
        // What arrived is kept, and a later transfer ends with the whole package.
        EXPECT_EQ(readFile(partialPath()), package);
        const Reported again = fetch(request());
        // The exact status is left open, because the partial already holds the whole package when
        // this transfer begins.
        ASSERT_TRUE(again.finished);
        EXPECT_EQ(readFile(targetPath()), package);
    }
}

TEST_F(ResumableDownloadTest, TransportFailuresWriteNothing)
{
    DemoFault stalled = fault();
    stalled.delayMs = 1500;
    demo->addFault(stalled);
    ResumableDownload::Request idle = request();
    // The server stays silent for 1500 ms, five times the idle limit, so the download gives up
    // first.
    idle.idleTimeoutMs = 300;
    const Reported timedOut = fetch(idle);
    ASSERT_TRUE(timedOut.failed);
    EXPECT_EQ(timedOut.failed->code, ResumableDownload::TimedOut);

    // TLS to a listener that speaks plain HTTP: the handshake fails, nothing lands.
    ResumableDownload::Request tls = request();
    tls.url = QUrl(QStringLiteral("https://") + demo->hostAndPort() + kPath);
    const Reported refused = fetch(tls);
    ASSERT_TRUE(refused.failed);
    // The handshake failed before any HTTP reply, so there is no status to report.
    EXPECT_EQ(refused.failed->httpStatus, 0);

    ResumableDownload::Request file = request();
    file.url = QUrl(QStringLiteral("file:///etc/hostname"));
    const Reported unsupported = fetch(file);
    ASSERT_TRUE(unsupported.failed);
    EXPECT_EQ(unsupported.failed->code, ResumableDownload::UnsupportedUrl);

    // Checked once at the end for all three failures, since nothing in between removes files.
    EXPECT_FALSE(QFileInfo::exists(partialPath()));
    EXPECT_FALSE(QFileInfo::exists(targetPath()));
}

} // namespace
