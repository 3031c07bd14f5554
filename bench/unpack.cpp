// Unpacking a book-like package through the zip extractor (checks, staging,
// rename), and a player package through the runtime-package installer, each
// against `unzip` on the same package in the same run.
#include "UnzipComparison.h"
#include "core/util/RuntimePackageInstaller.h"
#include "platform/ZipExtractor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <minizip/zip.h>

namespace {

using namespace UnzipComparison;

// About 2,000 entries and 45 MB: pages, styles and scripts deflated; images
// (already compressed) half stored, half deflated.
bool makePackage(const QString &path, double &unpackedBytes, int &entries)
{
    QRandomGenerator random(101);
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    auto add = [&](const QByteArray &name, const QByteArray &data, int method) {
        zip_fileinfo info{};
        zipOpenNewFileInZip64(zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                              Z_DEFAULT_COMPRESSION, 0);
        zipWriteInFileInZip(zip, data.constData(), unsigned(data.size()));
        zipCloseFileInZip(zip);
        unpackedBytes += double(data.size());
        ++entries;
    };
    for (int i = 0; i < 1500; ++i)
        add("101/pages/" + QByteArray::number(i / 100) + "/page" + QByteArray::number(i) + ".html",
            text(random, 8000 + random.bounded(12000), "<html><body>"), Z_DEFLATED);
    for (int i = 0; i < 150; ++i)
        add("101/styles/s" + QByteArray::number(i) + ".css", text(random, 10000, ".page {"), Z_DEFLATED);
    for (int i = 0; i < 100; ++i)
        add("101/scripts/s" + QByteArray::number(i) + ".js", text(random, 15000, "function f() {"), Z_DEFLATED);
    for (int i = 0; i < 250; ++i)
        add("101/images/" + QByteArray::number(i) + ".jpg", noise(random, 60000 + random.bounded(60000)),
            i % 2 ? Z_DEFLATED : 0);
    return zipClose(zip, nullptr) == ZIP_OK;
}

void BM_UnpackPackage(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString package = dir.path() + QStringLiteral("/101.zip");
    double unpackedBytes = 0;
    int entries = 0;
    if (!makePackage(package, unpackedBytes, entries)) {
        state.SkipWithError("the package could not be made");
        return;
    }
    double oursTotal = 0;
    double unzipTotal = 0;
    int round = 0;
    for (auto _ : state) {
        const QString products = dir.path() + QStringLiteral("/products%1").arg(round);
        const QString plain = dir.path() + QStringLiteral("/plain%1").arg(round);
        ++round;
        QDir().mkpath(products);
        QDir().mkpath(plain);

        QElapsedTimer timer;
        timer.start();
        const Status unpacked = ZipExtractor(package).extract(products + QStringLiteral("/101"), QStringLiteral("101"));
        const double ours = double(timer.nsecsElapsed()) / 1e9;
        if (!unpacked) {
            state.SkipWithError(unpacked.message().toStdString().c_str());
            return;
        }

        const double theirs = unzipSeconds(package, plain);
        if (theirs < 0) {
            state.SkipWithError("unzip failed");
            return;
        }
        state.SetIterationTime(ours);
        oursTotal += ours;
        unzipTotal += theirs;

        state.PauseTiming();
        QDir(products).removeRecursively();
        QDir(plain).removeRecursively();
        state.ResumeTiming();
    }
    report(state, {oursTotal, unzipTotal, round, double(unpackedBytes), double(entries), package});
}
BENCHMARK(BM_UnpackPackage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

// A player package: 5,000 entries and about 100 MB without a top folder:
// scripts and pages deflated, media (already compressed) half stored.
bool makePlayerPackage(const QString &path, double &unpackedBytes, int &entries)
{
    QRandomGenerator random(48415);
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    auto add = [&](const QByteArray &name, const QByteArray &data, int method) {
        zip_fileinfo info{};
        zipOpenNewFileInZip64(zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                              Z_DEFAULT_COMPRESSION, 0);
        zipWriteInFileInZip(zip, data.constData(), unsigned(data.size()));
        zipCloseFileInZip(zip);
        unpackedBytes += double(data.size());
        ++entries;
    };
    for (int i = 0; i < 4000; ++i)
        add("player/" + QByteArray::number(i / 200) + "/part" + QByteArray::number(i) + ".js",
            text(random, 16000, "function f() {"), Z_DEFLATED);
    for (int i = 0; i < 1000; ++i)
        add("media/" + QByteArray::number(i / 100) + "/m" + QByteArray::number(i) + ".png", noise(random, 36000),
            i % 2 ? Z_DEFLATED : 0);
    return zipClose(zip, nullptr) == ZIP_OK;
}

void BM_InstallPlayer(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString package = dir.path() + QStringLiteral("/Assessment.zip");
    double unpackedBytes = 0;
    int entries = 0;
    if (!makePlayerPackage(package, unpackedBytes, entries)) {
        state.SkipWithError("the package could not be made");
        return;
    }
    double oursTotal = 0;
    double unzipTotal = 0;
    int round = 0;
    for (auto _ : state) {
        const QString player = dir.path() + QStringLiteral("/Assessment%1").arg(round);
        const QString plain = dir.path() + QStringLiteral("/plain%1").arg(round);
        ++round;
        QDir().mkpath(plain);

        QElapsedTimer timer;
        timer.start();
        const Status installed = RuntimePackageInstaller(package, QString()).install(player);
        const double ours = double(timer.nsecsElapsed()) / 1e9;
        if (!installed) {
            state.SkipWithError(installed.message().toStdString().c_str());
            return;
        }

        const double theirs = unzipSeconds(package, plain);
        if (theirs < 0) {
            state.SkipWithError("unzip failed");
            return;
        }
        state.SetIterationTime(ours);
        oursTotal += ours;
        unzipTotal += theirs;

        state.PauseTiming();
        QDir(player).removeRecursively();
        QDir(plain).removeRecursively();
        state.ResumeTiming();
    }
    report(state, {oursTotal, unzipTotal, round, double(unpackedBytes), double(entries), package});
}
BENCHMARK(BM_InstallPlayer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

} // namespace

BENCHMARK_MAIN();
