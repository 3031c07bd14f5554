// Unpacking a book-like package through the zip extractor (checks, staging,
// rename), and a player package through the runtime-package installer, each
// against `unzip` on the same package in the same run.
#include "BenchSmoke.h"
#include "PackageWriter.h"
#include "UnzipComparison.h"
#include "core/util/RuntimePackageInstaller.h"
#include "platform/ZipExtractor.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// About 2,000 entries and 45 MB: pages, styles and scripts deflated; images
// (already compressed) half stored, half deflated.
bool makePackage(const QString &path, double &unpackedBytes, int &entries)
{
    QRandomGenerator random(101);
    PackageWriter writer(path, unpackedBytes, entries);
    if (!writer.zip)
        return false;
    for (int i = 0; i < 1500; ++i)
        writer.add("101/pages/" + QByteArray::number(i / 100) + "/page" + QByteArray::number(i) + ".html",
                   text(random, 8000 + random.bounded(12000), "<html><body>"), Z_DEFLATED);
    for (int i = 0; i < 150; ++i)
        writer.add("101/styles/s" + QByteArray::number(i) + ".css", text(random, 10000, ".page {"), Z_DEFLATED);
    for (int i = 0; i < 100; ++i)
        writer.add("101/scripts/s" + QByteArray::number(i) + ".js", text(random, 15000, "function f() {"), Z_DEFLATED);
    for (int i = 0; i < 250; ++i)
        writer.add("101/images/" + QByteArray::number(i) + ".jpg", noise(random, 60000 + random.bounded(60000)),
                   i % 2 ? Z_DEFLATED : 0);
    return writer.close();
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
    timeAgainstUnzip(state, dir.path(), package, unpackedBytes, entries, [&](const QString &folder) {
        return ZipExtractor(package).extract(folder + QStringLiteral("/101"), QStringLiteral("101"));
    });
}
BENCHMARK(BM_UnpackPackage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(BenchSmoke::iterations(8));

// A player package: 5,000 entries and about 100 MB without a top folder:
// scripts and pages deflated, media (already compressed) half stored.
bool makePlayerPackage(const QString &path, double &unpackedBytes, int &entries)
{
    QRandomGenerator random(48415);
    PackageWriter writer(path, unpackedBytes, entries);
    if (!writer.zip)
        return false;
    for (int i = 0; i < 4000; ++i)
        writer.add("player/" + QByteArray::number(i / 200) + "/part" + QByteArray::number(i) + ".js",
                   text(random, 16000, "function f() {"), Z_DEFLATED);
    for (int i = 0; i < 1000; ++i)
        writer.add("media/" + QByteArray::number(i / 100) + "/m" + QByteArray::number(i) + ".png", noise(random, 36000),
                   i % 2 ? Z_DEFLATED : 0);
    return writer.close();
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
    timeAgainstUnzip(state, dir.path(), package, unpackedBytes, entries, [&](const QString &folder) {
        return RuntimePackageInstaller(package, QString()).install(folder + QStringLiteral("/Assessment"));
    });
}
BENCHMARK(BM_InstallPlayer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(BenchSmoke::iterations(4));

} // namespace

BENCHMARK_MAIN();
