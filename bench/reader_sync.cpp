// The reader data and learning records against the in-process demo tenant:
// 10,000 unsent annotation rows (about 400 bytes) over 20 products pushed at a
// reader close until every row is confirmed, and a launch (push, pull of 500
// objects, open); 10,000 statements (about 1 KB) sent and deleted, beside curl
// sending the same bodies over one connection.
#include "AccountBenchmarkMain.h"
#include "BenchEventLoop.h"
#include "BenchSmoke.h"
#include "BenchText.h"
#include "DemoReaderSync.h"
#include "DemoServer.h"
#include "core/app/ApplicationRoot.h"
#include "core/app/DodiziManager.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/launch/ProductLauncher.h"
#include "core/reader/ReaderSync.h"
#include "core/reader/StatementPush.h"
#include "core/readerdb/DatabaseReaderConnect.h"
#include "core/services/TinCanWebServices.h"
#include "core/state/DataFolders.h"
#include "core/state/LaunchContext.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/ui/PresentationStack.h"
#include "support/RecordingScreens.h"
#include "support/RecordingUi.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Both benchmarks use one lazily built account, signed in against a server in this process, so the
// network and the disk of another machine play no part. A round puts rows into the reader database
// through its queue, runs the app's own push or pull while an event loop turns, then drains the
// queues so that late work is counted too. Afterwards the rows still in the table are counted, and
// a remainder turns the result into an error. State lives in process-wide singletons, so a round
// must put back what the one before it changed.
constexpr int kRows = 10000;
// Rows are dealt out by row % 20, which gives each product 500 of the 10,000 rows.
constexpr int kProducts = 20;
constexpr int kPulled = 500;
constexpr int kStatements = 10000;

// The recording screens, telling when a product opens.
class OpeningUi : public RecordingUi
{
public:
    void performSegue(QObject *screen, const QString &identifier) override
    {
        // The call is recorded before the callback runs, so whoever is woken by it already finds
        // the segue in the list.
        RecordingUi::performSegue(screen, identifier);
        // The callback is empty except during a timed launch, and calling an empty std::function
        // throws. The identifier is not looked at: the first segue after the callback is set ends
        // the wait.
        if (opened)
            opened();
    }
    std::function<void()> opened;
};

// The signed-in state both benchmarks need: server, recording screens, a download folder and one
// product on the shelf. The constructor also writes to the singletons, so there should be one per
// process, obtained through account().
struct Account
{
    std::unique_ptr<DemoServerScope> demo;
    OpeningUi ui;
    QObject contentView, screens;
    QTemporaryDir products;

    // The order matters: the server must be running before the account is started against it, and
    // the download folder must be set before product 7 is placed there. A failing step ends the
    // process through qFatal, since no timing would mean anything after it.
    Account()
    {
        demo = std::make_unique<DemoServerScope>();
        QString error;
        if (!TestSupport::startAccountAgainst(demo->server(), true, &error))
            qFatal("account: %s", qPrintable(error));
        TestSupport::signedInAtDemo(demo->server(), s("pupil"), false);
        // The same user name that putUnsentRows writes into its rows.
        SessionState::shared().setStrUserName(s("pupil"));
        ui.contentView = &contentView;
        DataFolders::shared().setProductDownloadPath(products.path());
        // Product 7 is the one the launch opens. It gets a one-byte media file here and a shelf
        // record of type audio below, so the launch finds it already downloaded.
        QDir().mkpath(products.path() + s("/7"));
        QFile file(products.path() + s("/7/7.mp3"));
        if (!file.open(QIODevice::WriteOnly))
            qFatal("no product file");
        file.write("x");
        BookshelfManager::singletonInstance()->bookShelfProductsData().modify([](auto &records) {
            records.insert(s("7"), QVariantMap{{s("productType"), s("audio")}});
        });
        auto *library = new RecordingScreen(ScreenKind::Library, {}, &screens);
        library->setObjectName(s("library"));
        PresentationStack::shared().append(library);
    }
    int opens() const { return int(ui.calls.filter(s("segue:library:")).size()); }
};

// Built on the first call, which comes from inside a benchmark and not during static
// initialisation. The object is never deleted, so none of its members is destroyed during program
// exit.
Account &account()
{
    static Account *theAccount = new Account;
    return *theAccount;
}

// One annotation as JSON, used both as the stored text of an unsent row and as an object the
// server hands back on a pull. Object ids repeat every 300 rows: rows 1 and 301 both sit on
// page-1, while their transaction ids differ.
QJsonObject annotation(int row, const QString &productId, const QString &user)
{
    return {{s("transactionId"), QStringLiteral("t%1").arg(row)},
            {s("content_id"), productId},
            {s("userName"), user},
            {s("type_id"), 3},
            {s("object_id"), QStringLiteral("page-%1").arg(row % 300)},
            {s("creationDate"), s("2026-12-14T10:00:00Z")},
            {s("modifyDate"), s("2026-12-14T10:05:00Z")},
            {s("action"), s("insert")},
            {s("data"), QString(200, QLatin1Char('n'))}};
}

