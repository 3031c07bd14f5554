// The catalogue of a large class into the product database: the product
// details of 2,000 assigned products fetched in 40 batches (and the own
// resources) from the demo tenant in this process over loopback, every entry
// built into a record and its row stored.
#include "AccountBenchmarkMain.h"
#include "BenchEventLoop.h"
#include "DemoCatalogue.h"
#include "DemoServer.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/bookshelf/ProductCatalogueServices.h"
#include "core/productdb/DatabaseConnect.h"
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

    // An empty product database and shelf.
    void clear()
    {
        Queues::shared().databaseQueue().drain();
        DatabaseConnect::checkpoint();
        QFile::remove(DatabaseConnect::connectToDatabase());
        DatabaseConnect::connectToDatabase();
        BookshelfManager::releaseSingletonInstance();
        WebServices::singletonInstance()->arrUserProductIDs().set(ids);
    }
};

void BM_CatalogueToDatabase(benchmark::State &state)
{
    Session session;
    qsizetype stored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        session.clear();
        state.ResumeTiming();
        std::atomic<bool> ok{false};
        BenchEventLoop::run(
            [&](const BenchEventLoop::Quit &quit) {
                ProductCatalogueServices::manageCatalogueServiceRequestForAction(
                    1, [&ok, quit](bool success, int, const std::optional<QVariantMap> &reply) {
                        // On the database queue, as the sign-in's merge runs.
                        if (success && reply) {
                            const auto bookshelf = BookshelfManager::singletonInstance();
                            for (const QVariant &element : reply->value(QStringLiteral("productdetail")).toList()) {
                                const QVariantMap entry = element.toMap();
                                const QString id = entry.value(QStringLiteral("productId")).toString();
                                bookshelf->setProductsData(QVariantList{entry}, id);
                            }
                        }
                        ok = success;
                        quit();
                    });
            },
            60000);
        // Records are stored on the main queue, which queues the row writes.
        BenchEventLoop::drain(Queues::shared().databaseQueue(), 3, 60000);
        if (!ok) {
            state.SkipWithError("catalogue run failed");
            break;
        }
        state.PauseTiming();
        stored = DatabaseConnect::getProductIDFromProductTable().value_or(QStringList()).size();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(stored);
}
BENCHMARK(BM_CatalogueToDatabase)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return AccountBenchmarkMain::run<QCoreApplication>(argc, argv);
}
