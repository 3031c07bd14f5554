// Archiving and the reset of products: which ids a run takes, what it removes
// (never outside the products folder), the records, rows and reader data it
// resets, the loader and the screen refresh; and the content-not-found alert.
#include "core/bookshelf/BookshelfManager.h"
#include "core/bookshelf/ProductState.h"
#include "core/readerdb/DatabaseReaderConnect.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"
#include "core/state/Language.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsStore.h"
#include "core/ui/PresentationStack.h"
#include "core/util/LocalizedStrings.h"
#include "support/RecordingScreens.h"
#include "support/RecordingUi.h"
#include "support/TestText.h"
#include "unit/productdb/ProductDbFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>

namespace {

using namespace ProductRecordKeys;

// Makes the reader's database file with the statements (the reader makes it in use).
bool makeReaderDatabase(const QString &path, const char *sql)
{
    // A single result covers both steps: sqlite3_exec runs only if the open succeeded, and it
    // takes several statements separated by semicolons, stopping at the first error.
    sqlite3 *handle = nullptr;
    const bool made = sqlite3_open(QFile::encodeName(path).constData(), &handle) == SQLITE_OK &&
                      sqlite3_exec(handle, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    // Closed whether or not the steps above succeeded, because SQLite usually hands out a handle
    // even when the open fails; closing a null handle does nothing.
    sqlite3_close(handle);
    return made;
}

// Holds a serial queue until released, so a test decides when later work starts.
class QueueGate
{
public:
    // The state is shared with the queued step: the gate may go out of scope
    // before a busy queue has even started that step.
    explicit QueueGate(SerialQueue &queue) : m_state(std::make_shared<State>())
    {
        // Occupies the serial queue with a waiting step, so work queued later cannot start before
        // it returns. Capturing the pointer by value keeps the mutex and the condition alive for
        // as long as the step needs them.
        queue.async([state = m_state] {
            std::unique_lock lock(state->mutex);
            // The predicate covers a release that came before this step started: open is already
            // true and the wait returns at once. It also sends the step back to waiting after a
            // spurious wakeup.
            state->released.wait(lock, [&state] { return state->open; });
        });
    }
    // Opens the gate on any way out of the scope, including the early return of a failed ASSERT.
    // Otherwise the queue would stay blocked and the drain in TearDown would not finish.
    ~QueueGate() { release(); }
    void release()
    {
        {
            // The flag changes under the mutex, so the waiting step cannot test it, find it false
            // and then miss the notification that follows.
            std::lock_guard lock(m_state->mutex);
            m_state->open = true;
        }
        // Sent after the lock is given up, so the woken step can take the mutex straight away. A
        // second release, as from the destructor, changes nothing.
        m_state->released.notify_all();
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable released;
        // Goes from false to true once and is not set back, so a gate serves for a single hold.
        bool open = false;
    };
    std::shared_ptr<State> m_state;
};

// Fixture that gives each test a new bookshelf, real folders on disk and a library screen as the
// bottom of the presentation stack. The helpers seed a product in the places a reset touches and
// read them back, so a test can compare memory, database row and disk separately.
class Archive : public ProductDbFixture
{
protected:
    void SetUp() override
    {
        ProductDbFixture::SetUp();
        DataFolders::shared().setDirectoryPathForUserData();
        DataFolders::shared().setDirectoryPathForDownloadProducts();
        DataFolders::shared().setDirectoryPathForReaderData();
        Language::initializeLocalization();
        SessionState::shared().setStrAppName(s("Dodizi"));
        SessionState::shared().setStrUserName(s("Pupil"));
        // Released before it is fetched, so a test does not begin with the instance an earlier one
        // left behind.
        BookshelfManager::releaseSingletonInstance();
        bookshelf = BookshelfManager::singletonInstance();
        ui.contentView = &contentView;
        products = DataFolders::shared().productDownloadPath();
        // With an empty path the helpers would build names such as "/11" at the root of the file
        // system, and the tests write and remove there. A fatal failure here keeps the test body
        // from running.
        ASSERT_FALSE(products.isEmpty());
        // Emptied first, so the library screen shown next is the only one on the stack until a
        // test shows another.
        PresentationStack::shared().clear();
        library = show(ScreenKind::Library);
    }
    void TearDown() override
    {
        // Lets queued work finish while the recording objects and the bookshelf it may use still
        // exist.
        settle();
        // The screens belong to a member of this fixture and die with it, so the shared stack has
        // to let go of them first.
        PresentationStack::shared().clear();
        // The web services object is shared between tests; without this the ids appended by
        // addReady would carry over into the next one.
        WebServices::singletonInstance()->arrUserProductIDs().set({});
        BookshelfManager::releaseSingletonInstance();
        ProductDbFixture::TearDown();
    }
    // Runs the queues until work that hops between them has had its turn. A step on one queue may
    // post to another, so one pass is not enough: three rounds are made, then a last pass over the
    // main queue for what the final drains posted. A longer chain of hops would need more rounds.
    static void settle()
    {
        for (int round = 0; round < 3; ++round) {
            TestSupport::processMainQueue();
            Queues::shared().operationsQueue().drain();
            Queues::shared().databaseQueue().drain();
            Queues::shared().readerDatabaseQueue().drain();
        }
        TestSupport::processMainQueue();
    }
    RecordingScreen *show(ScreenKind kind, const QString &product = {})
    {
        // Owned by the screens member, so callers keep the pointer without deleting it and it
        // stays valid until the fixture is destroyed.
        auto *screen = new RecordingScreen(kind, product, &screens);
        PresentationStack::shared().append(screen);
        return screen;
    }

    // A ready product: record, row, unpacked folder, a stale package and a message.
    void addReady(const QString &id, bool singleFile = false)
    {
        // The same overrides go into the database row and the record in memory, so both start out
        // equal and a difference found later comes from the reset.
        const QVariantMap overrides{{s(kFolder), singleFile ? s("true") : QString()},
                                    {s(kIsProductDownloaded), s("true")},
                                    {s(kIsProductExtracted), s("true")},
                                    {s(kContentVersion), s("3")},
                                    {s(kNewContentVersion), s("3")},
                                    {s(kForceUpdate), s("1")},
                                    {s(kTotalSize), s("2048")},
                                    {s(kProductProgess), s("1.0")}};
        // A failed ASSERT in a helper returns from the helper only; the calling test goes on with
        // the product half made, but is reported as failed.
        ASSERT_TRUE(store(id, overrides));
        ProductRecord record = product(id, overrides);
        // Set only in memory, after the row was stored. Starting from "true" makes the change to
        // "false" visible in the checks.
        record.insert(s(kIsProductDownloading), s("true"));
        record.insert(s(kIsSelectedForArchive), s("true"));
        bookshelf->bookShelfProductsData().modify([&](auto &records) { records.insert(id, record); });
        addFiles(id);
        bookshelf->dicPreprocessingMessage().modify([&](auto &messages) {
            messages.insert(id, QVariantMap{{s("message"), s("Preparing")}, {s("shouldAnimate"), s("1")}});
        });
        WebServices::singletonInstance()->arrUserProductIDs().modify([&](QStringList &ids) { ids.append(id); });
    }
    void addFiles(const QString &id)
    {
        // The nested pages folder means that removing the product has to go through subfolders. It
        // must exist before the write below, since QFile does not create folders.
        ASSERT_TRUE(QDir().mkpath(products + s("/") + id + s("/pages")));
        write(products + s("/") + id + s("/pages/index.html"));
        write(products + s("/") + id + s(".zip"));
    }
    static void write(const QString &path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("content");
    }
    bool onDisk(const QString &id) const
    {
        // True while either the folder or the package is left, so a false result proves that both
        // are gone, but a true one does not prove that both are there. It follows links, so a link
        // whose target is missing counts as absent.
        return QFileInfo::exists(products + s("/") + id) || QFileInfo::exists(products + s("/") + id + s(".zip"));
    }
    QString flag(const QString &id, const char *key)
    {
        return ProductRecords::text(bookshelf->bookShelfProductsData().get().value(id), key);
    }
    QString column(const QString &id, const char *name)
    {
        // Declared before the connection, so it is destroyed after the statement and the
        // connection and covers the whole read.
        const Sqlite::MainThreadAllowance onTestThread;
        Sqlite::Connection db = raw();
        Sqlite::Statement statement =
            db.prepare(QString(s("SELECT ") + s(name) + s(" FROM Products WHERE ProductId=?")));
        // The id can be bound, but a column name cannot, which is why the name is joined into the
        // SQL text above and must come from the tests themselves.
        statement.bindAll(QStringList{id});
        // A missing row gets a text of its own, so it cannot pass for a column that was emptied.
        return statement.next() ? statement.text(0) : s("(no row)");
    }
    // Counts by object name among all descendants of the content view, not just its direct
    // children.
    int loaders() const { return int(contentView.findChildren<QObject *>(s("HSProgressView")).size()); }
    QString loaderMessage() const
    {
        QObject *overlay = contentView.findChild<QObject *>(s("HSProgressView"));
        return overlay ? overlay->property("message").toString() : QString();
    }
    // The archive run has ended on the main queue: the loader is gone again.
    bool runEnded() const { return ui.loaderStops > 0 && loaders() == 0; }

    RecordingUi ui;
    QObject contentView;
    QObject screens;
    RecordingScreen *library = nullptr;
    std::shared_ptr<BookshelfManager> bookshelf;
    QString products;
};

} // namespace

// Follows five products through one run. 11, 12 and 15 are listed at the call, 13 joins while the
// gate holds the work back, and 14 joins after the work is done but before the run ends. The run
// must take the first four and leave 14 on the list.
TEST_F(Archive, RunTakesTheListWhenItsWorkStartsAndResetsWhatItTook)
{
    for (const char *id : {"11", "12", "13", "14"})
        addReady(s(id));
    addReady(s("15"), true);
    settle();
    // Drops what the seeding may have caused, so the counts of reloads and populates at the end
    // belong to this run alone.
    library->events.clear();
    bookshelf->arrArchiveEBooks().set({s("11"), s("12"), s("15")});

    {
        // Queued before the run is started; the queue is serial, so the run's own work has to wait
        // behind it.
        QueueGate gate(Queues::shared().operationsQueue());
        bookshelf->archive().archiveProducts();
        // The loader shows up although the operations queue is still held, so it does not depend
        // on the run's work having begun.
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return loaders() == 1; }));
        EXPECT_EQ(loaderMessage(), CustomLocalizedString("ID_APPLICATION_ARCHIVING_MSG"));
        // Before the run's work starts: archived by this run.
        bookshelf->arrArchiveEBooks().modify([](QStringList &ids) { ids.append(s("13")); });
    }
    // Marks the end of the run's work on the operations queue (queued after it).
    auto workDone = std::make_shared<std::promise<void>>();
    // The promise is shared with the queued step because a failed ASSERT may end the test before
    // that step runs.
    Queues::shared().operationsQueue().after(1000, [workDone] { workDone->set_value(); });
    // Blocks this thread without processing the main queue. The run therefore cannot finish there
    // yet, which leaves room to add 14 in between.
    ASSERT_EQ(workDone->get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // After the snapshot, before the run ends on the main queue: waits.
    bookshelf->arrArchiveEBooks().modify([](QStringList &ids) { ids.append(s("14")); });
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return runEnded(); }));
    settle();

    // The run takes off only the ids it handled; emptying the list at the end would lose 14.
    EXPECT_EQ(bookshelf->arrArchiveEBooks().get(), QStringList{s("14")});
    for (const char *id : {"11", "12", "13", "15"}) {
        const QString product = s(id);
        SCOPED_TRACE(id);
        EXPECT_FALSE(onDisk(product));
        EXPECT_FALSE(bookshelf->dicPreprocessingMessage().get().contains(product));
        // Checks the combined effect of the flags as well as the single values below: a tap on the
        // product starts over.
        EXPECT_EQ(ProductState::tapAction(bookshelf->bookShelfProductsData().get().value(product)),
                  ProductState::TapAction::Start);
        // The values are texts, including the size, which goes from "2048" to the word "null", and
        // the progress, which goes from "1.0" to "-1".
        const std::pair<const char *, const char *> memory[] = {{kIsProductDownloading, "false"},
                                                                {kIsProductDownloaded, "false"},
                                                                {kIsArchived, "true"},
                                                                {kProductProgess, "-1"},
                                                                {kTotalSize, "null"},
                                                                {kIsSelectedForArchive, "false"},
                                                                {kIsSelectedForCollection, "false"},
                                                                {kIsProductExtracted, "false"}};
        for (const auto &[key, value] : memory)
            EXPECT_EQ(flag(product, key), s(value)) << key;
        EXPECT_EQ(column(product, "isProductDownloaded"), s("false"));
        EXPECT_EQ(column(product, "isArchived"), s("true"));
        EXPECT_EQ(column(product, "isProductExtracted"), s("false"));
        // Emptied in the row for the single-file product 15 too, although its record in memory
        // keeps "3", as checked further down.
        EXPECT_EQ(column(product, "NewContentVersion"), QString());
    }
    // Versions emptied, except a single-file package's in memory.
    EXPECT_EQ(flag(s("11"), kContentVersion), QString());
    EXPECT_EQ(flag(s("11"), kForceUpdate), QString());
    EXPECT_EQ(column(s("11"), "ContentVersion"), QString());
    EXPECT_EQ(flag(s("15"), kContentVersion), s("3"));
    EXPECT_EQ(flag(s("15"), kNewContentVersion), s("3"));
    EXPECT_EQ(flag(s("15"), kForceUpdate), s("1"));
    // The one left for the next run is untouched.
    EXPECT_TRUE(onDisk(s("14")));
    EXPECT_EQ(flag(s("14"), kIsProductExtracted), s("true"));
    EXPECT_TRUE(bookshelf->dicPreprocessingMessage().get().contains(s("14")));
    // The grid redrawn after each row write, then the shelf recomputed once:
    // archived products stay on the shelf, offering the download again.
    EXPECT_EQ(library->events.count(s("reload")), 4);
    // Stops here if nothing was recorded, because last() must not be called on an empty list.
    ASSERT_FALSE(library->events.isEmpty());
    EXPECT_TRUE(library->events.last().startsWith(s("populate"))) << library->events.join(s(" ")).toStdString();
    EXPECT_EQ(library->events.filter(s("populate")).size(), 1);
    // Five parts for the products 11 to 15: the four archived ones are still listed beside 14.
    EXPECT_EQ(library->events.last().split(QLatin1Char(',')).size(), 5);
}

