// The shelf of a resumed sign-in: 2,000 stored products, a third of them with
// the partial file of an interrupted download, rebuilt from the product
// database, from the call on the database queue to the last record stored on
// the main queue.
#include "AccountBenchmarkMain.h"
#include "BenchSmoke.h"
#include "BenchText.h"
#include "core/app/DodiziManager.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"
#include "core/state/Queues.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>

#include <atomic>

namespace {

// A fixture is stored once per run: catalogue rows, download state and partial files on disk. Each
// iteration then drops the bookshelf singleton, asks a new one to rebuild from the database queue
// and turns the main event loop until the result has arrived there. The time is taken by hand
// around that part, so making the fixture and the singleton is left out. The fixture must be
// complete and checkpointed before the first rebuild.
constexpr int kProducts = 2000;
// In bytes; both the stored totalSize and the lengths of the partial files derive from it.
constexpr qint64 kPackageSize = 4000000;

// Everything follows from the id, so two calls with one id give equal maps. The remainder by 3
// picks the state: 0 is partial, 1 downloaded, 2 untouched, which makes 666, 667 and 667 products.
// Untouched ones carry the text "null" as their size.
QVariantMap row(int id)
{
    const QString pid = QString::number(id);
    const bool partial = id % 3 == 0;
    const bool downloaded = id % 3 == 1;
    return {{s("productId"), pid},
            {s("productType"), s("ebook")},
            {s("renderMetadata"), s("ostrel")},
            {s("title"), QStringLiteral("Book %1 of the %2 series").arg(id).arg(id % 97)},
            {s("author"), QStringLiteral("Author %1").arg(id % 311)},
            {s("isbn13"), QStringLiteral("978%1").arg(id, 10, 10, QLatin1Char('0'))},
            {s("description"), QStringLiteral("A story about number %1").arg(id % 53)},
            {s("keywords"), QStringLiteral("reading, grade %1").arg(id % 8)},
            {s("readerThemeId"), s("3")},
            {s("readingLevel"), QStringLiteral("%1L").arg((id * 37) % 1400)},
            {s("productOrder"), QString::number(id % 50)},
            {s("isThumbnailDownloaded"), s("true")},
            {s("isProductDownloaded"), downloaded ? s("true") : s("false")},
            {s("productProgess"), downloaded ? s("1.0") : s("-1")},
            {s("totalSize"), partial || downloaded ? QString::number(kPackageSize) : s("null")},
            {s("isArchived"), s("false")},
            {s("isProductExtracted"), s("false")},
            {s("isAvlToTeachers"), QString::number(id % 3)},
            {s("parent"), QString(QLatin1String(""))},
            {s("folder"), s("false")}};
}

// A signed-in user's product database and partial files, made once.
struct StoredShelf
{
    QStringList ids;

    StoredShelf()
    {
        // Must come before the data folder is chosen, so that the shelf starts from clean app
        // state.
        TestSupport::resetAppState();
        if (!DodiziManager::singletonInstance()->setDirectoryPathForDownloadedData())
            qFatal("no data folder");
        QList<DatabaseConnect::CatalogueProductWrite> writes;
        for (int id = 1; id <= kProducts; ++id) {
            ids.append(QString::number(id));
            writes.append({row(id), ids.last(), {}});
        }
        // The batch reports one result per product, and a single failure ends the process, since
        // the benchmark relies on all 2,000.
        for (bool ok : DatabaseConnect::insertOrUpdateCatalogueProducts(writes)) {
            if (!ok)
                qFatal("store failed");
        }
        const QString dataFolder = DataFolders::shared().dataDownloadPath();
        // Opening a file for writing does not create its folder.
        QDir().mkpath(dataFolder + s("/Incomplete"));
        for (int id = 1; id <= kProducts; ++id) {
            const QVariantMap state = row(id);
            DatabaseConnect::updateDataToProductTable(state);
            if (id % 3 != 0)
                continue;
            // The length is id % 97 percent of the package: id 150 gets 53 percent, 2,120,000
            // bytes, and id 291 gets an empty file. At most 96 percent is reached, so no partial
            // file looks complete.
            QFile partial(BookshelfRecords::partialDownloadPath(dataFolder, QString::number(id)));
            if (!partial.open(QIODevice::WriteOnly) || !partial.resize((kPackageSize * (id % 97)) / 100))
                qFatal("partial file not written");
        }
        // The signed-in user's product list, which would otherwise come from a sign-in, is set by
        // hand to all the ids.
        WebServices::singletonInstance()->arrUserProductIDs().set(ids);
        // As a quit leaves it: every row in the file, no connection open.
        DatabaseConnect::checkpoint();
    }
};

void BM_ResumeShelf(benchmark::State &state)
{
    StoredShelf shelf;
    qsizetype records = 0;
    for (auto _ : state) {
        // Without this, records from the round before would still be there and the count below
        // would prove nothing.
        BookshelfManager::releaseSingletonInstance();
        const auto bookshelf = BookshelfManager::singletonInstance();
        // Lives on this stack frame and is set from a posted call; the loop below does not end
        // before that call has run, so the reference stays valid.
        std::atomic<bool> stored{false};
        QElapsedTimer timer;
        timer.start();
        Queues::shared().databaseQueue().async([bookshelf, &stored] {
            bookshelf->getProductsDataFromDBForSkipLogin();
            // Queued behind the rebuild's own main-queue step.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [&stored] { stored = true; });
        });
        // Sleeps until an event arrives; the posted call that sets the flag also wakes it.
        while (!stored.load())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The library takes manual times in seconds, hence nanoseconds divided by 1e9.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        records = bookshelf->bookShelfProductsData().get().size();
        if (records != kProducts) {
            state.SkipWithError("records missing");
            break;
        }
    }
    state.counters["records"] = double(records);
}
// Manual time makes the value given to SetIterationTime the reported one.
BENCHMARK(BM_ResumeShelf)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(BenchSmoke::iterations(5))
    ->Repetitions(BenchSmoke::repetitions(3));

} // namespace

int main(int argc, char **argv)
{
    return AccountBenchmarkMain::run<QCoreApplication>(argc, argv);
}
