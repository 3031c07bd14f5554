// Product database speed: the bookshelf query over a large school library and
// storing a catalogue reply product by product.
#include "core/app/DodiziManager.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/productdb/ProductDbSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QString s(const char *text)
{
    return QString::fromLatin1(text);
}

QVariantMap record(int id)
{
    const QString pid = QString::number(id);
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
    return {
        {s("grade"), QStringList{QStringLiteral("Grade %1").arg(id % 8), QStringLiteral("Grade %1").arg((id + 1) % 8)}},
        {s("subjects"), QStringList{QStringLiteral("Subject %1").arg(id % 6)}},
        {s("theme"), QStringList{QStringLiteral("Theme %1").arg(id % 12)}},
        {s("contentgroup"), QStringList{QStringLiteral("Group %1").arg(id % 4)}}};
}

// A data folder of its own with a fresh copy of the ready-made database.
struct DataFolder
{
    QTemporaryDir dir;
    DataFolder()
    {
        DataFolders::shared().setDataDownloadPath(dir.path());
        QFile::remove(DatabaseConnect::connectToDatabase());
        DatabaseConnect::connectToDatabase();
    }
};

void BM_BookshelfQuery(benchmark::State &state)
{
    DataFolder folder;
    QStringList ids;
    for (int id = 1; id <= 10000; ++id) {
        DatabaseConnect::insertOrUpdateDataToProductTable(record(id), QString::number(id), facets(id));
        ids.append(QString::number(id));
    }
    BookshelfQueryState shelf;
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
BENCHMARK(BM_BookshelfQuery)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_StoreCatalogue(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        DataFolder folder;
        state.ResumeTiming();
        // What the bookshelf does per catalogue product: store it, then add it
        // to "All Books" (each its own transaction).
        for (int id = 1; id <= 2000; ++id) {
            const QString pid = QString::number(id);
            if (!DatabaseConnect::insertOrUpdateDataToProductTable(record(id), pid, facets(id)) ||
                !DatabaseConnect::insertDataToProductCollection({{s("productIds"), pid},
                                                                 {s("lastUpdated"), ProductDb::currentTimestamp()},
                                                                 {s("collectionName"), s("All Books")}},
                                                                s("All Books")))
                state.SkipWithError("store failed");
        }
    }
}
BENCHMARK(BM_StoreCatalogue)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Per-row log lines would measure the logger.
    qputenv("QT_LOGGING_RULES", "dodizi.*.debug=false");
    QLoggingCategory::setFilterRules(QStringLiteral("dodizi.*.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
