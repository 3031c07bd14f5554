// Records made again from stored rows (with the progress of an interrupted
// download), the user's stored products, and the start-up unpacking recovery.
#include "core/bookshelf/BookshelfManager.h"
#include "core/bookshelf/ProductDownloadServices.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"
#include "core/state/Queues.h"
#include "platform/MainQueue.h"
#include "support/TestSupport.h"
#include "support/TestText.h"
#include "unit/productdb/ProductDbFixture.h"

#include "DemoSampleLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>

#include <gtest/gtest.h>

namespace {

// A size of 0 still creates the file, which the callers need to tell an empty partial from none.
// The parent folder is made first because opening a file does not create it. A failed ASSERT
// leaves this helper only, not the calling test.
void writeFile(const QString &path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(size, 'x'));
}

// Progress is the partial's length over the stored total: 500 of 2000 gives "0.250000". A total of
// -100 with 50 bytes would give -0.5 and is held at 0. A partial that reaches or passes the total
// resets the progress to "-1" and is reported for dropping. An empty total keeps the stored
// progress but still marks the download cancelled, whereas the text "null" counts as no partial at
// all. Only lower-case "true" counts as downloaded.
TEST(RebuildRecordFromRow, FlagsAndRestoredProgress)
{
    QTemporaryDir data;
    const QString id = s("7");
    const struct
    {
        const char *name;
        const char *downloaded, *progress, *total;
        qint64 partial; // -1: no partial file
        const char *wantProgress, *wantDownloading, *wantCancelled;
        // Whether the rebuild asks its caller to delete the partial.
        bool wantDrop;
    } cases[] = {
        {"downloaded", "true", "1.0", "2000", -1, "1.0", "true", "true", false},
        {"never downloaded", "false", "-1", "2000", -1, "-1", "false", "false", false},
        {"quarter", "false", "-1", "2000", 500, "0.250000", "false", "true", false},
        {"no total", "false", "-1", "null", 500, "-1", "false", "false", false},
        {"empty total", "false", "0.3", "", 500, "0.3", "false", "true", false},
        {"upper-case TRUE", "TRUE", "1", "2000", -1, "1", "false", "false", false},
        {"empty partial", "false", "-1", "2000", 0, "0.000000", "false", "true", false},
        {"negative total clamps", "false", "-1", "-100", 50, "0.000000", "false", "true", false},
        {"as long as the package", "false", "0.9", "2000", 2000, "-1", "false", "false", true},
        {"longer than the package", "false", "0.9", "2000", 3000, "-1", "false", "false", true},
    };
    for (const auto &c : cases) {
        const QString partial = BookshelfRecords::partialDownloadPath(data.path(), id);
        // Every row uses the same id and folder, so the partial of the row before must go first,
        // or a row with -1 would find one.
        QFile::remove(partial);
        if (c.partial >= 0)
            writeFile(partial, c.partial);
        // The columns go in as text, the total included, so the rebuild has to parse the numbers
        // itself.
        QVariantMap row{{s("productId"), id},
                        {s("isProductDownloaded"), s(c.downloaded)},
                        {s("productProgess"), s(c.progress)},
                        {s("totalSize"), s(c.total)},
                        {s("isBookThumbnailDownload"), s("true")}};
        const auto rebuilt = BookshelfRecords::rebuildRecordFromRow(row, id, data.path());
        const ProductRecord &r = rebuilt.record;
        // Compared as text on purpose: a computed progress has six decimals, while a stored one is
        // passed through unchanged, such as "1.0" or "0.3".
        EXPECT_EQ(r.value(s("productProgess")).toString(), s(c.wantProgress)) << c.name;
        EXPECT_EQ(r.value(s("isProductDownloading")).toString(), s(c.wantDownloading)) << c.name;
        EXPECT_EQ(r.value(s("isDownloadCancelled")).toString(), s(c.wantCancelled)) << c.name;
        // The two selection flags have no column in the row; the rebuild starts them at "false".
        EXPECT_EQ(r.value(s("isSelectedForArchive")).toString(), s("false")) << c.name;
        EXPECT_EQ(r.value(s("isSelectedForCollection")).toString(), s("false")) << c.name;
        // The record's key has another name than the column it is filled from,
        // isBookThumbnailDownload.
        EXPECT_EQ(r.value(s("isThumbnailDownloaded")).toString(), s("true")) << c.name;
        EXPECT_EQ(rebuilt.dropPartialFile, c.wantDrop) << c.name;
        // Judging the partial never deletes it by itself.
        EXPECT_EQ(QFile::exists(partial), c.partial >= 0) << c.name;
    }
}

