// A catalogue update of a known product: the stored row takes the newer
// catalogue details and keeps what this computer knows, and the record is
// made again from the row.
#include "core/bookshelf/BookshelfManager.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/state/Queues.h"
#include "platform/Sqlite.h"
#include "support/TestSupport.h"
#include "support/TestText.h"
#include "unit/productdb/ProductDbFixture.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Stores products as if downloaded, sends catalogue entries through updateProductsData and
// compares the database row and the record in memory with what should have changed. JSON literals
// become entries through this helper, and the fixture's settle runs the queued steps to their end
// before anything is read. Rows are read over a separate connection, so a check sees what was
// really written and not the manager's copy.
QVariantMap entry(const char *json)
{
    return QJsonDocument::fromJson(json).object().toVariantMap();
}

class RecordUpdate : public ProductDbFixture
{
protected:
    void SetUp() override
    {
        ProductDbFixture::SetUp();
        // Taken after the base set-up, so that the manager is first used with the test database in
        // place.
        bookshelf = BookshelfManager::singletonInstance();
    }
    void TearDown() override
    {
        // Finishes queued steps before the base class takes its set-up down.
        settle();
        ProductDbFixture::TearDown();
    }

    // Each step queues the next on the database queue or the main queue.
    static void settle()
    {
        // One round carries a chain from the main queue to the database queue. Three rounds and
        // the last main pass allow seven hops; a longer chain would need more rounds.
        for (int round = 0; round < 3; ++round) {
            TestSupport::processMainQueue();
            Queues::shared().databaseQueue().drain();
        }
        TestSupport::processMainQueue();
    }

    QString column(const char *name, const QString &id)
    {
        // Has to be a named object: a temporary would end at once, before the connection is
        // opened.
        const Sqlite::MainThreadAllowance onTestThread;
        Sqlite::Connection c;
        c.open(dbPath, Sqlite::OpenMode::ReadOnly);
        // A column name cannot be bound as a parameter, so it is joined into the text; the id is
        // bound.
        Sqlite::Statement st = c.prepare(s("SELECT ") + QLatin1String(name) + s(" FROM Products WHERE ProductId=?"));
        // Any failure, including no such row, gives a marker text, which keeps an absent row apart
        // from an empty column.
        if (!st.isValid() || !st.bindAll(QStringList{id}) || !st.next())
            return s("<none>");
        return st.text(0);
    }

    // A product built from the catalogue, then downloaded and unpacked here.
    void storeDownloaded(const char *json, const QString &id)
    {
        bookshelf->records().setBookShelfProductsDataWithValue(entry(json), id);
        // The product must have been built before its record is read on the next line.
        settle();
        QVariantMap state = bookshelf->bookShelfProductsData().get().value(id);
        state.insert(s("isProductDownloaded"), s("true"));
        state.insert(s("isProductExtracted"), s("true"));
        state.insert(s("isArchived"), s("false"));
        // Set to 1 so that the test can see whether a catalogue version of 2 overwrites it.
        state.insert(s("NewContentVersion"), s("1"));
        state.insert(s("productProgess"), s("1.0"));
        const Sqlite::MainThreadAllowance onTestThread;
        // On failure this leaves only the helper, not the calling test, whose own checks would
        // then fail.
        ASSERT_TRUE(DatabaseConnect::updateDataToProductTable(state));
    }

    std::shared_ptr<BookshelfManager> bookshelf;
};

} // namespace

