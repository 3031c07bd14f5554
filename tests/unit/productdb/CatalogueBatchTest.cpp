// Many catalogue products stored in one transaction, each on its own.
#include "ProductDbFixture.h"

TEST_F(ProductDbTest, CatalogueBatchStoresEachProductOnItsOwn)
{
    const QString a = QStringLiteral("701"), b = QStringLiteral("702"), c = QStringLiteral("703");
    QVariantMap refused = product(b);
    refused.insert(QStringLiteral("productId"), QStringLiteral("70x"));
    const QVariantMap facets{{QStringLiteral("grade"), QStringList{QStringLiteral("3")}}};
    const QList<bool> stored = DatabaseConnect::insertOrUpdateCatalogueProducts(
        {{product(a), a, facets}, {refused, b, facets}, {product(c), c, facets}});
    EXPECT_EQ(stored, (QList<bool>{true, false, true}));
    QStringList ids = DatabaseConnect::getProductIDFromProductTable().value_or(QStringList());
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
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM ProductFilters WHERE ProductId='701'")), 1);

    // A commit that fails stores nothing and says so for every product.
    Sqlite::setCommitVetoForTesting([] { return true; });
    EXPECT_EQ(DatabaseConnect::insertOrUpdateCatalogueProducts(
                  {{product(QStringLiteral("704")), QStringLiteral("704"), facets}}),
              (QList<bool>{false}));
    Sqlite::setCommitVetoForTesting({});
    EXPECT_TRUE(DatabaseConnect::getProductsDataFromProductTableForProduct(QStringLiteral("704")).isEmpty());
}