// Runs the bookshelf against the database of the base fixture and real files in the data folders.
// Tests start work on the database queue, call settle() to let the follow-up steps run, then
// compare the record in memory, the row and the files.
class StoredRecords : public ProductDbFixture
{
protected:
    void SetUp() override
    {
        // The base goes first here and last in TearDown, so the bookshelf lives entirely within
        // the base fixture's set-up.
        ProductDbFixture::SetUp();
        DataFolders::shared().setDirectoryPathForDownloadProducts();
        ASSERT_FALSE(DataFolders::shared().productDownloadPath().isEmpty());
        bookshelf = BookshelfManager::singletonInstance();
        // The download queue's transfers end without telling the bookshelf.
        ProductDownloadServices::sharedInstance().setReportsToBookshelf(false);
    }
    void TearDown() override
    {
        // Steps still queued must run before the singleton is released, or they would run after
        // the bookshelf and the database of this test are gone.
        settle();
        // The id list belongs to a shared service that outlives the test; left filled, it would
        // reach the next one.
        WebServices::singletonInstance()->arrUserProductIDs().set({});
        BookshelfManager::releaseSingletonInstance();
        ProductDbFixture::TearDown();
    }
    // Work hops between the queues and the main queue: a block on one can post to the other. Each
    // round runs the main queue and then drains every serial queue, and the last pass takes what
    // the final drain posted. A chain with more hops than these rounds would not be finished on
    // return.
    static void settle()
    {
        for (int round = 0; round < 3; ++round) {
            TestSupport::processMainQueue();
            for (SerialQueue *queue : Queues::shared().all())
                queue->drain();
        }
        TestSupport::processMainQueue();
    }
    // The row of a product as the download steps leave it.
    void storeState(const QString &id, const QVariantMap &state)
    {
        // The row has to exist before the update below can change it.
        ASSERT_TRUE(store(id));
        QVariantMap row = product(id, state);
        row.insert(s("isThumbnailDownloaded"), s("true"));
        // Lets this thread use the database directly until the end of the scope; the product code
        // under test goes through the database queue instead.
        const Sqlite::MainThreadAllowance onTestThread;
        ASSERT_TRUE(DatabaseConnect::updateDataToProductTable(row));
    }
    // An unknown id gives an empty record, not a failure, so a test that cares about presence has
    // to ask contains().
    ProductRecord record(const QString &id) { return bookshelf->bookShelfProductsData().get().value(id); }
    QString flag(const QString &id, const char *key) { return ProductRecords::text(record(id), key); }
    QString partial(const QString &id)
    {
        // Partials lie under the data download path, while packages and unpacked folders lie under
        // the product download path used by contentPath().
        return BookshelfRecords::partialDownloadPath(DataFolders::shared().dataDownloadPath(), id);
    }
    QString contentPath(const QString &name) { return DataFolders::shared().productDownloadPath() + u'/' + name; }

    std::shared_ptr<BookshelfManager> bookshelf;
};

