// Reader database speed: a user's objects of one product and kind out of a
// large shared table, and the start-up upgrade run when every database is
// already current, against a plain cp of the same files.
#include "BenchSmoke.h"
#include "BenchText.h"
#include "core/app/AppUpgrade.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/readerdb/DatabaseReaderConnect.h"
#include "core/state/DataFolders.h"
#include "core/state/SessionState.h"
#include "platform/Sqlite.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Fixtures are made by running SQL straight on the database files, and the app's own classes are
// then timed on them: one does a filtered read, the other an upgrade check. Folders must exist
// first, because it points the app's global paths at a temporary directory and connects both
// databases. This helper opens a connection of its own for one call and returns false if either
// the opening or the SQL fails; after a failed opening the SQL is not tried.
bool fill(const QString &path, const QString &sql)
{
    Sqlite::Connection connection;
    return connection.open(path, Sqlite::OpenMode::ReadWrite) && connection.execute(sql).ok();
}

// A data folder with the ready-made product and reader databases.
struct Folders
{
    // Declared first, so it exists before the paths are derived from it; its destructor removes
    // the whole tree.
    QTemporaryDir dir;
    QString data, reader;
    Folders()
    {
        data = dir.filePath(s("Downloaded_Data"));
        reader = dir.filePath(s("file__0"));
        QDir().mkpath(data);
        QDir().mkpath(reader);
        DataFolders::shared().setDataDownloadPath(data);
        DataFolders::shared().setReaderDataPath(reader);
        // The sources capture this, so the object must stay in place and outlive any database call
        // made through them.
        DatabaseConnect::setDataFolderSource([this] { return data; });
        DatabaseReaderConnect::setDataFolderSource([this] { return reader; });
        // Connecting comes after the folders are set, otherwise the databases would be looked for
        // elsewhere.
        DatabaseConnect::connectToDatabase();
        DatabaseReaderConnect::connectToDatabase();
    }
};

void BM_AnnotationRead(benchmark::State &state)
{
    Folders folders;
    SessionState::shared().setStrUserName(s("user7"));
    const QString path = DatabaseReaderConnect::connectToDatabase();
    // 100,000 objects: 20 users, 500 products, 4 kinds, about 300 bytes each.
    const bool filled = fill(path, s("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999) "
                                     "INSERT INTO ProductInformation SELECT 'T' || i, 'user' || (i % 20), "
                                     "CAST((i / 20) % 500 AS TEXT), 'p' || i, CAST(i % 4 AS TEXT), "
                                     "'{\"text\":\"' || hex(randomblob(140)) || '\"}', 'c', 'm', 'insert', "
                                     "CASE WHEN i % 3 = 0 THEN 'false' ELSE 'true' END FROM n"));
    if (!filled) {
        state.SkipWithError("fixture not made");
        return;
    }
    // User 7, product 123 and kind 3 meet at i = 20 * 123 + 7 = 2467 and every 10,000 after it, so
    // ten objects match. The query says User7 while the rows say user7, so the counter also shows
    // whether case is ignored.
    qsizetype found = 0;
    for (auto _ : state)
        found = DatabaseReaderConnect::getDataFromProductInformationTable(s("User7"), s("123"), s("3")).size();
    state.counters["objects"] = double(found);
}
BENCHMARK(BM_AnnotationRead)->Unit(benchmark::kMillisecond);

// Adds about megabytes of rows to a table of the file.
bool grow(const QString &path, const char *table, int megabytes)
{
    // A row is 500 random bytes in hex, 1,000 characters, so 1,000 rows make about a megabyte; 20
    // gives 20,001 rows because the count starts at 0. The table must not exist yet, or CREATE
    // TABLE fails.
    return fill(path,
                QStringLiteral("CREATE TABLE %1 (x TEXT); WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 "
                               "FROM n WHERE i < %2) INSERT INTO %1 SELECT hex(randomblob(500)) FROM n")
                    .arg(QLatin1String(table))
                    .arg(megabytes * 1000));
}

void BM_StartupUpgradeCurrent(benchmark::State &state)
{
    Folders folders;
    const QString product = QDir(folders.data).filePath(s("Dodizi.sqlite"));
    const QString reader = QDir(folders.reader).filePath(s("0000000000000001.db"));
    const QString annotation = QDir(folders.data).filePath(s("AnnotationFilesData.db"));
    // Leaves an empty file for fill to open; SQLite reads a file of zero length as an empty
    // database.
    QFile(annotation).open(QIODevice::WriteOnly);
    if (!grow(product, "Filler", 20) || !grow(reader, "Filler", 50) || !grow(annotation, "Filler", 1) ||
        !fill(annotation, s("PRAGMA user_version = 2000"))) {
        state.SkipWithError("fixture not made");
        return;
    }
    const QString copies = folders.dir.filePath(s("cp"));
    // cp needs an existing directory as the target for several files.
    QDir().mkpath(copies);
    double upgradeMs = 0, cpMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        AppUpgrade upgrade;
        // Replaced by a step that does nothing, so no sign-out work enters the time.
        upgrade.logOutUserWithUpgrade = [](bool) {};
        upgrade.updateDatabaseSchema();
        upgradeMs += double(timer.nsecsElapsed()) / 1e6;

        state.PauseTiming();
        // The same timer is reused for cp while the benchmark's clock is paused, so the reported
        // time is the upgrade's alone.
        timer.restart();
        QProcess::execute(s("cp"), {product, reader, annotation, copies});
        cpMs += double(timer.nsecsElapsed()) / 1e6;
        state.ResumeTiming();
    }
    const double runs = double(state.iterations());
    state.counters["upgrade_ms"] = upgradeMs / runs;
    state.counters["cp_ms"] = cpMs / runs;
    // An upgrade of 5 ms beside a cp of 50 ms gives 0.1.
    state.counters["ratio"] = cpMs > 0 ? upgradeMs / cpMs : 0;
}
BENCHMARK(BM_StartupUpgradeCurrent)->Unit(benchmark::kMillisecond)->Iterations(BenchSmoke::iterations(5));

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The same rules in two notations: the variable separates them with semicolons, the call below
    // with newlines. Log output would otherwise add to the measured times.
    qputenv("QT_LOGGING_RULES", "dodizi.*.debug=false;dodizi.*.info=false");
    QLoggingCategory::setFilterRules(QStringLiteral("dodizi.*.debug=false\ndodizi.*.info=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
