/*
 * Covers the collections, the id lists and counts, the reader versions and themes, and the
 * thumbnail versions, then the plain value objects. The database tests start from the fixture's
 * fresh copy and build up state through the DatabaseConnect writers. Values the writers are not
 * used for, such as NULLs or a dropped table, are put in by SQL through raw(). Later checks in a
 * test rely on the rows left by earlier steps, so moving a step can change the expected lists. The
 * last test uses no fixture and no database.
 */
#include "ProductDbFixture.h"
#include "support/TestText.h"

#include "core/productdb/CatalogueValues.h"
#include "core/productdb/ProductDbSupport.h"
#include "core/productdb/ReaderVersion.h"

// A collection is one row whose PRODUCT_ID holds the ids joined by commas, and storing a product
// in a collection extends that text.
TEST_F(ProductDbTest, CollectionAppendAndReplaceRules)
{
    const QString books = s("All Books");
    EXPECT_TRUE(DatabaseConnect::getCollectionNamesFromProductCollection().isEmpty());
    // An unknown collection gives an empty text, not an error.
    EXPECT_EQ(DatabaseConnect::getProductIdFromProductCollection(books), s(""));
    ASSERT_TRUE(storeInCollection({s("101")}, books, s("t1")));
    ASSERT_TRUE(storeInCollection({s("102"), s("101")}, books, s("t3")));
    // Ids are added in the order they arrive and duplicates stay: 101, then 102 and 101, gives
    // 101,102,101. Code that reads the list must cope with repeats.
    EXPECT_EQ(DatabaseConnect::getProductIdFromProductCollection(books), s("101,102,101"));
    EXPECT_EQ(textValue(s("SELECT LAST_UPDATED FROM Product_Collection")), s("t3"));
    EXPECT_EQ(scalar(s("SELECT count(*) FROM Product_Collection")), 1);

    // A list holding "null" in any case is replaced, not extended.
    for (const char *stored : {"(null)", "NULL,5"}) {
        Sqlite::Connection c = raw();
        Sqlite::Statement st = c.prepare(s("UPDATE Product_Collection SET PRODUCT_ID = ?"));
        ASSERT_TRUE(st.bindText(1, s(stored)) && st.run());
        // The whole old text goes, not just the null part: from "NULL,5" the 5 is lost too and
        // only 103 remains.
        ASSERT_TRUE(storeInCollection({s("103")}, books, s("t1")));
        EXPECT_EQ(DatabaseConnect::getProductIdFromProductCollection(books), s("103")) << stored;
    }
    {
        Sqlite::Connection c = raw();
        // A real SQL NULL also starts a new list, so the next product stands alone without a
        // comma.
        ASSERT_TRUE(c.execute(s("UPDATE Product_Collection SET PRODUCT_ID = NULL")));
    }
    ASSERT_TRUE(storeInCollection({s("104")}, books, s("t1")));
    EXPECT_EQ(DatabaseConnect::getProductIdFromProductCollection(books), s("104"));
    {
        Sqlite::Connection c = raw();
        ASSERT_TRUE(c.execute(s("UPDATE Product_Collection SET PRODUCT_ID = ''")));
    }
    ASSERT_TRUE(storeInCollection({s("104")}, books, s("t1")));
    // An empty text, unlike NULL, counts as an existing list and is extended. The comma is still
    // added, so splitting the result gives an empty first entry.
    EXPECT_EQ(DatabaseConnect::getProductIdFromProductCollection(books), s(",104"));

    ASSERT_TRUE(storeInCollection({s("105")}, s("Other"), s("t")));
    EXPECT_EQ(textValue(s("SELECT PRODUCT_ID FROM Product_Collection WHERE COLLECTION_NAME='Other'")), s("105"));
    EXPECT_EQ(DatabaseConnect::getCollectionNamesFromProductCollection(), (QStringList{books, s("Other")}));

    // Rewrite by key replaces the whole list; an unknown key changes nothing.
    const QString key =
        textValue(s("SELECT PRODUCT_COLLECTION_ID FROM Product_Collection WHERE COLLECTION_NAME=?"), {books});
    // The row is found by its key, read just above, and the given ids replace the list: 104 is
    // gone and not joined to 7,8.
    ASSERT_TRUE(DatabaseConnect::updateDataToProductCollection({{s("collectionName"), books},
                                                                {s("lastUpdated"), s("t9")},
                                                                {s("productIDs"), s("7,8")},
                                                                {s("productCollectionID"), key}}));
    EXPECT_EQ(DatabaseConnect::getProductIdFromProductCollection(books), s("7,8"));
    EXPECT_TRUE(DatabaseConnect::updateDataToProductCollection(
        {{s("collectionName"), s("X")}, {s("productIDs"), s("1")}, {s("productCollectionID"), s("999")}}));
    // The call above returned true for key 999, so true does not mean a row was changed; this
    // shows that none was added either.
    EXPECT_EQ(scalar(s("SELECT count(*) FROM Product_Collection WHERE COLLECTION_NAME='X'")), 0);
    EXPECT_TRUE(DatabaseConnect::deleteDataFromProductCollection(s("Other")));
    EXPECT_EQ(DatabaseConnect::getCollectionNamesFromProductCollection(), QStringList{books});
}