// Covers the way from row to record and back: NULL columns, the text "(null)" in a flag column,
// and an id without a row.
TEST_F(StoredRecords, RowColumnsBecomeTheRecordAndAWriteBackStoresNoNullText)
{
    ASSERT_TRUE(store(s("11")));
    {
        // Columns left NULL: folder and parent give no key, the digit level "0".
        const Sqlite::MainThreadAllowance onTestThread;
        // The NULLs are written with plain SQL on a raw connection, past the catalogue store.
        Sqlite::Connection c = raw();
        ASSERT_TRUE(c.execute(
            s("UPDATE Products SET folder = NULL, parent = NULL, ReadingLevelAsDigit = NULL WHERE ProductId = '11'")));
    }
    // The read runs on the database queue as it does in the program. The record is looked at only
    // after settle(), since it reaches the bookshelf in a later step.
    TestSupport::runOnQueue(Queues::shared().databaseQueue(),
                            [&] { bookshelf->getProductsDataFromDBForProduct(s("11")); });
    settle();
    const ProductRecord r = record(s("11"));
    EXPECT_EQ(r.value(s("title")).toString(), s("Title 11"));
    EXPECT_EQ(r.value(s("ISBN13")).toString(), s("978"));
    // contains() is needed here: value() would give an empty text for a missing key and for an
    // empty one alike.
    EXPECT_FALSE(r.contains(s("folder")));
    EXPECT_FALSE(r.contains(s("parent")));
    EXPECT_EQ(r.value(s("ReadingLevelAsDigit")).toString(), s("0"));
    // The catalogue store left "(null)" in the column: read as not fetched.
    EXPECT_EQ(r.value(s("isBookThumbnailDownload")).toString(), s("(null)"));
    EXPECT_EQ(r.value(s("isThumbnailDownloaded")).toString(), s("false"));

    {
        const Sqlite::MainThreadAllowance onTestThread;
        // Writing the rebuilt record back replaces the "(null)" text in the column with a plain
        // "false".
        ASSERT_TRUE(DatabaseConnect::updateDataToProductTable(r));
    }
    EXPECT_EQ(textValue(s("SELECT isThumbnailDownloaded FROM Products WHERE ProductId = '11'")), s("false"));

    // No row: the record held stays as it is.
    bookshelf->bookShelfProductsData().modify([](auto &records) {
        // Product 12 is only in memory, so the read below finds nothing and must not replace the
        // record with an empty one.
        records.insert(s("12"), {{s("title"), s("kept")}});
    });
    TestSupport::runOnQueue(Queues::shared().databaseQueue(),
                            [&] { bookshelf->getProductsDataFromDBForProduct(s("12")); });
    settle();
    EXPECT_EQ(flag(s("12"), "title"), s("kept"));
}

// Both partials are long enough to be dropped, 1000 and 1200 bytes against a total of 1000. They
// differ only in the live transfer of 22, which has to protect its file.
TEST_F(StoredRecords, APartialAsLongAsThePackageIsDeletedUnlessATransferWritesIt)
{
    for (const char *id : {"21", "22"})
        storeState(s(id), {{s("totalSize"), s("1000")}, {s("productProgess"), s("0.5")}});
    writeFile(partial(s("21")), 1000);
    writeFile(partial(s("22")), 1200);
    // Both rows are read before the transfer is requested, so the rebuild alone cannot know of it.
    // The check for a live transfer has to happen when the records are stored.
    TestSupport::runOnQueue(Queues::shared().databaseQueue(), [&] {
        bookshelf->getProductsDataFromDBForProduct(s("21"));
        bookshelf->getProductsDataFromDBForProduct(s("22"));
    });
    // A transfer of 22 is live when the rebuilt records are stored (its host
    // is off the list: it ends on the main queue right after them, untouched).
    ProductDownloadServices::sharedInstance().requestForProductDownloading(
        s("https://cdn.example/packages/22.zip?productid=22"), s("22"));
    // Without 22 in the queue at this point its partial would rightly be deleted, and the test
    // would prove nothing.
    ASSERT_EQ(ProductDownloadServices::sharedInstance().queuedProductIds(), QStringList{s("22")});
    settle();
    // Reset from the stored 0.5, as a full-length partial cannot be resumed.
    EXPECT_EQ(flag(s("21"), "productProgess"), s("-1"));
    EXPECT_FALSE(QFile::exists(partial(s("21"))));
    EXPECT_TRUE(QFile::exists(partial(s("22"))));
}

