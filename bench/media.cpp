// A photo chosen for the profile picture until its crop window is painted: a
// generated 6000 × 4000 JPEG through the picker's file choice (the answer
// queued on the file chooser), decoded off the main thread at the crop view's
// size. Against the same file decoded by `djpeg -scale 1/8` in the same run.
// Reports the longest main-queue stall seen while the photo was on its way.
#include "AccountBenchmarkMain.h"
#include "BenchEventLoop.h"
#include "BenchSmoke.h"
#include "ui/capture/BrowseMedia_VC.h"
#include "ui/common/FileChooser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kTimeoutMs = 60000;

// Made once: a photo-like picture (gradients and shapes) saved as a JPEG of quality 90.
const QString &photoPath()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.filePath(QStringLiteral("photo.jpg"));
        QImage photo(6000, 4000, QImage::Format_RGB32);
        QPainter painter(&photo);
        QLinearGradient sky(0, 0, 6000, 4000);
        sky.setColorAt(0, QColor(30, 90, 200));
        sky.setColorAt(1, QColor(250, 200, 120));
        painter.fillRect(photo.rect(), sky);
        painter.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < 60; ++i) {
            painter.setBrush(QColor::fromHsv((i * 37) % 360, 160, 220));
            painter.drawEllipse(QPoint((i * 977) % 6000, (i * 613) % 4000), 200 + i * 7, 150 + i * 5);
        }
        painter.end();
        photo.save(file, "JPEG", 90);
        return file;
    }();
    return path;
}

// One choice of the photo until the crop window is painted; the longest gap
// between two turns of the main queue meanwhile goes to longestStallMs.
bool photoToCrop(const QString &path, double *seconds, double *longestStallMs)
{
    BrowseMedia_VC::releaseSharedInstance();
    const auto picker = BrowseMedia_VC::sharedInstance();
    QElapsedTimer tick;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        *longestStallMs = std::max(*longestStallMs, double(tick.nsecsElapsed()) / 1e6);
        tick.restart();
    });
    QElapsedTimer clock;
    clock.start();
    tick.start();
    ticker.start();
    const bool done = BenchEventLoop::run(
        [&](const BenchEventLoop::Quit &quit) {
            QObject::connect(picker.get(), &BrowseMedia_VC::cropWindowOpened, [picker, quit] {
                // Painted before the wait ends.
                picker->previewCrop()->repaint();
                quit();
            });
            FileChooser::queueAnswer(path);
            picker->openFinderToChooseFile(QStringLiteral("image"));
        },
        kTimeoutMs);
    *seconds = double(clock.nsecsElapsed()) / 1e9;
    BrowseMedia_VC::releaseSharedInstance();
    return done;
}

void BM_PhotoToCrop(benchmark::State &state)
{
    const QString path = photoPath();
    // A first window pays for the style, fonts and backing store once: not measured.
    double seconds = 0;
    double warmUpStall = 0;
    if (!photoToCrop(path, &seconds, &warmUpStall)) {
        state.SkipWithError("the crop window did not open");
        return;
    }
    double longestStall = 0;
    for (auto _ : state) {
        if (!photoToCrop(path, &seconds, &longestStall)) {
            state.SkipWithError("the crop window did not open");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["max_stall_ms"] = longestStall;
    state.counters["warm_up_stall_ms"] = warmUpStall;
}
BENCHMARK(BM_PhotoToCrop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(BenchSmoke::iterations(10));

// The yardstick: libjpeg-turbo's own tool at an eighth of the size. Its time
// includes starting the djpeg process and writing its output to /dev/null.
void BM_DjpegScaleEighth(benchmark::State &state)
{
    const QString djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
    if (djpeg.isEmpty()) {
        state.SkipWithError("djpeg is not installed (libjpeg-turbo-progs)");
        return;
    }
    const QString path = photoPath();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(djpeg, {QStringLiteral("-scale"), QStringLiteral("1/8"), path});
        if (!process.waitForFinished(kTimeoutMs) || process.exitCode() != 0) {
            state.SkipWithError("djpeg failed");
            break;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    state.SetLabel("includes starting the djpeg process");
}
BENCHMARK(BM_DjpegScaleEighth)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(BenchSmoke::iterations(10));

} // namespace

int main(int argc, char **argv)
{
    return AccountBenchmarkMain::run<QApplication>(argc, argv);
}