// Feeds the run ids that would lead to other folders if they were simply appended to the products
// path, and puts a canary file in each place they could reach. Only 21, a plain id, may lose its
// files.
TEST_F(Archive, IdsThatAreNotProductIdsRemoveNothingAndAnIdWithoutRecordIsStillCleaned)
{
    // Targets that a bad id could reach from the products folder.
    const QString outside = QDir::cleanPath(products + s("/../outside"));
    ASSERT_TRUE(QDir().mkpath(outside));
    write(outside + s("/canary"));
    for (const char *folder : {"1", "2", "a/b"}) {
        ASSERT_TRUE(QDir().mkpath(products + s("/") + s(folder)));
        write(products + s("/") + s(folder) + s("/canary"));
    }
    // Files of a product that has no record, its folder a link to the outside.
    addFiles(s("21"));
    // The real folder has to go first, since a link cannot be made under a name that is taken.
    QDir(products + s("/21")).removeRecursively();
    ASSERT_TRUE(QFile::link(outside, products + s("/21")));
    // Includes hidden entries, so anything removed or newly left in the products folder shows up.
    // It lists the top level only; the canaries watch the levels below.
    const QStringList before = QDir(products).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    // Joined to the products path, the empty id means the folder itself, ".." its parent, "a/b" a
    // nested folder, "1/../2" the folder 2 and "../outside" the neighbouring folder.
    bookshelf->arrArchiveEBooks().set({QString(), s(".."), s("a/b"), s("1/../2"), s("../outside"), s("21")});
    bookshelf->archive().archiveProducts();
    // The condition also asks for a counted loader stop, because before the run has shown its
    // loader there is none to be found either.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return runEnded(); }, 10000));
    settle();

    // Still there although 21 pointed at this folder: the link is removed without following it.
    EXPECT_TRUE(QFileInfo::exists(outside + s("/canary")));
    for (const char *folder : {"1", "2", "a/b"})
        EXPECT_TRUE(QFileInfo::exists(products + s("/") + s(folder) + s("/canary"))) << folder;
    // Asks about the link itself; an existence check would follow it and answer for the target.
    EXPECT_FALSE(QFileInfo(products + s("/21")).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(products + s("/21.zip")));
    // entryList sorts by name by default, so the lists before and after can be compared directly.
    QStringList after = QDir(products).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    QStringList expected = before;
    expected.removeAll(s("21"));
    expected.removeAll(s("21.zip"));
    EXPECT_EQ(after, expected);
    // The refused ids leave the list as well, so they do not come back in the next run.
    EXPECT_TRUE(bookshelf->arrArchiveEBooks().get().isEmpty());
    // Resetting 21 must not create a record for a product that had none.
    EXPECT_TRUE(bookshelf->bookShelfProductsData().get().isEmpty());
    // The refusal is made by the removal function itself and reported as false, so it also holds
    // for callers other than the run.
    EXPECT_FALSE(BookshelfArchive::removeProductFiles(s("..")));
    EXPECT_FALSE(BookshelfArchive::removeProductFiles(QString()));
}

