// The catalogue of a large class into the product database: the product
// details of 2,000 assigned products fetched in 40 batches (and the own
// resources) from the demo tenant in this process over loopback, then the
// sign-in's own merge of the reply: every entry built into a record, both of
// its pictures fetched (the data folder has none, as at a first sign-in) and
// its row stored. Every row and picture is counted after each run.
#include "AccountBenchmarkMain.h"
#include "BenchEventLoop.h"
#include "BenchSmoke.h"
#include "DemoCatalogue.h"
#include "DemoServer.h"
#include "StoredCatalogue.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/bookshelf/ProductCatalogueServices.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/services/SessionShelf.h"
#include "core/services/WebServices.h"
#include "core/state/Queues.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>

#include <atomic>

namespace {

constexpr int kProducts = 2000;

struct Session
{
    DemoServerScope demo;
    QStringList ids;

    Session()
    {
        QString error;
        if (!TestSupport::startAccountAgainst(demo.server(), true, &error))
            qFatal("initializeApp: %s", qPrintable(error));
        const QString user = QStringLiteral("pupil");
        DemoCatalogue::setSize(demo.server(), kProducts, user);
        TestSupport::signedInAtDemo(demo.server(), user, true);
        for (int i = 0; i < kProducts; ++i)
            ids.append(QString::number(DemoCatalogue::kFirstId + i));
    }

    // An empty product database, no pictures and an empty shelf.
    void clear()
    {
        Queues::shared().databaseQueue().drain();
        DatabaseConnect::checkpoint();
        QFile::remove(DatabaseConnect::connectToDatabase());
        DatabaseConnect::connectToDatabase();
        QDir folder(DataFolders::shared().dataDownloadPath());
        for (const QString &picture : StoredCatalogue::pictureFiles())
            folder.remove(picture);
        BookshelfManager::releaseSingletonInstance();
        WebServices::singletonInstance()->arrUserProductIDs().set(ids);
    }
};

void BM_CatalogueToDatabase(benchmark::State &state)
{
    Session session;
    StoredCatalogue::Counts stored;
    for (auto _ : state) {
        state.PauseTiming();
        session.clear();
        state.ResumeTiming();
        std::atomic<bool> ok{false};
        std::optional<QVariantMap> fetched;
        const bool ended = BenchEventLoop::run(
            [&](const BenchEventLoop::Quit &quit) {
                ProductCatalogueServices::manageCatalogueServiceRequestForAction(
                    1, [&ok, &fetched, quit](bool success, int, const std::optional<QVariantMap> &reply) {
                        // On the database queue; the sign-in merges on the main queue.
                        if (!success || !reply) {
                            quit();
                            return;
                        }
                        fetched = reply;
                        MainQueue::async([&ok, reply = *reply, quit] {
                            sessionShelf().callForProductIconsDownload(reply, [&ok, quit](bool merged) {
                                ok = merged;
                                quit();
                            });
                        });
                    });
            },
            120000);
        // Records are stored on the main queue, which queues the row writes.
        if (!ended || !ok || !BenchEventLoop::drain(Queues::shared().databaseQueue(), 3, 60000)) {
            state.SkipWithError("catalogue run failed");
            break;
        }
        state.PauseTiming();
        stored = StoredCatalogue::stored();
        const std::string shortfall =
            StoredCatalogue::shortfall(stored, StoredCatalogue::expectedOf(*fetched), kProducts);
        state.ResumeTiming();
        if (!shortfall.empty()) {
            state.SkipWithError(shortfall.c_str());
            break;
        }
    }
    state.counters["rows"] = double(stored.rows);
    state.counters["pictures"] = double(stored.pictures);
}
BENCHMARK(BM_CatalogueToDatabase)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(BenchSmoke::iterations(1))
    ->Repetitions(BenchSmoke::repetitions(5))
    ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return AccountBenchmarkMain::run<QCoreApplication>(argc, argv);
}