TEST_F(RecordUpdate, NewerDetailsReachRowAndRecordWhileDownloadStateStays)
{
    // The starting values all differ from the entry sent later, so that each column shows whether
    // it was taken or kept.
    storeDownloaded(R"({"productId":301,"productType":"ebook","title":"Old","contentVersion":"1","totalContent":5,
                        "renderMetadata":"ostrel|2.5","downloadPath":"http://h/301.zip","isbn13":"978"})",
                    s("301"));
    // Another product's entry comes first: the update takes the product's own.
    const QVariantList entries{
        entry(R"({"productId":302,"title":"Other"})"),
        entry(
            R"({"productId":301,"productType":"ebook","title":"New","contentVersion":"2","totalContent":9,"isbn13":"979",
                  "renderMetadata":"ostrel|2.5|x","thumbnailVersion":"4","assignmentModifiedDate":"x",
                  "filterList":[{"name":"grade","range":"3"}]})")};
    bookshelf->updateProductsData(entries, s("301"));
    settle();

    EXPECT_EQ(column("Title", s("301")), s("New"));
    EXPECT_EQ(column("ContentVersion", s("301")), s("2"));
    // The catalogue's 2 goes to ContentVersion alone, while the row's own value here stays.
    EXPECT_EQ(column("NewContentVersion", s("301")), s("1"));
    // Only the part before the first bar is stored: ostrel|2.5|x becomes ostrel.
    EXPECT_EQ(column("RenderMetaData", s("301")), s("ostrel"));
    // The entry says 9, but the total belongs to the content already downloaded and stays 5.
    EXPECT_EQ(column("TotalContent", s("301")), s("5"));
    EXPECT_EQ(column("isProductDownloaded", s("301")), s("true"));
    EXPECT_EQ(column("isProductExtracted", s("301")), s("true"));
    EXPECT_EQ(column("isArchived", s("301")), s("false"));
    EXPECT_EQ(column("thumbnailVersion", s("301")), s("4"));
    EXPECT_EQ(column("Title", s("302")), s("<none>")); // the other entry is not stored

    // The record is the row's: its keys, no entry-only values.
    const QVariantMap record = bookshelf->bookShelfProductsData().get().value(s("301"));
    EXPECT_EQ(record.value(s("title")).toString(), s("New"));
    // The ISBN now stands under the row's key, and the entry's spelling is gone. This shows that
    // the record was made from the row and not merged with the entry.
    EXPECT_EQ(record.value(s("ISBN13")).toString(), s("979"));
    EXPECT_FALSE(record.contains(s("isbn13")));
    EXPECT_FALSE(record.contains(s("filterList")));
    EXPECT_FALSE(record.contains(s("assignmentModifiedDate")));
    // The test never sets this flag itself; the record made from a downloaded product's row
    // carries it as true.
    EXPECT_EQ(record.value(s("isProductDownloading")).toString(), s("true"));
    EXPECT_EQ(record.value(s("productProgess")).toString(), s("1.0"));
}

TEST_F(RecordUpdate, RenderMetadataTakesFirstPartOrEmptyText)
{
    struct Case
    {
        const char *json;
        const char *expected;
    };
    const Case cases[] = {
        {R"({"productId":311,"renderMetadata":"a|b|c"})", "a"},
        {R"({"productId":311,"renderMetadata":"whole"})", "whole"},
        {R"({"productId":311})", ""},
        {R"({"productId":311,"renderMetadata":"null"})", ""},
    };
    // One row serves all cases in turn. The entry without metadata follows the one that stored
    // "whole", so the empty result proves that an old value is cleared and not kept.
    storeDownloaded(R"({"productId":311,"productType":"ebook","renderMetadata":"ostrel|2.5"})", s("311"));
    for (const Case &c : cases) {
        bookshelf->updateProductsData({entry(c.json)}, s("311"));
        settle();
        EXPECT_EQ(column("RenderMetaData", s("311")), s(c.expected)) << c.json;
    }
}

TEST_F(RecordUpdate, WithoutStoredRowOrMatchingEntryNothingChanges)
{
    const QVariantMap kept{{s("title"), s("Kept")}};
    // Puts the record in memory only, so product 321 is known but has no row to update.
    bookshelf->bookShelfProductsData().modify([&](auto &records) { records.insert(s("321"), kept); });
    bookshelf->updateProductsData({entry(R"({"productId":321,"title":"New"})")}, s("321"));
    // Here the entry belongs to another product, and 322 has neither row nor record; the update
    // must not create one.
    bookshelf->updateProductsData({entry(R"({"productId":999,"title":"New"})")}, s("322"));
    settle();
    // Compares the whole map, so an added key would fail as well as a changed title.
    EXPECT_EQ(bookshelf->bookShelfProductsData().get().value(s("321")), kept);
    EXPECT_FALSE(bookshelf->bookShelfProductsData().get().contains(s("322")));
    EXPECT_EQ(column("Title", s("321")), s("<none>"));
}
