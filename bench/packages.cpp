// Runtime packages from the in-process demo tenant. BM_EngineUpdate: a reader
// engine of about 30 MB and 2,000 files, from the accepted offer to the
// recorded install (download with progress, checksum, staged unpack, swap,
// version written), against `curl -s -o` then `unzip -o -q` on the same
// package in the same run.
#include "AccountBenchmarkMain.h"
#include "BenchEventLoop.h"
#include "BenchSmoke.h"
#include "DemoReaderPackages.h"
#include "DemoServer.h"
#include "PackageWriter.h"
#include "UnzipComparison.h"
#include "core/packages/ReaderEngineUpdate.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/services/PackageChecks.h"
#include "core/state/DataFolders.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/ui/KLAlert.h"
#include "support/RecordingUi.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const QString kEngine = QStringLiteral("ostrel");
// The number is also spelled out in the files of makeEngine and in the result ours() expects;
// change them together.
const QString kOffered = QStringLiteral("102.5");

// The recording screens, telling when the offer is shown and when the
// update's loader goes.
class UpdateUi : public RecordingUi
{
public:
    // The base class goes first: offered() ends the wait in ours(), which then reads alertRequests
    // and answers the last one.
    void beginAlertSheet(const AlertRequest &request) override
    {
        RecordingUi::beginAlertSheet(request);
        if (offered)
            offered();
    }
    void removeLoaderOverlay(QObject *overlay) override
    {
        RecordingUi::removeLoaderOverlay(overlay);
        if (loaderGone)
            loaderGone();
    }
    // Each is set for one wait in ours() and emptied after it, since the quit it holds belongs to
    // that wait. Calling an empty std::function throws, hence the checks above.
    std::function<void()> offered, loaderGone;
};