// Stores the 10,000 rows and returns once they are in the table. The list is built first and
// inserted by one call on the reader database queue, and quit follows that insert.
void putUnsentRows()
{
    QList<DataObjectReaderVO> records;
    for (int row = 0; row < kRows; ++row) {
        DataObjectReaderVO record;
        record.transactionId = QStringLiteral("t%1").arg(row);
        // Row 45 goes to product 105; the ids run from 100 to 119 and so stay apart from product
        // 7.
        record.content_id = QString::number(100 + row % kProducts);
        record.userName = s("pupil");
        record.type_id = s("3");
        record.strJSON = QString::fromUtf8(
            QJsonDocument(annotation(row, record.content_id, record.userName)).toJson(QJsonDocument::Compact));
        // The rows are meant to count as unsent, and the flag value they carry for that is
        // "false".
        record.isDirty = s("false");
        records.append(record);
    }
    BenchEventLoop::run(
        [&](const BenchEventLoop::Quit &quit) {
            Queues::shared().readerDatabaseQueue().async([records, quit] {
                DatabaseReaderConnect::insertDataToProductInformationTable(records);
                quit();
            });
        },
        120000);
}

// Counts on the reader database queue, behind whatever was queued there earlier, so finished
// writes are seen.
int unsentCount()
{
    int count = 0;
    BenchEventLoop::run(
        [&](const BenchEventLoop::Quit &quit) {
            Queues::shared().readerDatabaseQueue().async([&count, quit] {
                // The unsent texts come back in groups, so the total is the sum of the group
                // sizes, not the number of groups.
                for (const QStringList &texts : DatabaseReaderConnect::getUnsyncedDataFromProductInformationTable())
                    count += int(texts.size());
                quit();
            });
        },
        60000);
    return count;
}

// The benchmark's own time covers the close push alone. The launch runs while that timer is paused
// and is measured by a separate clock, reported as launch_ms.
void BM_AnnotationSync10k(benchmark::State &state)
{
    Account &a = account();
    DemoReaderSync::Settings pull;
    pull.pullSeeded = true;
    QJsonArray objects;
    // Pulled ids start at t100000, clear of the local t0 to t9999, so the 500 objects are new to
    // the database. They belong to product 7, the one being launched.
    for (int row = 0; row < kPulled; ++row)
        objects.append(annotation(100000 + row, s("7"), s("pupil")));
    pull.pullObject = objects;
    double launchMs = 0;
    int left = -1;
    for (auto _ : state) {
        state.PauseTiming();
        // The same transaction ids are used again in each round, so the server is reset before the
        // rows are pushed anew.
        DemoReaderSync::reset(a.demo->server());
        putUnsentRows();
        state.ResumeTiming();
        // The close: every row pushed and confirmed.
        BenchEventLoop::run([&](const BenchEventLoop::Quit &quit) { ReaderSync::shared().pushReaderData(quit); },
                            120000);
        // Work the push left on the reader database queue belongs to its cost, so it is waited for
        // before the timer stops.
        BenchEventLoop::drain(Queues::shared().readerDatabaseQueue(), 1, 60000);
        state.PauseTiming();
        // This has to come before the second putUnsentRows, which would add 10,000 fresh unsent
        // rows to the count.
        left = unsentCount();
        // The launch: the same rows again, then the pull of 500 and the open.
        DemoReaderSync::reset(a.demo->server());
        DemoReaderSync::configure(a.demo->server(), pull);
        putUnsentRows();
        a.ui.calls.clear();
        LaunchContext::shared().setIsProductLaunchInProgress(false);
        LaunchContext::shared().setLaunchBookID(s("7"));
        QElapsedTimer launch;
        launch.start();
        BenchEventLoop::run(
            [&](const BenchEventLoop::Quit &quit) {
                // The wait ends at the segue, not when the pull calls back, so the opening itself
                // is part of the time.
                a.ui.opened = quit;
                const QString id = LaunchContext::shared().launchBookID();
                // The id is captured by value because the completion runs after this lambda has
                // returned.
                ReaderSync::shared().pullReaderData(id,
                                                    [id] { ApplicationRoot::productLauncher()->launchProduct(id); });
            },
            120000);
        // The stored quit belongs to a wait that is over; a later segue must not call it.
        a.ui.opened = nullptr;
        BenchEventLoop::drain(Queues::shared().readerDatabaseQueue(), 1, 60000);
        launchMs += double(launch.nsecsElapsed()) / 1e6;
        // The library expects the timer to be running when an iteration ends, so the last pause is
        // matched here.
        state.ResumeTiming();
    }
    // Only the last round's count is checked, as left is overwritten each time.
    if (left != 0)
        state.SkipWithError("rows left unsent after the close push");
    state.counters["launch_ms"] = launchMs / double(state.iterations());
    state.counters["rows"] = kRows;
}
// The work runs on queues and in the server, so wall-clock time is reported rather than the CPU
// time of the main thread alone.
BENCHMARK(BM_AnnotationSync10k)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(BenchSmoke::iterations(1))
    ->Repetitions(BenchSmoke::repetitions(5))
    ->UseRealTime();