TEST_F(ProductDbTest, IdListsAndCounts)
{
    // With no products the result has no value, which callers must check before using the list.
    EXPECT_FALSE(DatabaseConnect::getProductIDFromProductTable().has_value());
    const QVariantList empty = DatabaseConnect::countPurchasedDownloadedAndPendingProductsIDsFromPurchasedProduct();
    // The counts come as a list with a single map even when there are no products, and the numbers
    // in it are texts.
    ASSERT_EQ(empty.size(), 1);
    EXPECT_EQ(empty.first().toMap().value(s("Pending")), s("0"));

    // Titles equal the ids, so sorting by title has a known order. 101 to 103 are downloaded; 104
    // and 105 below are not.
    for (const char *id : {"101", "102", "103"})
        ASSERT_TRUE(store(s(id), {{s("isProductDownloaded"), s("true")}, {s("title"), s(id)}}));
    for (const char *id : {"104", "105"})
        ASSERT_TRUE(store(s(id), {{s("title"), s(id)}}));
    EXPECT_EQ(DatabaseConnect::getProductIDFromProductTable()->size(), 5);
    // What comes back are the ids without a row in Products: 101 is stored and drops out, 106 and
    // 107 remain.
    EXPECT_EQ(DatabaseConnect::getFreeBookDataFromProductTable({s("101"), s("106"), s("107")}),
              (QStringList{s("106"), s("107")}));

    const QVariantMap counts =
        DatabaseConnect::countPurchasedDownloadedAndPendingProductsIDsFromPurchasedProduct().first().toMap();
    EXPECT_EQ(counts.value(s("Available")), s("3"));
    EXPECT_EQ(counts.value(s("Pending")), s("2"));
    EXPECT_EQ(counts.value(s("Purchased")), s("0"));
    {
        Sqlite::Connection c = raw();
        // Without this table only the Purchased entry is missing, not "0", and the other counts
        // still work. The table stays gone for the rest of the test.
        ASSERT_TRUE(c.execute(s("DROP TABLE PurchasedProducts")));
    }
    const QVariantMap withoutTable =
        DatabaseConnect::countPurchasedDownloadedAndPendingProductsIDsFromPurchasedProduct().first().toMap();
    EXPECT_FALSE(withoutTable.contains(s("Purchased")));
    EXPECT_EQ(withoutTable.value(s("Available")), s("3"));

    const QString title = ProductDb::sortTitleText();
    // Out of order on purpose, and 999 has no row, so it must vanish from the sorted results.
    const QStringList ids{s("105"), s("101"), s("104"), s("999")};
    EXPECT_EQ(DatabaseConnect::getSortedProductIDListForSortingType(title, ids),
              (QStringList{s("101"), s("104"), s("105")}));
    // An unknown sort gives no value, whereas an empty id list with a known sort gives an empty
    // list. Callers can tell the two apart.
    EXPECT_FALSE(DatabaseConnect::getSortedProductIDListForSortingType(s("Old sort"), ids).has_value());
    EXPECT_EQ(DatabaseConnect::getSortedProductIDListForSortingType(title, {}), QStringList());
    // The filter and the given ids both apply: 102 and 103 are downloaded too but were not asked
    // for, so only 101 is left.
    EXPECT_EQ(DatabaseConnect::getFinalProductIDListFromProductIDs(ids, s("Downloaded"), title), QStringList{s("101")});
    EXPECT_EQ(DatabaseConnect::getFinalProductIDListFromProductIDs(ids, s("Pending Download"), title),
              (QStringList{s("104"), s("105")}));
    EXPECT_EQ(DatabaseConnect::getFinalProductIDListFromProductIDs(ids, s("All Books"), title)->size(), 3);
    EXPECT_FALSE(DatabaseConnect::getFinalProductIDListFromProductIDs(ids, s("All Books"), s("x")).has_value());
    // Unlike the two calls above, the search still returns its matches when the sort is unknown.
    // The term 10 occurs in each of the three stored titles asked for; 999 has no row. An empty
    // term, next, matches every id given.
    EXPECT_EQ(DatabaseConnect::getProductIDListForSearchTerm(s("10"), s("Old sort"), ids).size(), 3);
    EXPECT_EQ(DatabaseConnect::getProductIDListForSearchTerm(s(""), title, {s("102"), s("103")}),
              (QStringList{s("102"), s("103")}));

    // No collection has been stored yet, so there is no list to return.
    EXPECT_FALSE(DatabaseConnect::getProductIDListForCollection(s("All Books"), title, s("All Books"), ids));
    ASSERT_TRUE(storeInCollection({s("101"), s("102"), s("101"), s("105")}, s("All Books"), s("t1")));
    // The result holds ids found both in the collection and in the given list: 102 was not asked
    // for, 106 is not in the collection, and 101 appears once although the collection holds it
    // twice.
    EXPECT_EQ(DatabaseConnect::getProductIDListForCollection(s("All Books"), title, s("All Books"),
                                                             {s("101"), s("105"), s("106")}),
              (QStringList{s("101"), s("105")}));
}