// Four users' products in different states: 31 downloaded but not unpacked, 32 with a quarter of
// its package, 33 finished, and 34 assigned without a row.
TEST_F(StoredRecords, ResumedSessionRebuildsEveryUserProductInOneRead)
{
    storeState(s("31"), {{s("isProductDownloaded"), s("true")}, {s("productProgess"), s("1.0")}});
    storeState(s("32"), {{s("totalSize"), s("2000")}, {s("productProgess"), s("-1")}});
    storeState(s("33"), {{s("isProductDownloaded"), s("true")}, {s("isProductExtracted"), s("true")}});
    writeFile(partial(s("32")), 500);
    WebServices::singletonInstance()->arrUserProductIDs().set({s("31"), s("32"), s("33"), s("34")});

    TestSupport::runOnQueue(Queues::shared().databaseQueue(), [&] { bookshelf->getProductsDataFromDBForSkipLogin(); });
    settle();
    // The id list keeps 34 although it has no row; the records leave it out. Code that walks the
    // ids must expect one without a record.
    EXPECT_EQ(bookshelf->bookShelfProductIDList().get(), (QStringList{s("31"), s("32"), s("33"), s("34")}));
    const auto all = bookshelf->bookShelfProductsData().get();
    EXPECT_EQ(all.keys(), (QStringList{s("31"), s("32"), s("33")}));
    EXPECT_EQ(flag(s("32"), "productProgess"), s("0.250000"));
    // The preprocessing message goes to the product downloaded and not unpacked only.
    EXPECT_EQ(bookshelf->dicPreprocessingMessage().get().keys(), QStringList{s("31")});

    // Each record is the one a read of its id alone makes.
    for (const QString &id : all.keys()) {
        // The shelf is emptied so that the record compared is the one just read and not the one
        // left by the reading of all products.
        bookshelf->bookShelfProductsData().set({});
        TestSupport::runOnQueue(Queues::shared().databaseQueue(),
                                [&] { bookshelf->getProductsDataFromDBForProduct(id); });
        settle();
        EXPECT_EQ(record(id), all.value(id)) << id.toStdString();
    }
}

// The result is the intersection of the assigned and the stored ids, without repeats: 2, 2, 3
// assigned and 2 stored gives a single 2. A stored product that is not assigned, such as 4, stays
// out.
TEST_F(StoredRecords, ProductIdListIsTheStoredAssignedIdsOnce)
{
    const struct
    {
        QStringList assigned, stored, want;
    } cases[] = {
        {{s("1"), s("2"), s("3")}, {s("2"), s("3"), s("4")}, {s("2"), s("3")}},
        {{s("1"), s("2"), s("3")}, {}, {}},
        {{s("2"), s("2"), s("3")}, {s("2")}, {s("2")}},
        {{}, {s("2")}, {}},
    };
    for (const auto &c : cases) {
        {
            const Sqlite::MainThreadAllowance onTestThread;
            // The rows of the case before would otherwise count as stored in this one.
            ASSERT_TRUE(raw().execute(s("DELETE FROM Products")));
        }
        for (const QString &id : c.stored)
            ASSERT_TRUE(store(id));
        WebServices::singletonInstance()->arrUserProductIDs().set(c.assigned);
        QStringList ids;
        TestSupport::runOnQueue(Queues::shared().databaseQueue(), [&] { ids = bookshelf->getProductIdList(); });
        // The order of the list is not promised, so both sides are compared sorted.
        ids.sort();
        EXPECT_EQ(ids, c.want) << c.assigned.join(u',').toStdString();
    }
}

