#pragma once

// Our unpacking timed against `unzip` on the same package in the same run,
// and the counters that report the comparison.

#include "platform/Result.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>

#include <benchmark/benchmark.h>

#include <functional>
#include <iterator>

// Text that compresses about as well as a book's pages, styles and scripts.
inline QByteArray text(QRandomGenerator &random, qsizetype size, const char *prefix)
{
    static const char *const words[] = {"the", "reader", "page",  "chapter", "class", "style", "function", "return",
                                        "div", "span",   "color", "margin",  "story", "where", "learner",  "school",
                                        "var", "image",  "width", "height",  "when",  "after", "before",   "under"};
    QByteArray out(prefix);
    out.reserve(size + 16);
    while (out.size() < size) {
        out += words[random.bounded(int(std::size(words)))];
        out += random.bounded(8) == 0 ? '\n' : ' ';
        if (random.bounded(16) == 0)
            out += QByteArray::number(random.bounded(100000));
    }
    return out;
}

// Bytes that do not compress, as images and media already compressed.
inline QByteArray noise(QRandomGenerator &random, qsizetype size)
{
    QByteArray out(size, '\0');
    random.fillRange(reinterpret_cast<quint32 *>(out.data()), size / 4);
    return out;
}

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

// Totals over a run's rounds, in seconds; `tools` names what ours is
// compared with ("unzip", "curl_unzip").
struct UnzipComparison
{
    double oursTotal = 0;
    double theirsTotal = 0;
    int rounds = 0;
    double unpackedBytes = 0;
    double entries = 0;
    QString package;
    const char *tools = "unzip";
};

inline void reportAgainstUnzip(benchmark::State &state, const UnzipComparison &c)
{
    const std::string tools = c.tools;
    state.counters["ours_ms"] = benchmark::Counter(c.oursTotal * 1000 / c.rounds);
    state.counters[tools + "_ms"] = benchmark::Counter(c.theirsTotal * 1000 / c.rounds);
    // Above 1: faster than the tools.
    state.counters["speed_vs_" + tools] = benchmark::Counter(c.oursTotal > 0 ? c.theirsTotal / c.oursTotal : 0);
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
