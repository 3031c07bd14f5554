#pragma once

// What this test program really sends to the sound server: its own playback
// stream, read back through the server's monitor of that stream alone (the
// null sink is shared with the other test programs running beside it).
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace OwnSoundStream {

// A peak that only a played tone reaches; silence and dither stay far below.
inline constexpr int kAudiblePeak = 1000;

inline bool available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty();
}

// The index of the newest playback stream of this process, or empty.
inline QString newestStream()
{
    QProcess list;
    list.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    if (!list.waitForFinished(5000))
        return {};
    const QString text = QString::fromUtf8(list.readAllStandardOutput());
    const QString pid = QString::number(QCoreApplication::applicationPid());
    static const QRegularExpression block(QStringLiteral("Sink Input #(\\d+)"));
    QString found;
    auto match = block.globalMatch(text);
    QList<std::pair<QString, qsizetype>> starts;
    while (match.hasNext()) {
        const auto m = match.next();
        starts.append({m.captured(1), m.capturedStart()});
    }
    for (qsizetype i = 0; i < starts.size(); ++i) {
        const qsizetype end = i + 1 < starts.size() ? starts.at(i + 1).second : text.size();
        const QString body = text.mid(starts.at(i).second, end - starts.at(i).second);
        if (body.contains(QString(QStringLiteral("application.process.id = \"") + pid + QLatin1Char('"'))) &&
            (found.isEmpty() || starts.at(i).first.toInt() > found.toInt()))
            found = starts.at(i).first;
    }
    return found;
}

// The loudest sample of this process's newest stream heard before the
// deadline; returns as soon as a sample reaches kAudiblePeak. The main
// queue keeps running meanwhile, so the player goes on.
inline int loudestWithin(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    QString stream;
    TestSupport::runMainUntil(
        [&] {
            stream = newestStream();
            return !stream.isEmpty();
        },
        milliseconds);
    if (stream.isEmpty())
        return 0;
    QProcess record;
    record.start(QStringLiteral("parec"), {QStringLiteral("--monitor-stream=") + stream, QStringLiteral("--raw"),
                                           QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
                                           QStringLiteral("--rate=8000"), QStringLiteral("--latency-msec=50")});
    if (!record.waitForStarted(5000))
        return 0;
    int loudest = 0;
    QByteArray pending;
    TestSupport::runMainUntil(
        [&] {
            pending += record.readAllStandardOutput();
            const qsizetype whole = pending.size() / 2 * 2;
            for (qsizetype i = 0; i < whole; i += 2) {
                qint16 sample = 0;
                std::memcpy(&sample, pending.constData() + i, 2);
                loudest = std::max(loudest, std::abs(int(sample)));
            }
            pending.remove(0, whole);
            return loudest >= kAudiblePeak;
        },
        int(std::max<qint64>(0, milliseconds - clock.elapsed())));
    record.kill();
    record.waitForFinished(5000);
    return loudest;
}

} // namespace OwnSoundStream
