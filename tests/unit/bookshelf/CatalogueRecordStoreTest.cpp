// Records built from catalogue entries reach the product database, or are
// dropped with their thumbnails when it refuses them.
#include "core/app/DodiziManager.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/state/DataFolders.h"
#include "core/state/Queues.h"
#include "platform/Sqlite.h"
#include "support/TestSupport.h"
#include "support/TestText.h"
#include "unit/productdb/ProductDbFixture.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// The product database's fixture: a fresh data folder with the ready-made database.
class CatalogueRecordStore : public ProductDbFixture
{
protected:
    // The base fixture goes first, so the manager is fetched when the fresh data folder and its
    // database are in place.
    void SetUp() override
    {
        ProductDbFixture::SetUp();
        bookshelf = BookshelfManager::singletonInstance();
    }
    // Pending database work runs first, then whatever it posted to the main queue, and the base
    // fixture goes last. In another order a leftover step could reach for a database that is
    // already gone.
    void TearDown() override
    {
        Queues::shared().databaseQueue().drain();
        TestSupport::processMainQueue();
        ProductDbFixture::TearDown();
    }

    // Builds and waits until the database step and what follows it have run.
    void buildAndSettle(const char *entryJson, const QString &id)
    {
        bookshelf->records().setBookShelfProductsDataWithValue(
            QJsonDocument::fromJson(entryJson).object().toVariantMap(), id);
        // Store, database write, then reload or drop: each step queues the next.
        for (int round = 0; round < 3; ++round) {
            // Each round runs the main queue and then the database queue, so a step posted by one
            // is picked up by the other. With fewer rounds a check could read the state between
            // the write and the reload or drop.
            TestSupport::processMainQueue();
            Queues::shared().databaseQueue().drain();
        }
        // The last database step may have posted to the main queue once more.
        TestSupport::processMainQueue();
    }

    QString column(const QString &sql, const QString &id)
    {
        // Lets this thread use the database directly for as long as the object lives, so it must
        // be declared before the connection is opened.
        const Sqlite::MainThreadAllowance onTestThread;
        Sqlite::Connection c;
        c.open(dbPath, Sqlite::OpenMode::ReadWrite);
        Sqlite::Statement st = c.prepare(sql);
        if (!st.isValid() || !st.bindAll(QStringList{id}) || !st.next())
            return s("<none>");
        return st.text(0);
    }

    QString thumbnail(const QString &id, const char *suffix)
    {
        return DataFolders::shared().dataDownloadPath() + QLatin1Char('/') + id + QLatin1String(suffix) + s(".png");
    }

    std::shared_ptr<BookshelfManager> bookshelf;
};

} // namespace

TEST_F(CatalogueRecordStore, EntryBecomesRowFacetsAndAllBooksEntry)
{
    // The range "1,2" gives two filter rows and "Math" a third, which is the count of 3 expected
    // below.
    buildAndSettle(R"({"productId":501,"productType":"EXT_RESOURCE","title":"Site","downloadPath":"http://h/501.zip",
                       "productProgess":"0.5","filterList":[{"name":"grade","range":"1,2"},
                       {"name":"subjects","range":"Math"}]})",
                   s("501"));
    EXPECT_TRUE(bookshelf->bookShelfProductsData().get().contains(s("501")));
    EXPECT_EQ(column(s("SELECT ProductType FROM Products WHERE ProductId=?"), s("501")), s("External Resources"));
    EXPECT_TRUE(column(s("SELECT ProductServerPath FROM Products WHERE ProductId=?"), s("501"))
                    .startsWith(s("http://h/501.zip?productid=501&devicetype=mac")));
    // The entry's progress of "0.5" does not reach this column.
    EXPECT_EQ(column(s("SELECT Downloaded FROM Products WHERE ProductId=?"), s("501")), s("-1"));
    EXPECT_EQ(column(s("SELECT isProductDownloaded FROM Products WHERE ProductId=?"), s("501")), s("true"));
    EXPECT_EQ(column(s("SELECT count(*) FROM ProductFilters WHERE ProductId=?"), s("501")), s("3"));
    // Rows of other facets may have no grade, hence the IS NOT NULL. Descending order picks "2",
    // which proves that the second part of the range was stored too.
    EXPECT_EQ(column(s("SELECT grade FROM ProductFilters WHERE ProductId=? AND grade IS NOT NULL ORDER BY grade "
                       "DESC LIMIT 1"),
                     s("501")),
              s("2"));
    const Sqlite::MainThreadAllowance onTestThread;
    // The collection is one text of ids joined by commas. It is split before the search, because a
    // plain text search for 501 would also find it inside 1501.
    EXPECT_TRUE(
        DatabaseConnect::getProductIdFromProductCollection(s("All Books")).split(QLatin1Char(',')).contains(s("501")));
}

