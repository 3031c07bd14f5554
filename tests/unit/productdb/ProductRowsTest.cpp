/*
 * Checks how a product record turns into one Products row plus ProductFilters rows, and what the
 * readers give back. Records go in through the catalogue batch write, or through
 * updateDataToProductTable: given a map alone it writes download state, given an id and facets as
 * well it acts as a catalogue refresh. Results are read through DatabaseConnect, or by plain SQL
 * where the stored column itself matters. The fixture gives each test a fresh database, but steps
 * inside a test build on the rows left by earlier ones, so their order matters.
 */
#include "ProductDbFixture.h"
#include "support/TestText.h"

#include <QRegularExpression>

TEST_F(ProductDbTest, InsertRefreshStateWriteAndReadBack)
{
    // Several values are chosen because they read back differently from how they went in:
    // ext_resource becomes External Resources, and 650L also yields the digit key 650.
    QVariantMap record = product(s("101"), {{s("productType"), s("ext_resource")},
                                            {s("readingLevel"), s("650L")},
                                            {s("productOrder"), s("3")},
                                            {s("gridThumbnailPath"), s("/grid.png")},
                                            {s("isThumbnailDownloaded"), s("YES")},
                                            {s("productProgess"), s("-1")},
                                            {s("thumbnailVersion"), s("1.50")}});
    // Missing keys do not all read back alike: without readerThemeId the row gives an empty text,
    // without ContentVersion it gives the text "(null)".
    record.remove(s("readerThemeId"));
    record.remove(s("ContentVersion"));
    ASSERT_TRUE(
        storeRecord(record, s("101"),
                    {{s("grade"), QStringList{s("Grade 3"), s("Grade 4")}}, {s("subjects"), QStringList{s("Math")}}}));

    QVariantMap row = DatabaseConnect::getProductsDataFromProductTableForProduct(s("101"));
    EXPECT_EQ(row.value(s("productType")), s("External Resources"));
    EXPECT_EQ(row.value(s("ReadingLevelAsDigit")), s("650"));
    EXPECT_EQ(row.value(s("productOrder")), s("3"));
    EXPECT_EQ(row.value(s("readerThemeId")), s(""));
    EXPECT_EQ(row.value(s("ContentVersion")), s("(null)"));
    EXPECT_EQ(row.value(s("NewContentVersion")), s(""));
    EXPECT_EQ(row.value(s("isBookThumbnailDownload")), s("YES"));
    EXPECT_EQ(row.value(s("productProgess")), s("-1"));
    EXPECT_EQ(row.value(s("thumbnailVersion")), s("1.50"));
    // The reader's keys are not the record's keys: isThumbnailDownloaded returns as
    // isBookThumbnailDownload, and isbn13 as ISBN13.
    EXPECT_FALSE(row.contains(s("isThumbnailDownloaded")));
    EXPECT_FALSE(row.contains(s("isbn13")));
    EXPECT_TRUE(row.contains(s("ISBN13")));
    EXPECT_TRUE(QRegularExpression(s("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\+0000$"))
                    .match(row.value(s("ModifiedDate")).toString())
                    .hasMatch());
    // One filter row is stored per facet value: two grades and one subject make 3.
    EXPECT_EQ(scalar(s("SELECT count(*) FROM ProductFilters WHERE ProductId='101'")), 3);
    // Kept so that the refresh below can be shown to leave the date of the insert alone.
    const QString insertedDate = row.value(s("ModifiedDate")).toString();

    // The download steps write the state.
    QVariantMap state = row;
    // The state map starts as a row that was read, which lacks this key, so it has to be added
    // under the name the writer takes.
    state.insert(s("isThumbnailDownloaded"), s("YES"));
    state.insert(s("isProductDownloaded"), s("true"));
    state.insert(s("isProductExtracted"), s("true"));
    state.insert(s("productProgess"), s("1.0"));
    state.insert(s("totalSize"), s("2048"));
    state.insert(s("NewContentVersion"), s("7"));
    state.remove(s("description"));
    // No id is passed here, so the map itself must say which product is meant.
    ASSERT_TRUE(DatabaseConnect::updateDataToProductTable(state));
    row = DatabaseConnect::getProductsDataFromProductTableForProduct(s("101"));
    EXPECT_EQ(row.value(s("isProductDownloaded")), s("true"));
    EXPECT_EQ(row.value(s("productProgess")), s("1.0"));
    EXPECT_EQ(row.value(s("totalSize")), s("2048"));
    EXPECT_EQ(row.value(s("NewContentVersion")), s("7"));
    EXPECT_EQ(row.value(s("description")), s(""));

    // A catalogue refresh keeps the download state, thumbnails and dates.
    QVariantMap fresh = product(s("101"), {{s("title"), s("New title")},
                                           {s("productType"), s("ebook")},
                                           {s("isProductDownloaded"), s("false")},
                                           {s("readingLevel"), s("BR")}});
    fresh.remove(s("description"));
    // The incoming isProductDownloaded is "false" and must lose against the stored "true", while
    // title, type and reading level are taken from the new record.
    ASSERT_TRUE(DatabaseConnect::updateDataToProductTable(fresh, s("101"), {{s("theme"), QStringList{s("Space")}}}));
    row = DatabaseConnect::getProductsDataFromProductTableForProduct(s("101"));
    EXPECT_EQ(row.value(s("title")), s("New title"));
    // BR carries no digits, so the 650 from the insert becomes 0.
    EXPECT_EQ(row.value(s("ReadingLevelAsDigit")), s("0"));
    EXPECT_EQ(row.value(s("isProductDownloaded")), s("true"));
    EXPECT_EQ(row.value(s("isProductExtracted")), s("true"));
    EXPECT_EQ(row.value(s("gridThumbnailPath")), s("/grid.png"));
    EXPECT_EQ(row.value(s("productProgess")), s("1.0"));
    EXPECT_EQ(row.value(s("NewContentVersion")), s("7"));
    EXPECT_EQ(row.value(s("ModifiedDate")), insertedDate);
    // A refresh without a description stores "(null)", unlike the state write above, after which
    // the text was still empty.
    EXPECT_EQ(row.value(s("description")), s("(null)"));
    // The facets of a refresh replace the old ones: three rows for grades and subjects give way to
    // the single theme row.
    EXPECT_EQ(scalar(s("SELECT count(*) FROM ProductFilters WHERE ProductId='101'")), 1);
    EXPECT_EQ(scalar(s("SELECT count(*) FROM Products")), 1);

    // A state write with the package no longer unpacked clears the new version.
    state.insert(s("isProductExtracted"), s("false"));
    ASSERT_TRUE(DatabaseConnect::updateDataToProductTable(state));
    EXPECT_EQ(DatabaseConnect::getProductsDataFromProductTableForProduct(s("101")).value(s("NewContentVersion")),
              s(""));
}

