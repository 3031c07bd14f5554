// Read-aloud's start as a pupil meets it in each opened book, over the real
// speech synthesizer (speech-dispatcher with its default voice): the reader's
// speech commands of a fresh opening are asked to read a page, as the page's
// Read aloud does, until the page hears the first state ("playSpeaker" when
// the voice began, "stopSpeaker" when the engine could not speak); then the
// reader closes, which stops the voice. The first opening of the process is
// reported apart (first_*): it may start speech-dispatcher and make the engine.
//
// start_ms: from the ask to the page's first state (the voice heard, as a rule).
// stall_ms: the longest gap of a 5-ms timer on the main thread from the ask to
// that state: the time the window could not repaint (its "Starting…" included)
// or take a click. began: 1 when every state was "playSpeaker"; unanswered:
// the starts that had no state within 15 s (without a sound server the voice
// of speech-dispatcher may never begin; the button then says "Starting…"
// until it is pressed), left out of the figures.
// Run in a private D-Bus session with a sound server (scripts/bench-read-aloud.sh).
#include "BenchEventLoop.h"
#include "BenchSmoke.h"
#include "StallWatch.h"
#include "core/reader/ReaderPageReply.h"
#include "core/reader/ReaderSpeech.h"
#include "ui/media/SpeechDispatcherSynthesizer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int kTimeoutMs = 15000;

class Page final : public ReaderPageCaller
{
public:
    void runPageScript(const QString &script) override
    {
        if (onState &&
            (script.startsWith(QLatin1String("playSpeaker")) || script.startsWith(QLatin1String("stopSpeaker"))))
            std::exchange(onState, nullptr)(script.startsWith(QLatin1String("playSpeaker")));
    }
    std::function<void(bool began)> onState;
};

struct Start
{
    double ms = -1;
    double stallMs = 0;
    double stallRanMs = 0;
    bool began = false;
};

// One opening: the ask, the first state, the close.
bool startAndClose(Start &start)
{
    auto page = std::make_shared<Page>();
    auto speech = std::make_unique<ReaderSpeech>(page);
    StallWatch stall;
    QElapsedTimer clock;
    const bool answered = BenchEventLoop::run(
        [&](const BenchEventLoop::Quit &quit) {
            page->onState = [&, quit](bool began) {
                start.ms = clock.nsecsElapsed() / 1e6;
                start.began = began;
                start.stallMs = stall.longest();
                start.stallRanMs = stall.longestRanMs();
                quit();
            };
            clock.start();
            speech->playTTSWithString(QJsonObject{
                {QStringLiteral("text"), QStringLiteral("The gulls flew over the harbour wall, calling all the way.")},
                {QStringLiteral("source"), 0}});
        },
        kTimeoutMs);
    speech->stopAndDrop();
    speech.reset();
    // The close's page call runs before the next opening.
    BenchEventLoop::run([](const BenchEventLoop::Quit &quit) { quit(); }, kTimeoutMs);
    if (!answered)
        std::fprintf(stderr, "no state within %d ms\n", kTimeoutMs);
    else
        std::fprintf(stderr, "start %.0f ms, %s | stall=%.0f (main thread ran %.0f)\n", start.ms,
                     start.began ? "voice began" : "engine could not speak", start.stallMs, start.stallRanMs);
    return answered;
}

void BM_ReadAloudStart(benchmark::State &state)
{
    static bool firstDone = false;
    Start first;
    if (!firstDone) {
        firstDone = true;
        if (startAndClose(first)) {
            state.counters["first_start_ms"] = first.ms;
            state.counters["first_stall_ms"] = first.stallMs;
        }
    }
    double total = 0, stall = 0;
    bool began = first.ms < 0 || first.began;
    int runs = 0, unanswered = 0;
    for (auto _ : state) {
        Start start;
        if (!startAndClose(start)) {
            ++unanswered;
            state.SetIterationTime(kTimeoutMs / 1000.0);
            continue;
        }
        ++runs;
        state.SetIterationTime(start.ms / 1000);
        total += start.ms;
        stall = std::max(stall, start.stallMs);
        began = began && start.began;
    }
    if (runs > 0) {
        state.counters["start_ms"] = total / runs;
        state.counters["stall_ms"] = stall;
    }
    state.counters["began"] = began ? 1 : 0;
    state.counters["unanswered"] = unanswered;
    state.SetLabel("each run a fresh opening's speech commands over the process's speech engine");
}
BENCHMARK(BM_ReadAloudStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(BenchSmoke::iterations(5));

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    SpeechDispatcher::install();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
