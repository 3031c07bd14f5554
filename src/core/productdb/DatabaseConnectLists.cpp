// Id lists and counts next to the bookshelf query.
#include "core/productdb/DatabaseConnect.h"

#include "core/productdb/ProductDbSupport.h"
#include "platform/Sqlite.h"

#include <QSet>

using namespace ProductDb;

namespace {

// The ORDER BY clause of a sort type; no value for an unknown one.
std::optional<QString> orderClause(const QString &sortType)
{
    // Each clause starts with a space so that it can be appended straight to a query. The sort
    // type must equal one of these texts exactly.
    if (sortType == sortRecentText())
        return QStringLiteral(" ORDER BY ModifiedDate DESC");
    // lower() keeps capitals from sorting first: without it "Zebra" would come before "apple".
    if (sortType == sortTitleText())
        return QStringLiteral(" ORDER BY lower(Title) ASC");
    if (sortType == sortLexileText())
        return QStringLiteral(" ORDER BY ReadingLevelAsDigit ASC");
    if (sortType == sortThemeText())
        return QStringLiteral(" ORDER BY ProductOrder ASC");
    // Left to the caller to handle: the search goes on unsorted, while the other lists return no
    // value.
    return std::nullopt;
}

} // namespace

// No value stands for both an empty table and a database that could not be opened; the caller
// cannot tell them apart.
std::optional<QStringList> DatabaseConnect::getProductIDFromProductTable()
{
    Sqlite::Connection connection;
    if (!openDatabase(connection, Sqlite::OpenMode::ReadOnly))
        return std::nullopt;
    const QStringList ids = readColumn(connection, QStringLiteral("Select ProductId from Products"), {});
    if (ids.isEmpty())
        return std::nullopt;
    return ids;
}

// Returns those of the given ids that have no row in Products, in the order given and with their
// original spelling. The list is also empty when the database cannot be opened, so an empty result
// alone does not prove that all ids are present.
QStringList DatabaseConnect::getFreeBookDataFromProductTable(const QStringList &productIds)
{
    QStringList missing;
    Sqlite::Connection connection;
    if (!openDatabase(connection, Sqlite::OpenMode::ReadOnly))
        return missing;
    // Prepared once and run again for each id, which saves parsing the query on every pass.
    Sqlite::Statement statement =
        connection.prepare(QStringLiteral("Select count(ProductId) from Products where ProductId = ?"));
    for (const QString &productId : productIds) {
        int count = 0;
        // An id that is not a decimal number cannot be stored: report it missing.
        const auto id = canonicalProductId(productId);
        if (id && statement.isValid()) {
            // SQLite refuses to bind to a statement that has been stepped and not reset, so this
            // must come before bindText().
            statement.reset();
            if (statement.bindText(1, *id) && statement.next())
                count = statement.intValue(0);
        }
        // The count stays 0 after a failed prepare, bind or read as well, so a doubtful id is
        // reported missing rather than present.
        if (count <= 0)
            missing.append(productId);
    }
    return missing;
}

// Searches title and author, but only among productIds. The term is bound, not pasted into the
// SQL, though "%" and "_" in it still act as LIKE wildcards. An unknown sort type gives unsorted
// matches instead of no value.
QStringList DatabaseConnect::getProductIDListForSearchTerm(const QString &searchTerm, const QString &sortType,
                                                           const QStringList &productIds)
{
    Sqlite::Connection connection;
    if (!openDatabase(connection, Sqlite::OpenMode::ReadOnly))
        return {};
    // The inner parentheses around the OR matter: AND binds tighter, so without them a title match
    // would skip the restriction to productIds.
    const QString sql = QStringLiteral("SELECT ProductId FROM Products WHERE ((Title LIKE '%' || ? || '%' OR Author "
                                       "LIKE '%' || ? || '%') AND ProductId IN ") +
                        idListOperand() + QStringLiteral(") ") + orderClause(sortType).value_or(QString()).trimmed();
    // The values follow the order of the placeholders: the term for the title, the term again for
    // the author, then the whole id list as one value. However many ids there are, the number of
    // parameters stays the same.
    return readColumn(connection, sql, {searchTerm, searchTerm, idListJson(productIds)});
}