// The filler brings the body close to 1 KB: with the id s1-0 the compact text is 986 bytes.
QString statement(const QString &id)
{
    return QString::fromUtf8(
        QJsonDocument(
            QJsonObject{{s("id"), id}, {s("verb"), s("experienced")}, {s("filler"), QString(940, QLatin1Char('x'))}})
            .toJson(QJsonDocument::Compact));
}

// Counts what a pass left behind; zero means each stored statement was removed.
int statementRows()
{
    int count = 0;
    BenchEventLoop::run(
        [&](const BenchEventLoop::Quit &quit) {
            Queues::shared().readerDatabaseQueue().async([&count, quit] {
                count = int(DatabaseReaderConnect::getDataFromProductTinCanInformationTable().size());
                quit();
            });
        },
        60000);
    return count;
}

// curl sending the bodies one request each over one connection; milliseconds.
double curlMs(const QString &url, int round)
{
    // Holds the config and all the bodies, and is deleted with them on return.
    QTemporaryDir folder;
    QFile config(folder.path() + s("/config"));
    if (!config.open(QIODevice::WriteOnly))
        return 0;
    for (int index = 0; index < kStatements; ++index) {
        const QString body = folder.path() + QStringLiteral("/%1.json").arg(index);
        QFile file(body);
        if (!file.open(QIODevice::WriteOnly))
            return 0;
        // The prefix c keeps these ids apart from the app's own, which start with s, so the server
        // sees no statement twice within a round.
        file.write(statement(QStringLiteral("c%1-%2").arg(round).arg(index)).toUtf8());
        // In a curl config, "next" starts a new request with its own options. Without it the
        // bodies would be joined into one request. The first block needs none.
        if (index > 0)
            config.write("next\n");
        config.write(QStringLiteral("url = \"%1\"\nheader = \"Content-Type: application/json\"\n"
                                    "data-binary = \"@%2\"\noutput = \"/dev/null\"\nsilent\n")
                         .arg(url, body)
                         .toUtf8());
    }
    // Closing flushes the config before curl reads it. The clock starts after this, so writing
    // 10,000 files is not charged to curl.
    config.close();
    QElapsedTimer timer;
    timer.start();
    QProcess curl;
    curl.start(s("curl"), {s("--config"), config.fileName()});
    // A curl that is missing, runs past five minutes or exits with an error gives 0, the same as a
    // failed file.
    if (!curl.waitForFinished(300000) || curl.exitCode() != 0)
        return 0;
    return double(timer.nsecsElapsed()) / 1e6;
}

void BM_StatementPush10k(benchmark::State &state)
{
    // Called for its effect: the first call signs in and points the services at the demo server.
    account();
    double oursMs = 0, theirsMs = 0;
    int round = 0, left = -1;
    for (auto _ : state) {
        state.PauseTiming();
        // The round number is part of the ids, s1-0 and then s2-0, so iterations of one run do not
        // repeat them.
        ++round;
        BenchEventLoop::run(
            [&](const BenchEventLoop::Quit &quit) {
                Queues::shared().readerDatabaseQueue().async([round, quit] {
                    for (int index = 0; index < kStatements; ++index) {
                        const QString id = QStringLiteral("s%1-%2").arg(round).arg(index);
                        DatabaseReaderConnect::insertDataToProductTinCanInformationTable({id, statement(id), {}});
                    }
                    quit();
                });
            },
            300000);
        QElapsedTimer ours;
        ours.start();
        state.ResumeTiming();
        StatementPush::pushNow();
        // The pass crosses two queues. The reader database is drained first for reading the rows,
        // the statements queue next for the sending, and the reader database once more for the
        // deletes that follow.
        BenchEventLoop::drain(Queues::shared().readerDatabaseQueue(), 1, 60000);
        BenchEventLoop::drain(Queues::shared().statementsQueue(), 1, 300000);
        BenchEventLoop::drain(Queues::shared().readerDatabaseQueue(), 1, 60000);
        state.PauseTiming();
        oursMs += double(ours.nsecsElapsed()) / 1e6;
        left = statementRows();
        // Sends to the address the app itself uses, so both sides meet the same server code.
        theirsMs += curlMs(TinCanWebServices::sharedInstance()->strTinCanSyncService(), round);
        state.ResumeTiming();
    }
    if (left != 0)
        state.SkipWithError("statements left after the pass");
    // If curl takes 3,000 ms in total and the app 2,000 ms, the rate below is 1.5.
    state.counters["curl_ms"] = theirsMs / double(state.iterations());
    // Our rate against curl's: 1.0 is as fast.
    state.counters["rate_vs_curl"] = oursMs > 0 ? theirsMs / oursMs : 0;
}
BENCHMARK(BM_StatementPush10k)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(BenchSmoke::iterations(1))
    ->Repetitions(BenchSmoke::repetitions(5))
    ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // The last argument lets go of what the account put into singletons: the library screen on the
    // stack and the bookshelf with product 7.
    return AccountBenchmarkMain::run<QCoreApplication>(argc, argv, {}, [] {
        PresentationStack::shared().clear();
        BookshelfManager::releaseSingletonInstance();
    });
}