// Versions are kept as text, one row per reader name, and compared as decimals.
TEST_F(ProductDbTest, ReaderVersionsStoredByNameAndCompared)
{
    EXPECT_FALSE(DatabaseConnect::getReaderNameFromDatabase().has_value());
    EXPECT_FALSE(DatabaseConnect::getReaderVersionFromDatabase(s("ostrel")).has_value());
    ASSERT_TRUE(DatabaseConnect::updateReaderVersionToDatabase(s("ostrel"), s("101.4")));
    // A second write for the same name replaces the first. As a number 101.10 would lose its last
    // zero, so reading it back unchanged shows that the text is kept.
    ASSERT_TRUE(DatabaseConnect::updateReaderVersionToDatabase(s("ostrel"), s("101.10")));
    EXPECT_EQ(DatabaseConnect::getReaderVersionFromDatabase(s("ostrel")), s("101.10"));
    // A second engine name gets its own row.
    ASSERT_TRUE(DatabaseConnect::updateReaderVersionToDatabase(s("other"), s("2.0")));
    EXPECT_EQ(DatabaseConnect::getReaderNameFromDatabase(), (QStringList{s("ostrel"), s("other")}));
    EXPECT_EQ(DatabaseConnect::getReaderVersionFromDatabase(s("ostrel")), s("101.10"));
    // This call only fills gaps: ostrel keeps 101.10 instead of falling back to 1.0, and third is
    // added.
    DatabaseConnect::insertReaderDataToTable({{s("ostrel"), s("1.0")}, {s("third"), s("3")}});
    EXPECT_EQ(DatabaseConnect::getReaderVersionFromDatabase(s("ostrel")), s("101.10"));
    EXPECT_EQ(DatabaseConnect::getReaderVersionFromDatabase(s("third")), s("3"));

    // The migration copies the old numeric column in the C locale.
    QLocale::setDefault(QLocale(QLocale::German));
    {
        Sqlite::Connection c = raw();
        // The old column gets one value with a fraction, one above a thousand and one whole
        // number, which must read back as 7 and not 7.0.
        ASSERT_TRUE(c.execute(s("UPDATE Reader_Types SET Reader_Version = 52.9 WHERE Reader_Name='ostrel';"
                                "UPDATE Reader_Types SET Reader_Version = 1234.5 WHERE Reader_Name='other';"
                                "UPDATE Reader_Types SET Reader_Version = 7 WHERE Reader_Name='third'")));
        // The copy overwrites texts stored earlier: ostrel held 101.10 and reads 52.9 afterwards.
        DatabaseConnect::updateReaderVersionColumn(s("Reader_Version_Update"), c);
    }
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(DatabaseConnect::getReaderVersionFromDatabase(s("ostrel")), s("52.9"));
    EXPECT_EQ(DatabaseConnect::getReaderVersionFromDatabase(s("other")), s("1234.5"));
    EXPECT_EQ(DatabaseConnect::getReaderVersionFromDatabase(s("third")), s("7"));

    struct Case
    {
        // The pair to compare. 101.10 is below 101.9 because .10 is less than .9; comparing part
        // by part would put 10 above 9. The twenty-digit pair differs only after the point, where
        // a double no longer has the precision to tell them apart.
        const char *a, *b;
        // The expected order: -1 when a is lower than b, 0 when they are equal, 1 when a is
        // higher.
        int sign;
    } cases[] = {
        // Decimals by exact value: 52.9 < 100.25 < 101.4 = 101.40 < 101.45 < 101.5.
        {"52.9", "100.25", -1},
        {"100.25", "101.4", -1},
        {"101.4", "101.40", 0},
        {"101.40", "101.45", -1},
        {"101.45", "101.5", -1},
        {"101.10", "101.9", -1},
        {"0101.4", "101.4", 0},
        {"101", "101.0", 0},
        {"9.99", "10.0", -1},
        {"12345678901234567890.1", "12345678901234567890.01", 1},
        // Only the leading decimal counts; no digits is 0.
        {"101.4.1", "101.4", 0},
        {"10.2b", "10.2", 0},
        {" 101.4 ", "101.4", 0},
        {"", "0", 0},
        {"(null)", "0.1", -1},
        {"101,5", "101", 0},
    };
    for (const Case &c : cases) {
        // Each pair also runs the other way round, where the sign must flip: 52.9 against 100.25
        // gives -1, so 100.25 against 52.9 must give 1.
        for (const bool swapped : {false, true}) {
            const int result =
                swapped ? ReaderVersion::compare(s(c.b), s(c.a)) : ReaderVersion::compare(s(c.a), s(c.b));
            // Only the sign of the result counts, so it is reduced to -1, 0 or 1 before the check.
            EXPECT_EQ((result > 0) - (result < 0), swapped ? -c.sign : c.sign) << c.a << " vs " << c.b;
        }
    }
    // Equal values count as at least, even when written differently.
    EXPECT_TRUE(ReaderVersion::isAtLeast(s("101.40"), s("101.4")));
    EXPECT_FALSE(ReaderVersion::isAtLeast(s("100.25"), s("101.4")));
}

