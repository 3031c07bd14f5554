// Product package download speed: a large incompressible package served by the in-process demo server,
// fetched through the product download queue (partial file, main-queue progress, rename onto the target) and
// with the curl program from the same address.
#include "BenchSmoke.h"
#include "DemoServer.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/bookshelf/ProductDownloadServices.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// 256 MiB, 268,435,456 bytes. Both downloads are checked against this exact size, so a file cut
// short counts as a failure.
constexpr qint64 kPackageBytes = 256LL * 1024 * 1024;
const QString kId = QStringLiteral("7001");

struct Fixture
{
    // Declared before the server and so destroyed after it: the folder is deleted only once the
    // server that works inside it is gone.
    QTemporaryDir dir;
    std::unique_ptr<DemoServer> server;
    QString url;

    Fixture()
    {
        server = std::make_unique<DemoServer>(dir.path() + QStringLiteral("/server"));
        const QString package = server->dataDir() + QStringLiteral("/packages/7001.zip");
        QDir().mkpath(QFileInfo(package).absolutePath());
        QFile file(package);
        // Leaving here keeps url empty, which is how BM_PackageDownload learns that there is no
        // package to fetch.
        if (!file.open(QIODevice::WriteOnly))
            return;
        // One MiB, or 262,144 words of 4 bytes, refilled with new random data on each of the 256
        // turns. The package size must stay a whole multiple of the block, or the last write would
        // overshoot it and the size checks would fail.
        std::vector<quint32> block(1024 * 1024 / sizeof(quint32));
        for (qint64 written = 0; written < kPackageBytes; written += qint64(block.size() * sizeof(quint32))) {
            QRandomGenerator::global()->fillRange(block.data(), qsizetype(block.size()));
            file.write(reinterpret_cast<const char *>(block.data()), qint64(block.size() * sizeof(quint32)));
        }
        file.close();
        server->start(0);
        url = server->baseUrl() + QStringLiteral("/packages/7001.zip?productid=7001&devicetype=mac");
        // Packages come only from the tenant's host (or a storage host).
        WebServices::singletonInstance()->strServerURL().set(server->baseUrl());

        const QString client = dir.path() + QStringLiteral("/client");
        DataFolders::shared().setDataDownloadPath(client);
        DataFolders::shared().setProductDownloadPath(client + QStringLiteral("/content/en"));
        QDir().mkpath(client + QStringLiteral("/content/en"));
    }
};

Fixture &fixture()
{
    // Built on the first call, so the package is written once and outside the timed loop.
    static Fixture f;
    return f;
}

void BM_PackageDownload(benchmark::State &state)
{
    Fixture &f = fixture();
    if (f.url.isEmpty()) {
        state.SkipWithError("no package");
        return;
    }
    const QString target = DataFolders::shared().productDownloadPath() + QStringLiteral("/7001.zip");
    const QString curlTarget = f.dir.path() + QStringLiteral("/curl.zip");
    ProductDownloadServices &services = ProductDownloadServices::sharedInstance();
    // The queue alone: its ends go to nobody, the package stays where it landed.
    services.setReportsToBookshelf(false);
    {
        // The entry goes into a local map first and reaches the bookshelf's data only through the
        // set() below.
        auto records = BookshelfManager::singletonInstance()->bookShelfProductsData().get();
        records.insert(kId,
                       {{QStringLiteral("productId"), kId}, {QStringLiteral("totalSize"), QStringLiteral("null")}});
        BookshelfManager::singletonInstance()->bookShelfProductsData().set(records);
    }

    double oursSeconds = 0, curlSeconds = 0;
    auto viaQueue = [&]() -> bool {
        // A package left from the round before would pass the size check without any download, so
        // it is removed before the clock starts.
        QFile::remove(target);
        QFile::remove(services.incompleteFolder() + QStringLiteral("/Caches7001"));
        QElapsedTimer timer;
        timer.start();
        services.requestForProductDownloading(f.url, kId);
        // The download needs this thread's events, so they are run here, sleeping between them.
        // The operation's end doesn't tell success from failure; the size check below does.
        while (services.operationForProduct(kId))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        oursSeconds += double(timer.nsecsElapsed()) / 1e9;
        return QFileInfo(target).size() == kPackageBytes;
    };
    auto viaCurl = [&]() -> bool {
        QFile::remove(curlTarget);
        QElapsedTimer timer;
        timer.start();
        // Blocks until curl ends, its process start included. Without -f curl also exits with 0 on
        // an HTTP error and saves the error page, hence the size check as well.
        const int curl =
            QProcess::execute(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), curlTarget, f.url});
        curlSeconds += double(timer.nsecsElapsed()) / 1e9;
        return curl == 0 && QFileInfo(curlTarget).size() == kPackageBytes;
    };
    bool queueFirst = true;
    for (auto _ : state) {
        // Each goes first every other time, so neither always meets the other's unwritten pages.
        const bool ok = queueFirst ? (viaQueue() && viaCurl()) : (viaCurl() && viaQueue());
        queueFirst = !queueFirst;
        if (!ok) {
            state.SkipWithError("a download failed");
            return;
        }
    }
    // Six rounds make 1536 MiB for each side. At 3 s in the queue and 2.4 s in curl that gives 512
    // and 640 MiB/s and a queue_vs_curl of 0.8; above 1 the queue is the faster.
    const double megabytes = double(kPackageBytes) / (1024.0 * 1024.0) * double(state.iterations());
    state.counters["queue_MiBps"] = megabytes / oursSeconds;
    state.counters["curl_MiBps"] = megabytes / curlSeconds;
    state.counters["queue_vs_curl"] = curlSeconds / oursSeconds;
    QFile::remove(target);
    QFile::remove(curlTarget);
}
// Wall-clock time, because curl's work happens in another process and wouldn't show in this
// thread's CPU time. One iteration covers both downloads, so the comparison is in the counters,
// not in the reported time.
BENCHMARK(BM_PackageDownload)->Unit(benchmark::kMillisecond)->Iterations(BenchSmoke::iterations(6))->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("dodizi.*.info=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Comes before the static fixture is destroyed, which happens after main returns.
    ProductDownloadServices::resetForTesting();
    return 0;
}