// An engine: scripts, styles and pages deflated, fonts and images (already
// compressed) stored; about 30 MB packed, 2,000 entries, all under "ostrel/".
QByteArray makeEngine(const QString &path, double &unpackedBytes, int &entries)
{
    // A fixed seed, so every run draws the same random sequence and packs comparable sizes.
    QRandomGenerator random(1025);
    PackageWriter writer(path, unpackedBytes, entries);
    if (!writer.zip)
        return {};
    writer.add("ostrel/web/build/index.html", "<!DOCTYPE html>\n<html><body>Reader 102.5</body></html>\n", Z_DEFLATED);
    writer.add("ostrel/version.xml", "<reader><VERSION>102.5</VERSION></reader>\n", Z_DEFLATED);
    // With the two files above, 1100 scripts, 298 styles and 600 images make the 2,000 entries.
    // Scripts are 9,000 to 14,999 bytes, a hundred to a folder: number 1099 goes to js/10.
    for (int i = 0; i < 1100; ++i)
        writer.add("ostrel/web/build/js/" + QByteArray::number(i / 100) + "/m" + QByteArray::number(i) + ".js",
                   text(random, 9000 + random.bounded(6000), "function f() {"), Z_DEFLATED);
    for (int i = 0; i < 298; ++i)
        writer.add("ostrel/web/build/css/s" + QByteArray::number(i) + ".css", text(random, 6000, ".page {"),
                   Z_DEFLATED);
    // Method 0 stores the bytes as they are. At about 45,000 bytes each, these 600 files account
    // for some 27 MB of the package.
    for (int i = 0; i < 600; ++i)
        writer.add("ostrel/web/build/assets/" + QByteArray::number(i / 100) + "/a" + QByteArray::number(i) + ".png",
                   noise(random, 30000 + random.bounded(30000)), 0);
    // The archive has to be closed before it is read back. An empty result stands for failure at
    // any step; the file itself stays at path for the comparison with unzip.
    if (!writer.close())
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Account
{
    std::unique_ptr<DemoServerScope> demo;
    UpdateUi ui;
    QObject contentView;

    Account()
    {
        demo = std::make_unique<DemoServerScope>();
        QString error;
        // No measurement is possible without an account, so a failed start ends the whole process.
        if (!TestSupport::startAccountAgainst(demo->server(), true, &error))
            qFatal("account: %s", qPrintable(error));
        TestSupport::signedInAtDemo(demo->server(), QStringLiteral("pupil"), false);
        ui.contentView = &contentView;
    }
};

Account &account()
{
    // Held by pointer and not deleted, so the server and the screens last as long as the process
    // and none of their destructors run at exit.
    static Account *theAccount = new Account;
    return *theAccount;
}

// Installed as an older engine, so the server offers its own again.
void olderEngineRecorded()
{
    // The version is kept in both the database and the settings, and recorded() reads both, so
    // both are set back.
    DatabaseConnect::updateReaderVersionToDatabase(kEngine, QStringLiteral("101.4"));
    SettingsStore::shared().dicAppSettings().setValue(QString::fromLatin1(SettingsKeys::kReaderVersion),
                                                      QStringLiteral("101.4"));
}

// The settings' version, a bar, then the database's: "101.4|101.4" before an update. A version
// absent from the database leaves its side empty, so a half-recorded install can't match.
QString recorded()
{
    return SettingsStore::shared()
               .dicAppSettings()
               .value(QString::fromLatin1(SettingsKeys::kReaderVersion))
               .toString() +
           QLatin1Char('|') + DatabaseConnect::getReaderVersionFromDatabase(kEngine).value_or(QString());
}

void BM_EngineUpdate(benchmark::State &state)
{
    Account &a = account();
    QTemporaryDir dir;
    const QString package = dir.path() + QStringLiteral("/engine.zip");
    double unpackedBytes = 0;
    int entries = 0;
    const QByteArray bytes = makeEngine(package, unpackedBytes, entries);
    if (bytes.isEmpty()) {
        state.SkipWithError("the package could not be made");
        return;
    }
    DemoReaderPackages::setVersion(a.demo->server(), kOffered);
    DemoReaderPackages::setPackage(a.demo->server(), bytes);
    const QString url = a.demo->server().baseUrl() + DemoReaderPackages::packagePath(kOffered);
    const QString engineFolder = DataFolders::shared().dataDownloadPath() + QLatin1Char('/') + kEngine;

    double oursTotal = 0, curlTotal = 0, unzipTotal = 0;
    int round = 0;
    // Ours, or curl then unzip: seconds, -1 on failure.
    auto ours = [&]() -> double {
        // Each round starts from the old version and an empty alert list; otherwise the last
        // round's result or alert could be taken for this one's.
        olderEngineRecorded();
        a.ui.alertRequests.clear();
        const bool offered = BenchEventLoop::run(
            [&](const BenchEventLoop::Quit &quit) {
                // Set before the request is made, so an offer shown during the call itself still
                // ends the wait.
                a.ui.offered = quit;
                packageChecks().getUpdatedReaderService(kEngine, true, [](bool) {});
            },
            60000);
        a.ui.offered = nullptr;
        if (!offered || a.ui.alertRequests.isEmpty())
            return -1;
        // The clock starts once the offer is on screen: asking the server for its version isn't
        // part of the time.
        QElapsedTimer timer;
        timer.start();
        const bool ended = BenchEventLoop::run(
            [&](const BenchEventLoop::Quit &quit) {
                // Only the update's end takes its loader down (failed or recorded).
                a.ui.loaderGone = quit;
                // Accepts the newest alert, at index 0 when there is just one. The loader callback
                // is already in place, as this answer sets the update going.
                a.ui.answerAlert(int(a.ui.alertRequests.size()) - 1, KLAlert::AlertFirstButtonReturn);
            },
            120000);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        a.ui.loaderGone = nullptr;
        // The loader goes on failure too, so the outcome is checked here. The page may be left
        // from an earlier round; the versions, set back to 101.4 at the start, show that this
        // round installed.
        return ended && !ReaderEngineUpdate::isRunning() && recorded() == QStringLiteral("102.5|102.5") &&
                       QFileInfo(engineFolder + QStringLiteral("/web/build/index.html")).isFile()
                   ? seconds
                   : -1;
    };
    auto tools = [&](double &curlSeconds, double &unzipSeconds) -> bool {
        // Names carry the round, as in curl3.zip and plain3, so unzip gets a new, empty folder
        // each time.
        const QString fetched = dir.path() + QStringLiteral("/curl%1.zip").arg(round);
        const QString plain = dir.path() + QStringLiteral("/plain%1").arg(round);
        QDir().mkpath(plain);
        QElapsedTimer timer;
        timer.start();
        const int curl =
            QProcess::execute(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), fetched, url});
        curlSeconds = double(timer.nsecsElapsed()) / 1e9;
        if (curl != 0 || QFileInfo(fetched).size() != bytes.size())
            return false;
        // The leading :: is needed because the parameter of the same name hides the function. A
        // negative result means unzip failed.
        unzipSeconds = ::unzipSeconds(fetched, plain);
        QFile::remove(fetched);
        QDir(plain).removeRecursively();
        return unzipSeconds >= 0;
    };
    for (auto _ : state) {
        ++round;
        double mine = -1, curlSeconds = 0, unzipSecs = 0;
        bool toolsOk = false;
        // Each goes first every other round, so neither always meets the
        // other's unwritten pages.
        if (round % 2) {
            mine = ours();
            toolsOk = tools(curlSeconds, unzipSecs);
        } else {
            toolsOk = tools(curlSeconds, unzipSecs);
            mine = ours();
        }
        if (mine < 0 || !toolsOk) {
            state.SkipWithError(mine < 0 ? "the update did not install" : "curl or unzip failed");
            return;
        }
        // Only the update's seconds become the iteration time; those of curl and unzip are summed
        // for the counters.
        state.SetIterationTime(mine);
        oursTotal += mine;
        curlTotal += curlSeconds;
        unzipTotal += unzipSecs;
    }
    UnzipComparison totals{oursTotal, curlTotal + unzipTotal, round, unpackedBytes, double(entries), package};
    totals.tools = "curl_unzip";
    reportAgainstUnzip(state, totals);
    // Mean milliseconds per round: 0.6 s of curl over 6 rounds gives 100.
    state.counters["curl_ms"] = benchmark::Counter(curlTotal * 1000 / round);
    state.counters["unzip_ms"] = benchmark::Counter(unzipTotal * 1000 / round);
    DemoReaderPackages::setPackage(a.demo->server(), {});
}
// Manual time, because an iteration also holds the wait for the offer and the runs of curl and
// unzip, which must not count as the update's.
BENCHMARK(BM_EngineUpdate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(BenchSmoke::iterations(6));

} // namespace

int main(int argc, char **argv)
{
    return AccountBenchmarkMain::run<QCoreApplication>(argc, argv);
}