// The type already stored decides whether a refresh marks the product as downloaded and extracted;
// the incoming type does not. In the last case an ebook becomes a link and still stays "false",
// although the row ends up with the type link. LINK in capitals shows that case is ignored.
TEST_F(ProductDbTest, RefreshForcesStoredLinkProductsReady)
{
    struct Case
    {
        const char *storedType;
        const char *newType;
        // Whether both flags must read "true" after the refresh, though the stored record and the
        // new one both say "false".
        bool forced;
    } cases[] = {{"LINK", "ebook", true},
                 {"lti_tool", "lti_tool", true},
                 {"External Resources", "x", true},
                 {"ebook", "link", false}};
    int id = 200;
    for (const Case &c : cases) {
        const QString pid = QString::number(++id);
        ASSERT_TRUE(store(pid, {{s("productType"), s(c.storedType)}}));
        ASSERT_TRUE(
            DatabaseConnect::updateDataToProductTable(product(pid, {{s("productType"), s(c.newType)}}), pid, {}));
        const QVariantMap row = DatabaseConnect::getProductsDataFromProductTableForProduct(pid);
        EXPECT_EQ(row.value(s("isProductDownloaded")), c.forced ? s("true") : s("false")) << c.storedType;
        EXPECT_EQ(row.value(s("isProductExtracted")), c.forced ? s("true") : s("false")) << c.storedType;
        EXPECT_EQ(row.value(s("isArchived")), s("false")) << c.storedType;
        EXPECT_EQ(row.value(s("productType")), s(c.newType));
    }
    // A refresh of an unknown id writes its facet rows only.
    EXPECT_TRUE(
        DatabaseConnect::updateDataToProductTable(product(s("999")), s("999"), {{s("grade"), QStringList{s("G")}}}));
    // The call returned true without a Products row, so its result does not tell that the product
    // exists.
    EXPECT_EQ(scalar(s("SELECT count(*) FROM Products WHERE ProductId='999'")), 0);
    EXPECT_EQ(scalar(s("SELECT count(*) FROM ProductFilters WHERE ProductId='999'")), 1);
}

