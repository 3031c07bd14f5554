// Sign-in speed: "pupil" with 2,000 assigned products signs in against the demo
// tenant server in this process, from an empty data folder, until the chain
// has ended and every row and both pictures of every product are stored. The
// CPU column is the whole process's: the chain's workers and queues, and the
// in-process server's replies.
#include "AccountBenchmarkMain.h"
#include "BenchEventLoop.h"
#include "BenchSmoke.h"
#include "DemoCatalogue.h"
#include "DemoPictures.h"
#include "DemoServer.h"
#include "StoredCatalogue.h"
#include "core/app/AppSetup.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/services/SessionDependencies.h"
#include "core/services/WebServices.h"
#include "core/state/Queues.h"
#include "support/TestSupport.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <atomic>

namespace {

constexpr int kProducts = 2000;

void BM_SignInChain(benchmark::State &state)
{
    DemoServer demo;
    if (!demo.start()) {
        state.SkipWithError("no demo server");
        return;
    }
    DemoCatalogue::setSize(demo, kProducts, QStringLiteral("pupil"));
    // A tenant's server has its catalogue and pictures stored; the demo
    // server makes each entry and draws each picture once, which would
    // otherwise weigh on the first run alone.
    DemoCatalogue::prepare(demo);
    DemoPictures::prepare(demo);
    StoredCatalogue::Counts stored;
    for (auto _ : state) {
        state.PauseTiming();
        TestSupport::resetAppState(); // an empty data folder
        TestSupport::installPathConfig(demo.hostAndPort());
        QString error;
        if (!AppSetup::initializeApp(&error)) {
            state.SkipWithError("start-up failed");
            return;
        }
        std::atomic<bool> signedIn{false};
        state.ResumeTiming();

        const bool ended = BenchEventLoop::run(
            [&](const BenchEventLoop::Quit &quit) {
                sessionDependencies().loginWithUsername(QStringLiteral("pupil"), QStringLiteral("demo123"), 1,
                                                        [&signedIn, quit](bool ok) {
                                                            signedIn = ok;
                                                            quit();
                                                        });
            },
            60000);
        // A stored record queues its row from the main queue, so the database
        // queue is drained in rounds.
        if (!ended || !BenchEventLoop::drain(Queues::shared().databaseQueue(), 3, 60000)) {
            state.SkipWithError("the sign-in did not end");
            return;
        }

        state.PauseTiming();
        stored = StoredCatalogue::stored();
        // The catalogue reply the chain merged.
        const std::string shortfall = StoredCatalogue::shortfall(
            stored, StoredCatalogue::expectedOf(WebServices::singletonInstance()->eBookData()), kProducts);
        state.ResumeTiming();
        if (!signedIn) {
            state.SkipWithError("not signed in");
            break;
        }
        if (!shortfall.empty()) {
            state.SkipWithError(shortfall.c_str());
            break;
        }
    }
    state.counters["rows"] = double(stored.rows);
    state.counters["pictures"] = double(stored.pictures);
    TestSupport::clearBundleOverlay();
}
BENCHMARK(BM_SignInChain)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(BenchSmoke::iterations(1))
    ->Repetitions(BenchSmoke::repetitions(5))
    ->ReportAggregatesOnly(false);

} // namespace

int main(int argc, char **argv)
{
    return AccountBenchmarkMain::run<QCoreApplication>(argc, argv);
}
