// Product database speed: the bookshelf query over a large school library and
// storing a catalogue reply in the batched writes the bookshelf makes.
#include "BenchSmoke.h"
#include "BenchText.h"
#include "core/bookshelf/ProductCatalogueServices.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/productdb/ProductDbSupport.h"
#include "core/state/DataFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Times two database jobs over made-up products: the bookshelf query against 10,000 stored
// products, and storing 2,000 products in batches of a given size. Each product's row and facet
// values are worked out from its id alone, so every run writes the same ones. Each benchmark works
// in a temporary data folder, whose database must have connected before its figures count. The
// inputs are built before the timed loop, and a result that fails its check is reported as an
// error instead of a time.
QVariantMap record(int id)
{
    const QString pid = QString::number(id);
    // The remainders make values repeat at different rates, so products share authors, levels and
    // themes in varying mixes. The ISBN is 978 plus the id padded to ten digits: 42 gives
    // 9780000000042.
    return {{s("productId"), pid},
            {s("productType"), s("ebook")},
            {s("title"), QStringLiteral("Book %1 of the %2 series").arg(id).arg(id % 97)},
            {s("author"), QStringLiteral("Author %1").arg(id % 311)},
            {s("isbn13"), QStringLiteral("978%1").arg(id, 10, 10, QLatin1Char('0'))},
            {s("description"), QStringLiteral("A story about number %1").arg(id % 53)},
            {s("keywords"), QStringLiteral("reading, grade %1").arg(id % 8)},
            {s("readerThemeId"), s("3")},
            {s("readingLevel"), QStringLiteral("%1L").arg((id * 37) % 1400)},
            {s("productOrder"), QString::number(id % 50)},
            {s("isProductDownloaded"), id % 3 ? s("true") : s("false")},
            {s("isArchived"), s("false")},
            {s("isProductExtracted"), s("false")},
            {s("isAvlToTeachers"), QString::number(id % 3)},
            {s("parent"), QString(QLatin1String(""))},
            {s("folder"), s("false")}};
}

QVariantMap facets(int id)
{
    // Each product has two neighbouring grades, wrapping at 8: id 7 gets Grade 7 and Grade 0.
    return {
        {s("grade"), QStringList{QStringLiteral("Grade %1").arg(id % 8), QStringLiteral("Grade %1").arg((id + 1) % 8)}},
        {s("subjects"), QStringList{QStringLiteral("Subject %1").arg(id % 6)}},
        {s("theme"), QStringList{QStringLiteral("Theme %1").arg(id % 12)}},
        {s("contentgroup"), QStringList{QStringLiteral("Group %1").arg(id % 4)}}};
}

// A data folder of its own with a fresh copy of the ready-made database; the
// database follows the folder as the application's root points it there.
struct DataFolder
{
    QTemporaryDir dir;
    bool ready = false;
    DataFolder()
    {
        DataFolders::shared().setDataDownloadPath(dir.path());
        // The function captures nothing and looks the path up when it is called, so it follows the
        // folder of a later DataFolder too.
        DatabaseConnect::setDataFolderSource([] { return DataFolders::shared().dataDownloadPath(); });
        // An empty answer means no connection; the benchmarks check this flag before they trust a
        // figure.
        ready = !DatabaseConnect::connectToDatabase().isEmpty();
    }
    // The connections kept open between calls go before their folder.
    ~DataFolder() { DatabaseConnect::checkpoint(); }
};