TEST_F(ProductDbTest, ReaderThemesAndThumbnailVersion)
{
    EXPECT_TRUE(DatabaseConnect::getAllReaderThemesData().isEmpty());
    ASSERT_TRUE(DatabaseConnect::insertOrUpdateReaderThemeInfoToTable(
        {{s("readerThemeId"), 12}, {s("readerThemeVersion"), 3}}));
    // The id was the number 12 before and is the text "12" now. Both mean the same theme, so the
    // version changes and no second row appears.
    ASSERT_TRUE(DatabaseConnect::insertOrUpdateReaderThemeInfoToTable(
        {{s("readerThemeId"), s("12")}, {s("readerThemeVersion"), s("4.1")}}));
    ASSERT_TRUE(DatabaseConnect::insertOrUpdateReaderThemeInfoToTable({{s("readerThemeId"), s("13")}}));
    EXPECT_EQ(scalar(s("SELECT count(*) FROM ReaderTheme WHERE ReaderThemeId='12'")), 1);
    const QVariantMap twelve = DatabaseConnect::getReaderThemeDataForReaderThemeWithId(12);
    EXPECT_EQ(twelve.value(s("readerThemeVersion")), s("4.1"));
    EXPECT_EQ(twelve.value(s("readerThemeId")), s("12"));
    // A theme saved without a version reads back with an empty one.
    EXPECT_EQ(DatabaseConnect::getReaderThemeDataForReaderThemeWithId(s("13")).value(s("readerThemeVersion")), s(""));
    EXPECT_TRUE(DatabaseConnect::getReaderThemeDataForReaderThemeWithId(s("14")).isEmpty());
    {
        Sqlite::Connection c = raw();
        // A NULL version is a different case from a version left out at saving: the list entry
        // below then has no readerThemeVersion key at all.
        ASSERT_TRUE(c.execute(s("INSERT INTO ReaderTheme VALUES ('15', NULL)")));
    }
    const QVariantList all = DatabaseConnect::getAllReaderThemesData();
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all.last().toMap(), (QVariantMap{{s("readerThemeId"), s("15")}}));

    ASSERT_TRUE(store(s("101"), {{s("thumbnailVersion"), s("2.00")}}));
    ASSERT_TRUE(store(s("102")));
    {
        Sqlite::Connection c = raw();
        // NULL here gives a stored product without a version, to set against 103, which has no
        // row.
        ASSERT_TRUE(c.execute(s("UPDATE Products SET thumbnailVersion = NULL WHERE ProductId='102'")));
    }
    EXPECT_EQ(DatabaseConnect::getthubmailVersionForProductWithId(s("101")), s("2.00"));
    EXPECT_EQ(DatabaseConnect::getthubmailVersionForProductWithId(s("102")), s(""));
    // The single reader above returns an empty text for both 102 and 103, so it cannot tell a
    // missing version from a missing product. The bulk reader can: 102 has an empty entry and 103
    // has none.
    EXPECT_EQ(DatabaseConnect::getthubmailVersionForProductWithId(s("103")), s(""));
    // Many at once: the same texts by id; no row, or no product id, no entry.
    const QHash<QString, QString> versions = DatabaseConnect::getThumbnailVersionsForProductIds(
        {s("101"), s("102"), s("103"), s("0101"), s("x"), s("101 OR 1=1")});
    // The hash must hold exactly these two entries, so 0101 gets no key of its own.
    EXPECT_EQ(versions, (QHash<QString, QString>{{s("101"), s("2.00")}, {s("102"), s("")}}));
    EXPECT_TRUE(DatabaseConnect::getThumbnailVersionsForProductIds({}).isEmpty());
}

// A new object must be told apart from one filled with empty texts: its texts are null, not just
// empty, and its flag is false.
TEST(CatalogueValues, NewObjectsHoldNoValues)
{
    Products products;
    EXPECT_TRUE(products.title().isNull());
    EXPECT_FALSE(products.isThumbnailUpdateRequired());
    products.setGridThumbnailPath(s("/a.png"));
    products.setIsThumbnailUpdateRequired(true);
    EXPECT_EQ(products.gridThumbnailPath(), s("/a.png"));
    // Setting a null text clears the earlier path back to null and does not turn it into an empty
    // text.
    products.setGridThumbnailPath(QString());
    EXPECT_TRUE(products.gridThumbnailPath().isNull());
    Users user;
    EXPECT_TRUE(user.password().isNull());
    Product_Collection_Details details;
    details.setProductID(s("5"));
    EXPECT_EQ(details.productID(), s("5"));
}
