#pragma once

// Our unpacking timed against `unzip` on the same package in the same run,
// and the counters that report the comparison.

#include "platform/Result.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QString>

#include <benchmark/benchmark.h>

#include <functional>

// unzip's time for the same package into its own folder, in seconds; -1
// when it fails.
inline double unzipSeconds(const QString &package, const QString &folder)
{
    QElapsedTimer timer;
    timer.start();
    const int exitCode = QProcess::execute(
        QStringLiteral("unzip"), {QStringLiteral("-o"), QStringLiteral("-q"), package, QStringLiteral("-d"), folder});
    return exitCode == 0 ? double(timer.nsecsElapsed()) / 1e9 : -1;
}

struct UnzipComparison
{
    double oursTotal = 0;
    double unzipTotal = 0;
    int rounds = 0;
    double unpackedBytes = 0;
    double entries = 0;
    QString package;
};

inline void reportAgainstUnzip(benchmark::State &state, const UnzipComparison &c)
{
    state.counters["ours_ms"] = benchmark::Counter(c.oursTotal * 1000 / c.rounds);
    state.counters["unzip_ms"] = benchmark::Counter(c.unzipTotal * 1000 / c.rounds);
    // Above 1: faster than unzip.
    state.counters["speed_vs_unzip"] = benchmark::Counter(c.oursTotal > 0 ? c.unzipTotal / c.oursTotal : 0);
    state.counters["unpacked_MB"] = benchmark::Counter(c.unpackedBytes / 1e6);
    state.counters["entries"] = benchmark::Counter(c.entries);
    state.counters["package_MB"] = benchmark::Counter(double(QFileInfo(c.package).size()) / 1e6);
}

// Each round times `unpack` (the benchmark's manual time), which unpacks the
// package into the fresh folder it is given, and unzip on the same package;
// then reports both. The first failure stops the benchmark.
inline void timeAgainstUnzip(benchmark::State &state, const QString &work, const QString &package, double unpackedBytes,
                             int entries, const std::function<Status(const QString &roundFolder)> &unpack)
{
    double oursTotal = 0;
    double unzipTotal = 0;
    int round = 0;
    for (auto _ : state) {
        const QString ours = work + QStringLiteral("/ours%1").arg(round);
        const QString plain = work + QStringLiteral("/plain%1").arg(round);
        ++round;
        QDir().mkpath(ours);
        QDir().mkpath(plain);

        QElapsedTimer timer;
        timer.start();
        const Status unpacked = unpack(ours);
        const double oursSeconds = double(timer.nsecsElapsed()) / 1e9;
        if (!unpacked) {
            state.SkipWithError(unpacked.message().toStdString().c_str());
            return;
        }

        const double theirs = unzipSeconds(package, plain);
        if (theirs < 0) {
            state.SkipWithError("unzip failed");
            return;
        }
        state.SetIterationTime(oursSeconds);
        oursTotal += oursSeconds;
        unzipTotal += theirs;

        state.PauseTiming();
        QDir(ours).removeRecursively();
        QDir(plain).removeRecursively();
        state.ResumeTiming();
    }
    reportAgainstUnzip(state, {oursTotal, unzipTotal, round, unpackedBytes, double(entries), package});
}