// An unknown sort type gives no value, while a database that cannot be opened gives an empty list.
// The order of productIds has no effect on the result.
std::optional<QStringList> DatabaseConnect::getFinalProductIDListFromProductIDs(const QStringList &productIds,
                                                                                const QString &displayMode,
                                                                                const QString &sortType)
{
    Sqlite::Connection connection;
    if (!openDatabase(connection, Sqlite::OpenMode::ReadOnly))
        return QStringList();
    QString sql = QStringLiteral("SELECT ProductId FROM Products WHERE ProductId IN ") + idListOperand();
    // The column is compared with the words 'true' and 'false', not with numbers. Any other
    // display mode adds no filter, and a row with NULL here appears only in that case.
    if (displayMode == QLatin1String("Pending Download"))
        sql += QStringLiteral(" AND isProductDownloaded = 'false'");
    else if (displayMode == QLatin1String("Downloaded"))
        sql += QStringLiteral(" AND isProductDownloaded = 'true'");
    const auto order = orderClause(sortType);
    if (!order)
        return std::nullopt;
    return readColumn(connection, sql + *order, {idListJson(productIds)});
}

// Works like getFinalProductIDListFromProductIDs without the download filter, with the same split
// between no value and an empty list.
std::optional<QStringList> DatabaseConnect::getSortedProductIDListForSortingType(const QString &sortType,
                                                                                 const QStringList &productIds)
{
    Sqlite::Connection connection;
    if (!openDatabase(connection, Sqlite::OpenMode::ReadOnly))
        return QStringList();
    const auto order = orderClause(sortType);
    if (!order)
        return std::nullopt;
    return readColumn(connection,
                      QStringLiteral("SELECT ProductId FROM Products WHERE ProductId IN ") + idListOperand() + *order,
                      {idListJson(productIds)});
}

// Reads the stored list, keeps the ids that productIds also holds, and leaves filtering and
// sorting to getFinalProductIDListFromProductIDs. No value means an unknown collection, one
// without ids, an unknown sort type or a failed read of the list; an empty list can mean that
// nothing is left after the filters.
std::optional<QStringList> DatabaseConnect::getProductIDListForCollection(const QString &collectionName,
                                                                          const QString &sortType,
                                                                          const QString &displayMode,
                                                                          const QStringList &productIds)
{
    QString stored;
    {
        // The inner block ends this connection and its statement before the final query opens its
        // own.
        Sqlite::Connection connection;
        if (!openDatabase(connection, Sqlite::OpenMode::ReadOnly))
            return std::nullopt;
        Sqlite::Statement statement =
            connection.prepare(QStringLiteral("SELECT PRODUCT_ID FROM Product_Collection WHERE COLLECTION_NAME = ?"));
        if (statement.isValid() && statement.bindText(1, collectionName) && statement.next())
            stored = statement.text(0);
    }
    if (stored.isEmpty())
        return std::nullopt;
    const QStringList pieces = stored.split(QLatin1Char(','));
    const QSet<QString> inCollection(pieces.begin(), pieces.end());
    // A stored "12,34,34" and productIds 34 and 56 leave just 34. Ids are compared as text, so
    // "034" does not match "34". The sets lose the order, which does no harm because the final
    // query sorts.
    QSet<QString> both(productIds.begin(), productIds.end());
    both.intersect(inCollection);
    both.remove(QString());
    both.remove(QLatin1String(""));
    return getFinalProductIDListFromProductIDs(QStringList(both.begin(), both.end()), displayMode, sortType);
}

// On success the list holds a single map with the counts as text, not numbers; it is empty when
// the database cannot be opened.
QVariantList DatabaseConnect::countPurchasedDownloadedAndPendingProductsIDsFromPurchasedProduct()
{
    Sqlite::Connection connection;
    if (!openDatabase(connection, Sqlite::OpenMode::ReadOnly))
        return {};
    QVariantMap counts;
    const std::pair<const char *, const char *> queries[] = {
        {"Purchased", "Select count(*) from PurchasedProducts"},
        {"Pending", "Select count(*) from Products where isProductDownloaded = 'false'"},
        {"Available", "Select count(*) from Products where isProductDownloaded = 'true'"}};
    for (const auto &[key, sql] : queries) {
        Sqlite::Statement statement = connection.prepare(QString::fromLatin1(sql));
        // A failed query leaves its key out instead of reporting 0, so readers of the map must
        // expect missing keys.
        if (statement.isValid() && statement.next())
            counts.insert(QString::fromLatin1(key), QString::number(statement.intValue(0)));
    }
    return {counts};
}

void DatabaseConnect::insertPurchasedProduct(const QStringList &)
{
    // Purchases are not kept on the device.
}