TEST_F(Archive, EmptyListShowsTheLoaderThenRefreshesTheDetailScreenOnTop)
{
    addReady(s("31"));
    settle();
    // Shown for 99, a product that was not added, and placed above the library so that it is the
    // screen to be refreshed.
    RecordingScreen *detail = show(ScreenKind::ProductDetail, s("99"));
    bookshelf->archive().archiveProducts();
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return loaders() == 1; }));
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return runEnded(); }, 10000));
    settle();
    // Exactly one refresh, and it goes to the top screen; the library below receives no event.
    EXPECT_EQ(detail->events, QStringList{s("setProductData")});
    EXPECT_TRUE(library->events.isEmpty());
    // An empty list means that nothing is archived, not that everything is.
    EXPECT_TRUE(onDisk(s("31")));
    EXPECT_EQ(flag(s("31"), kIsProductExtracted), s("true"));
}

// Resets product 41 against three states of the reader's database: no file, a file without the
// table, and a table in which one row matches.
TEST_F(Archive, ResetDropsOnlyTheUsersConfirmedReaderRowsOfTheProduct)
{
    addReady(s("41"));
    addReady(s("42"));
    settle();
    const QString readerDb = QDir(DataFolders::shared().readerDataPath()).filePath(s("0000000000000001.db"));
    // Checked before a file is made or removed: with an empty folder path the name would be
    // resolved against the current directory.
    ASSERT_FALSE(DataFolders::shared().readerDataPath().isEmpty());

    // No reader database: the ready-made one is placed (it holds no rows).
    bookshelf->resetProductsData({s("41")});
    settle();
    EXPECT_TRUE(QFileInfo::exists(readerDb));
    ASSERT_TRUE(QFile::remove(readerDb));

    // A database without the table: nothing changes.
    ASSERT_TRUE(makeReaderDatabase(readerDb, "CREATE TABLE Other (x TEXT)"));
    bookshelf->resetProductsData({s("41")});
    settle();

    QFile::remove(readerDb);
    // Only 'confirmed' matches on user, product and isDirty together. The others miss it in one
    // column: 'unsent' by isDirty, 'other product' and 'other user' by their ids, and 'longer id'
    // because 410 merely begins with 41.
    ASSERT_TRUE(makeReaderDatabase(readerDb, "CREATE TABLE ProductInformation (Login_ID TEXT, ProductID TEXT, "
                                             "isDirty TEXT, Note TEXT);"
                                             "INSERT INTO ProductInformation VALUES "
                                             "('pupil','41','true','confirmed'),('pupil','41','false','unsent'),"
                                             "('pupil','42','true','other product'),('other','41','true','other user'),"
                                             "('pupil','410','true','longer id')"));
    // "Pupil" is stored in lower case; a Login_ID in its own case is another user's.
    bookshelf->resetProductsData({s("41")});
    settle();
    const Sqlite::MainThreadAllowance onTestThread;
    Sqlite::Connection db;
    ASSERT_TRUE(db.open(readerDb, Sqlite::OpenMode::ReadOnly));
    // Sorted, so the comparison does not depend on the order in which SQLite returns the rows.
    Sqlite::Statement rows = db.prepare(s("SELECT Note FROM ProductInformation ORDER BY Note"));
    QStringList notes;
    while (rows.next())
        notes << rows.text(0);
    EXPECT_EQ(notes, (QStringList{s("longer id"), s("other product"), s("other user"), s("unsent")}));
    EXPECT_EQ(flag(s("41"), kIsArchived), s("true"));
    // 42 was seeded the same way and not named in the reset, so its record must not change.
    EXPECT_EQ(flag(s("42"), kIsArchived), s("false"));
    // The reset of one id stops the main window's loader though it started none.
    EXPECT_GE(ui.loaderStops, 1);
}