TEST_F(CatalogueRecordStore, PresentRecordKeepsAllButThumbnailVersion)
{
    // The record and its display data are put in place beforehand, so that the build meets a
    // product the shelf already knows.
    bookshelf->bookShelfProductsData().modify([](auto &records) {
        records.insert(s("502"), QVariantMap{{s("title"), s("Old")}, {s("thumbnailVersion"), s("1")}});
    });
    bookshelf->dicDataOnDisplay().modify([](auto &shown) { shown.insert(s("502"), QVariantMap{{s("gridImage"), 1}}); });
    buildAndSettle(R"({"productId":502,"productType":"ebook","title":"New","thumbnailVersion":"2"})", s("502"));
    const QVariantMap record = bookshelf->bookShelfProductsData().get().value(s("502"));
    // The whole record is compared: the title stays "Old" and no key of the new entry is added.
    // Only the thumbnail version moves from 1 to 2.
    EXPECT_EQ(record, (QVariantMap{{s("title"), s("Old")}, {s("thumbnailVersion"), s("2")}}));
    // With a new thumbnail version the display data kept for the product has to go, or the old
    // image would still be shown.
    EXPECT_FALSE(bookshelf->dicDataOnDisplay().get().contains(s("502")));
    // The database takes the new title although the record in memory keeps the old one.
    EXPECT_EQ(column(s("SELECT Title FROM Products WHERE ProductId=?"), s("502")), s("New"));
}

TEST_F(CatalogueRecordStore, RefusedWriteDropsRecordAndBothThumbnails)
{
    for (const char *suffix : {"_GRID_THUMBNAIL", "_LIST_THUMBNAIL"}) {
        // The file is created empty and closed when the QFile leaves the loop body; its existence
        // is all the test needs.
        QFile file(thumbnail(s("503"), suffix));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A thumbnail of another product, to show that the clean-up is limited to the refused id.
    QFile other(thumbnail(s("504"), "_GRID_THUMBNAIL"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    // The product is already on the shelf, so the refusal has to remove an existing record and not
    // merely skip adding one.
    bookshelf->bookShelfProductsData().modify([](auto &records) {
        records.insert(s("503"), QVariantMap{{s("title"), s("Present")}});
    });
    // Must be set before the build, so that the product's write is the one that is refused.
    Sqlite::setCommitVetoForTesting([] { return true; });

    buildAndSettle(R"({"productId":503,"productType":"ebook","title":"Refused"})", s("503"));

    EXPECT_FALSE(bookshelf->bookShelfProductsData().get().contains(s("503")));
    EXPECT_FALSE(QFile::exists(thumbnail(s("503"), "_GRID_THUMBNAIL")));
    EXPECT_FALSE(QFile::exists(thumbnail(s("503"), "_LIST_THUMBNAIL")));
    EXPECT_TRUE(QFile::exists(thumbnail(s("504"), "_GRID_THUMBNAIL")));
    EXPECT_EQ(column(s("SELECT count(*) FROM Products WHERE ProductId=?"), s("503")), s("0"));
}