// Two numbers are worked out from texts at insert: ReadingLevelAsDigit from the reading level and
// ProductOrder from the order.
TEST_F(ProductDbTest, DerivedKeys)
{
    struct Case
    {
        // An invalid QVariant stands for a key left out of the record, which is a different input
        // from an empty text.
        QVariant readingLevel;
        QVariant order;
        // Digits count wherever they stand, so L1050 gives 1050, but a BR prefix wins over them:
        // BR300L gives 0, as does a level without digits or none at all.
        int digit;
        // Zero, empty and missing orders become INT_MAX, which puts such products last in an
        // ascending sort. Negative orders are kept, so -2 comes before 3.
        int orderValue;
    } cases[] = {{s("BR"), s("3"), 0, 3},
                 {s("520L"), s("-2"), 520, -2},
                 {s("L"), s("0"), 0, INT_MAX},
                 {s("L1050"), s(""), 1050, INT_MAX},
                 {s("BR300L"), QVariant(), 0, INT_MAX},
                 {QVariant(), 5, 0, 5}};
    int id = 300;
    for (const Case &c : cases) {
        const QString pid = QString::number(++id);
        QVariantMap record = product(pid);
        if (c.readingLevel.isValid())
            record.insert(s("readingLevel"), c.readingLevel);
        if (c.order.isValid())
            record.insert(s("productOrder"), c.order);
        ASSERT_TRUE(storeRecord(record, pid));
        // scalar() returns -1 when a query fails. No case expects -1, so a failed query cannot
        // pass for a result.
        EXPECT_EQ(scalar(s("SELECT ReadingLevelAsDigit FROM Products WHERE ProductId=?"), {pid}), c.digit)
            << pid.toStdString();
        EXPECT_EQ(scalar(s("SELECT ProductOrder FROM Products WHERE ProductId=?"), {pid}), c.orderValue)
            << pid.toStdString();
    }
    // 306 is the sixth case, stored without a reading level: the text column holds "(null)" while
    // its digit is 0.
    EXPECT_EQ(textValue(s("SELECT ReadingLevel FROM Products WHERE ProductId='306'")), s("(null)"));
}

TEST_F(ProductDbTest, ReadersAndLaunchStamp)
{
    EXPECT_TRUE(DatabaseConnect::getProductsDataFromProductTable().isEmpty());
    ASSERT_TRUE(store(s("101")));
    ASSERT_TRUE(store(s("102"), {{s("productType"), s("link")}}));
    {
        Sqlite::Connection c = raw();
        // NULLs and a fixed old date are written by SQL, to see how the readers treat NULL and to
        // have a known date for the stamp check below.
        ASSERT_TRUE(c.execute(s("UPDATE Products SET thumbnailVersion = NULL, folder = NULL, parent = NULL, "
                                "ReadingLevelAsDigit = -1, ModifiedDate = '2000-01-01 00:00:00 +0000' "
                                "WHERE ProductId='101'")));
    }
    // The leading zero does not matter: 0101 finds product 101.
    const QVariantMap row = DatabaseConnect::getProductsDataFromProductTableForProduct(s("0101"));
    // A NULL column is left out of the map instead of being returned as an empty text, so callers
    // must expect missing keys.
    EXPECT_FALSE(row.contains(s("thumbnailVersion")));
    EXPECT_FALSE(row.contains(s("folder")));
    EXPECT_EQ(row.value(s("ReadingLevelAsDigit")), s("-1"));
    // This is the key count with the three columns above set to NULL; a change to the columns the
    // reader returns shows up here.
    EXPECT_EQ(row.size(), 30);
    EXPECT_TRUE(DatabaseConnect::getProductsDataFromProductTableForProduct(s("103")).isEmpty());
    // The unknown id 7 is skipped without failing the other two.
    EXPECT_EQ(DatabaseConnect::getProductsDataFromProductTableForProductIDs({s("101"), s("102"), s("7")}).size(), 2);
    EXPECT_TRUE(DatabaseConnect::getProductsDataFromProductTableForProductIDs({}).isEmpty());
    EXPECT_EQ(DatabaseConnect::getProductsDataFromProductTable().size(), 2);

    Sqlite::Connection c = raw();
    // This reader has nearly the same name but works on the caller's connection and returns
    // ProductType where the others return productType.
    const QVariantMap state = DatabaseConnect::getProductsDataFromProductsTable(s("102"), c);
    EXPECT_EQ(state.value(s("ProductType")), s("link"));
    EXPECT_FALSE(state.contains(s("productType")));
    EXPECT_TRUE(DatabaseConnect::getProductsDataFromProductsTable(s("103"), c).isEmpty());

    EXPECT_TRUE(DatabaseConnect::updateModifiedDateForProduct(s("101")));
    EXPECT_NE(textValue(s("SELECT ModifiedDate FROM Products WHERE ProductId='101'")), s("2000-01-01 00:00:00 +0000"));
    // An id without a row, and even one that is not a number, still returns true: the result does
    // not say that a row was stamped.
    EXPECT_TRUE(DatabaseConnect::updateModifiedDateForProduct(s("555")));
    EXPECT_TRUE(DatabaseConnect::updateModifiedDateForProduct(s("abc")));
}