void BM_BookshelfQuery(benchmark::State &state)
{
    DataFolder folder;
    QStringList ids;
    QList<DatabaseConnect::CatalogueProductWrite> writes;
    for (int id = 1; id <= 10000; ++id) {
        writes.append({record(id), QString::number(id), facets(id)});
        ids.append(QString::number(id));
    }
    // With no connection the insert is not even tried. A single product that failed to store ends
    // the benchmark, as the query would then run over a smaller library.
    if (!folder.ready || DatabaseConnect::insertOrUpdateCatalogueProducts(writes).count(true) != ids.size()) {
        state.SkipWithError("the products were not stored");
        return;
    }
    BookshelfQueryState shelf;
    // The filter values carry their own single quotes, while facets() stores the names bare. Ids 2
    // and 20 have both a chosen grade and Subject 2, and so does every 24th id after each.
    shelf.filters = {{s("grade"), QStringList{s("'Grade 3'"), s("'Grade 4'")}},
                     {s("subjects"), QStringList{s("'Subject 2'")}}};
    shelf.userType = BookshelfQueryState::UserType::Other;
    shelf.sortType = ProductDb::sortTitleText();
    qsizetype found = 0;
    for (auto _ : state) {
        const Result<QStringList> result = DatabaseConnect::updateBookShelf(s("series"), ids, shelf);
        if (!result) {
            state.SkipWithError(result.message().toStdString().c_str());
            break;
        }
        found = result->size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["matches"] = double(found);
}
BENCHMARK(BM_BookshelfQuery)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(BenchSmoke::repetitions(5))
    ->ReportAggregatesOnly(true);

// 2,000 catalogue products stored as the bookshelf stores them: rows, facet
// rows and "All Books" membership in one transaction per batch
// (insertOrUpdateCatalogueProducts). The argument is the batch: one catalogue
// request's products, or a whole reply at once.
void BM_StoreCatalogue(benchmark::State &state)
{
    constexpr int kProducts = 2000;
    const int batch = int(state.range(0));
    QList<QList<DatabaseConnect::CatalogueProductWrite>> batches;
    // The batch must be above zero or this loop would not end. The last batch may be shorter: with
    // 300, it starts at 1801 and holds 200 products.
    for (int first = 1; first <= kProducts; first += batch) {
        QList<DatabaseConnect::CatalogueProductWrite> writes;
        for (int id = first; id < first + batch && id <= kProducts; ++id)
            writes.append({record(id),
                           QString::number(id),
                           facets(id),
                           {{s("collectionName"), s("All Books")}, {s("lastUpdated"), ProductDb::currentTimestamp()}}});
        batches.append(writes);
    }
    for (auto _ : state) {
        state.PauseTiming();
        // A new database for each iteration, so that the products are inserted into it and do not
        // update the rows of the iteration before.
        DataFolder folder;
        state.ResumeTiming();
        qsizetype stored = 0;
        for (const auto &writes : std::as_const(batches))
            stored += DatabaseConnect::insertOrUpdateCatalogueProducts(writes).count(true);
        state.PauseTiming();
        // A write that failed is no faster write: the rows and the collection are counted.
        const qsizetype rows = DatabaseConnect::getProductIDFromProductTable().value_or(QStringList()).size();
        // The ids come as one comma-separated string; skipping empty parts makes an empty
        // collection count as 0, not 1.
        const qsizetype members = DatabaseConnect::getProductIdFromProductCollection(s("All Books"))
                                      .split(QLatin1Char(','), Qt::SkipEmptyParts)
                                      .size();
        // The timer has to be running again before the loop moves on to its next iteration.
        state.ResumeTiming();
        if (!folder.ready || stored != kProducts || rows != kProducts || members != kProducts) {
            state.SkipWithError(QStringLiteral("stored %1, %2 rows, %3 in All Books of %4")
                                    .arg(stored)
                                    .arg(rows)
                                    .arg(members)
                                    .arg(kProducts)
                                    .toStdString()
                                    .c_str());
            break;
        }
    }
}
BENCHMARK(BM_StoreCatalogue)
    ->Arg(ProductCatalogueServices::kBatchSize)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(BenchSmoke::iterations(1))
    ->Repetitions(BenchSmoke::repetitions(3));

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Per-row log lines would measure the logger.
    qputenv("QT_LOGGING_RULES", "dodizi.*.debug=false");
    // This takes effect at once, also for categories that already exist, whereas Qt reads the
    // environment variable when it sets up its logging.
    QLoggingCategory::setFilterRules(QStringLiteral("dodizi.*.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