// The recovery acts on products with downloaded "true" and extracted "false". A package on disk is
// unpacked even if the folder exists (41), a folder alone counts as unpacked (42), and with
// neither the product goes back to not downloaded (43). A missing extracted key or "TRUE" leaves
// the record alone.
TEST_F(StoredRecords, RecoveryUnpacksRecordsOrResets)
{
    const struct
    {
        const char *id;
        const char *downloaded, *extracted; // nullptr: no key
        bool package, folder;
        const char *want; // "unzip", "extracted", "reset" or "untouched"
    } cases[] = {
        {"41", "true", "false", true, true, "unzip"},      {"42", "true", "false", false, true, "extracted"},
        {"43", "true", "false", false, false, "reset"},    {"44", "false", "false", true, false, "untouched"},
        {"45", "true", "TRUE", false, false, "untouched"}, {"46", "true", nullptr, false, false, "untouched"},
    };
    QStringList ids;
    for (const auto &c : cases) {
        const QString id = s(c.id);
        ids << id;
        ASSERT_TRUE(store(id));
        // The progress starts at 1.0 so that the reset to -1 can be seen.
        ProductRecord r = product(id, {{s("isProductDownloaded"), s(c.downloaded)}, {s("productProgess"), s("1.0")}});
        if (c.extracted)
            r.insert(s("isProductExtracted"), s(c.extracted));
        else
            r.remove(s("isProductExtracted"));
        bookshelf->bookShelfProductsData().modify([&](auto &records) { records.insert(id, r); });
        if (c.package) {
            ASSERT_TRUE(DemoSampleLibrary::writePagePackage(contentPath(id + s(".zip")), id));
        }
        if (c.folder)
            QDir().mkpath(contentPath(id));
    }
    const auto before = bookshelf->bookShelfProductsData().get();
    // Two extra ids have no record: 49, and one that would lead out of the folder to product 41.
    // They must not disturb the others.
    bookshelf->startUnzippingProcess(ids + QStringList{s("49"), s("../41")});
    EXPECT_EQ(bookshelf->bookShelfProductsData().get(), before) << "each step runs on the main queue later";
    settle();

    for (const auto &c : cases) {
        const QString id = s(c.id);
        // The page is checked rather than the folder, since the folder of 41 was there before the
        // unpacking.
        const QString want = s(c.want);
        // Unpacked: the package's page in the product folder, the package gone.
        EXPECT_EQ(QFileInfo::exists(contentPath(id + s("/index.html"))), want == s("unzip")) << c.id;
        if (want == s("unzip")) {
            EXPECT_FALSE(QFileInfo::exists(contentPath(id + s(".zip")))) << c.id;
            EXPECT_EQ(flag(id, "isProductExtracted"), s("true")) << c.id;
        } else if (want == s("extracted")) {
            EXPECT_EQ(flag(id, "isProductExtracted"), s("true")) << c.id;
            // The row is checked besides the record: with memory alone updated, the next start
            // would recover the product again.
            EXPECT_EQ(textValue(s("SELECT isProductExtracted FROM Products WHERE ProductId = ?"), {id}), s("true"));
        } else if (want == s("reset")) {
            EXPECT_EQ(flag(id, "isProductDownloaded"), s("false")) << c.id;
            EXPECT_EQ(flag(id, "isArchived"), s("true")) << c.id;
            EXPECT_EQ(flag(id, "productProgess"), s("-1")) << c.id;
            EXPECT_EQ(textValue(s("SELECT isProductDownloaded FROM Products WHERE ProductId = ?"), {id}), s("false"));
        } else {
            EXPECT_EQ(record(id), before.value(id)) << c.id;
        }
    }
    // Files are left to the unpacking: the recovery itself deletes nothing.
    EXPECT_TRUE(QFileInfo::exists(contentPath(s("44.zip"))));
    // An id without a record is passed over, not added to the shelf.
    EXPECT_FALSE(bookshelf->bookShelfProductsData().get().contains(s("49")));
}

// Counts database opens made on the main thread while the recovery finishes a product with a
// reader theme; there must be none.
TEST_F(StoredRecords, TheFinishingStepReadsTheThemeRowOffTheMainThread)
{
    const QString id = s("47");
    ASSERT_TRUE(store(id));
    {
        const Sqlite::MainThreadAllowance onTestThread;
        ASSERT_TRUE(DatabaseConnect::insertOrUpdateReaderThemeInfoToTable(
            {{s("readerThemeId"), s("7")}, {s("readerThemeVersion"), s("3")}}));
    }
    // Together with the folder made below and no package, this record takes the path where the
    // product is only marked as unpacked, as for 42 above.
    const ProductRecord r = product(id, {{s("isProductDownloaded"), s("true")},
                                         {s("isProductExtracted"), s("false")},
                                         {s("productProgess"), s("1.0")},
                                         {s("readerThemeId"), s("7")}});
    bookshelf->bookShelfProductsData().modify([&](auto &records) { records.insert(id, r); });
    QDir().mkpath(contentPath(id));
    // Atomic because the observer can be called from whichever thread opens the database.
    std::atomic<int> mainThreadOpens{0};
    // Set after the rows are prepared on this thread, so that those opens are not counted.
    Sqlite::setOpenObserverForTesting([&](const QString &) {
        if (MainQueue::isMainThread())
            ++mainThreadOpens;
    });

    // The recovery finds the folder unpacked and runs the finishing step.
    bookshelf->startUnzippingProcess({id});
    settle();
    // Removed before the test's own query below, and before the counter it refers to goes out of
    // scope.
    Sqlite::setOpenObserverForTesting({});
    EXPECT_EQ(mainThreadOpens.load(), 0);
    EXPECT_EQ(flag(id, "isProductExtracted"), s("true"));
    EXPECT_EQ(textValue(s("SELECT isProductExtracted FROM Products WHERE ProductId = ?"), {id}), s("true"));
    // The theme's row was read: it is on disk, so no download was started.
    EXPECT_TRUE(bookshelf->arrReaderThemesDownloading().get().isEmpty());
}

} // namespace
