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

    // A commit that fails stores nothing and says so for every product.
    Sqlite::setCommitVetoForTesting([] { return true; });
    EXPECT_EQ(DatabaseConnect::insertOrUpdateCatalogueProducts(
                  {{product(QStringLiteral("704")), QStringLiteral("704"), facets}}),
              (QList<bool>{false}));
    Sqlite::setCommitVetoForTesting({});
    EXPECT_TRUE(DatabaseConnect::getProductsDataFromProductTableForProduct(QStringLiteral("704")).isEmpty());
}