// Runs the alert and the archiving for a learner, a teacher and a user without a stored type, who
// gets the teacher's text.
TEST_F(Archive, ContentNotFoundShowsTheUsersAlertAndArchivesTheProduct)
{
    struct Case
    {
        const char *userTypeKey; // looked up: the stored user type
        const char *messageKey;
    };
    const Case cases[] = {{"ID_USER_LEARNER_TYPE", "ID_CONTENT_NOT_FOUND_MSG_LEARNER"},
                          {"ID_USER_TEACHER_TYPE", "ID_CONTENT_NOT_FOUND_MSG_TEACHER"},
                          {nullptr, "ID_CONTENT_NOT_FOUND_MSG_TEACHER"}};
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.messageKey);
        // A new id for each round (51, 52, 53), so a product archived earlier cannot satisfy the
        // checks of a later round.
        const QString id = QString::number(51 + round++);
        addReady(id);
        settle();
        // The settings key is itself a looked-up text, as is the value. In the last case an
        // invalid QVariant stands for no stored type.
        SettingsStore::shared().dicAppSettings().setValue(CustomLocalizedString("ID_USERDETAIL_TYPE"),
                                                          c.userTypeKey ? QVariant(CustomLocalizedString(c.userTypeKey))
                                                                        : QVariant());
        ui.alertRequests.clear();
        // Without this the stop counted in the previous round would let runEnded hold at once,
        // before this round's run had begun.
        ui.loaderStops = 0;
        bookshelf->displayDownloadCorruptedErrorMessageForProduct(id);
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return runEnded(); }, 10000));
        settle();
        // Fatal, because the checks below read the first request, which does not exist in an empty
        // list.
        ASSERT_EQ(ui.alertRequests.size(), 1);
        EXPECT_EQ(ui.alertRequests.first().title, s("Dodizi"));
        EXPECT_EQ(ui.alertRequests.first().message, CustomLocalizedString(c.messageKey));
        EXPECT_FALSE(onDisk(id));
        EXPECT_EQ(ProductState::tapAction(bookshelf->bookShelfProductsData().get().value(id)),
                  ProductState::TapAction::Start);
        // The id is off the list once the run is over, so the product is not archived again by the
        // next one.
        EXPECT_TRUE(bookshelf->arrArchiveEBooks().get().isEmpty());
    }
}
