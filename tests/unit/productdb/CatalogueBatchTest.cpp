// Many catalogue products stored in one transaction, each on its own.
#include "ProductDbFixture.h"

// The returned list runs parallel to the input, one flag per product. The bad product sits in the
// middle to show that it spoils neither the one before it nor the one after.
TEST_F(ProductDbTest, CatalogueBatchStoresEachProductOnItsOwn)
{
    const QString a = QStringLiteral("701"), b = QStringLiteral("702"), c = QStringLiteral("703");
    QVariantMap refused = product(b);
    // The record's id is no longer a number and differs from the valid 702 passed beside it, which
    // makes the store refuse this product.
    refused.insert(QStringLiteral("productId"), QStringLiteral("70x"));
    const QVariantMap facets{{QStringLiteral("grade"), QStringList{QStringLiteral("3")}}};
    const QList<bool> stored = DatabaseConnect::insertOrUpdateCatalogueProducts(
        {{product(a), a, facets}, {refused, b, facets}, {product(c), c, facets}});
    EXPECT_EQ(stored, (QList<bool>{true, false, true}));
    QStringList ids = DatabaseConnect::getProductIDFromProductTable().value_or(QStringList());
    // The ids are sorted because the read promises no order.
    ids.sort();
    EXPECT_EQ(ids, (QStringList{a, c}));

    // A product twice in a batch (its statements reused): one row with the last values, the last facets.
    const QVariantMap twoGrades{{QStringLiteral("grade"), QStringList{QStringLiteral("4"), QStringLiteral("5")}}};
    EXPECT_EQ(DatabaseConnect::insertOrUpdateCatalogueProducts(
                  {{product(a, {{QStringLiteral("title"), QStringLiteral("First")}}), a, twoGrades},
                   {product(a, {{QStringLiteral("title"), QStringLiteral("Second")}}), a, facets}}),
              (QList<bool>{true, true}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Products WHERE ProductId='701'")), 1);
    EXPECT_EQ(DatabaseConnect::getProductsDataFromProductTableForProduct(a).value(QStringLiteral("title")),
              QStringLiteral("Second"));
    // Facets are replaced, not added to. 701 had one grade from the first batch, then gets two,
    // then one again. Adding them up would leave four rows.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM ProductFilters WHERE ProductId='701'")), 1);

    // A commit that fails stores nothing and says so for every product.
    Sqlite::setCommitVetoForTesting([] { return true; });
    EXPECT_EQ(DatabaseConnect::insertOrUpdateCatalogueProducts(
                  {{product(QStringLiteral("704")), QStringLiteral("704"), facets}}),
              (QList<bool>{false}));
    // The veto is not tied to one connection, so it has to be cleared before anything else
    // commits.
    Sqlite::setCommitVetoForTesting({});
    EXPECT_TRUE(DatabaseConnect::getProductsDataFromProductTableForProduct(QStringLiteral("704")).isEmpty());
}

TEST_F(ProductDbTest, CatalogueBatchAddsTheStoredProductsToTheirCollection)
{
    const QString books = QStringLiteral("All Books");
    // Gives the collection a member and a time beforehand, so the test can tell appending from
    // overwriting.
    ASSERT_TRUE(storeInCollection({QStringLiteral("700")}, books, QStringLiteral("t0")));
    const auto joining = [&](const char *when) {
        return QVariantMap{{QStringLiteral("collectionName"), books},
                           {QStringLiteral("lastUpdated"), QString::fromLatin1(when)}};
    };
    QVariantMap refused = product(QStringLiteral("702"));
    refused.insert(QStringLiteral("productId"), QStringLiteral("70x"));
    // 702 names the collection but is refused, and 704 is stored but names none, so neither joins.
    // The time comes from 703, the last product that did.
    const QList<bool> stored = DatabaseConnect::insertOrUpdateCatalogueProducts(
        {{product(QStringLiteral("701")), QStringLiteral("701"), {}, joining("t1")},
         {refused, QStringLiteral("702"), {}, joining("t2")},
         {product(QStringLiteral("703")), QStringLiteral("703"), {}, joining("t3")},
         {product(QStringLiteral("704")), QStringLiteral("704"), {}, {}}});
    EXPECT_EQ(stored, (QList<bool>{true, false, true, true}));
    // Only the stored products that name the collection join it, in order, with the last one's time.
    EXPECT_EQ(DatabaseConnect::getProductIdFromProductCollection(books), QStringLiteral("700,701,703"));
    EXPECT_EQ(textValue(QStringLiteral("SELECT LAST_UPDATED FROM Product_Collection")), QStringLiteral("t3"));
}
