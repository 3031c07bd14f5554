// The product collection table ("All Books").
#include "core/productdb/DatabaseConnect.h"

#include "core/productdb/ProductDbLog.h"
#include "core/productdb/ProductDbSupport.h"
#include "platform/Sqlite.h"

using namespace ProductDb;
using Sqlite::Value;

namespace {

// A missing key and a stored null come out as the same default Value, which is written as NULL, so
// callers need not tell the two apart.
Value dictionaryText(const QVariantMap &dictionary, const char *key)
{
    const QVariant value = dictionary.value(QString::fromLatin1(key));
    if (!value.isValid() || value.isNull())
        return Value();
    return textForm(value);
}

// Every comma-separated piece is a product id (empty pieces are kept as they are).
bool idsAreValid(const QString &ids)
{
    // One bad piece refuses the whole list. "12,,34" splits into "12", "" and "34" and passes; an
    // empty text passes too.
    for (const QString &piece : ids.split(QLatin1Char(','))) {
        if (!piece.isEmpty() && !canonicalProductId(piece))
            return false;
    }
    return true;
}

} // namespace

namespace ProductDb {

// Appends ids to the collection's row, or inserts the row if there is none. collectionName selects
// the row, while the dictionary's "collectionName" is what gets written, so a different name there
// renames the collection. The lookup and the write are separate statements and no transaction is
// begun here; a caller that needs them as one unit must begin it on this connection.
bool addToCollection(const char *operation, Sqlite::Connection &connection, const QVariantMap &collection,
                     const QString &collectionName)
{
    const QVariant idsValue = collection.value(QStringLiteral("productIds"));
    const QString newIds = idsValue.isValid() && !idsValue.isNull() ? textForm(idsValue) : QString();
    if (!idsAreValid(newIds)) {
        qCWarning(lcProductDb, "%s: refused product ids", operation);
        return false;
    }
    Sqlite::Statement lookup = connection.prepare(
        QStringLiteral("SELECT COLLECTION_NAME, PRODUCT_ID FROM Product_Collection WHERE COLLECTION_NAME = ?"));
    if (!lookup.isValid() || !lookup.bindText(1, collectionName))
        return false; // the stored list must not be lost: write nothing
    // step() is used for its result code: it tells "no row" from a failed read. Taking a failure
    // for "no row" would insert a second row for an existing collection.
    const int rc = lookup.step();
    if (rc == 100 /* row */) {
        const QString storedName = lookup.text(0);
        // A NULL list becomes "(null)" so that the test for "null" below treats it as having no
        // ids. Both columns are read before finalize() ends the row.
        QString storedIds = lookup.isNull(1) ? QStringLiteral("(null)") : lookup.text(1);
        lookup.finalize();
        QString list = storedIds;
        // Stored "12,34" and new "56" give "12,34,56"; stored "(null)" gives "56"; no new ids
        // leave "12,34" as it was. Repeats are not removed here: "12" added to "12" gives "12,12",
        // which getProductIDListForCollection reduces through its set.
        if (storedIds.contains(QLatin1String("null"), Qt::CaseInsensitive))
            list = newIds;
        else if (!newIds.isEmpty())
            list = storedIds + QLatin1Char(',') + newIds;
        return runWrite(
            operation, connection,
            QStringLiteral("UPDATE Product_Collection SET LAST_UPDATED = ? , PRODUCT_ID = ?,COLLECTION_NAME = ? "
                           "WHERE COLLECTION_NAME = ?"),
            {dictionaryText(collection, "lastUpdated"), list, dictionaryText(collection, "collectionName"),
             storedName});
    }
    if (rc == 101 /* done: no row */) {
        lookup.finalize();
        return runWrite(operation, connection,
                        QStringLiteral("INSERT INTO Product_Collection (COLLECTION_NAME,LAST_UPDATED,PRODUCT_ID) "
                                       "VALUES(?,?,?)"),
                        {dictionaryText(collection, "collectionName"), dictionaryText(collection, "lastUpdated"),
                         dictionaryText(collection, "productIds")});
    }
    // A failed read of the stored row writes nothing.
    return false;
}

} // namespace ProductDb

// Also returns true when no row has this name, because success means that the statement ran, not
// that it removed something.
bool DatabaseConnect::deleteDataFromProductCollection(const QString &collectionName)
{
    Sqlite::Connection connection;
    if (!openDatabase(connection, Sqlite::OpenMode::ReadWrite))
        return false;
    Sqlite::Statement statement =
        connection.prepare(QStringLiteral("DELETE FROM Product_Collection WHERE COLLECTION_NAME = ?"));
    if (statement.isValid() && statement.bindText(1, collectionName) && statement.run()) {
        qCDebug(lcProductDb, "data DELETED to DB : Product Collection Table");
        return true;
    }
    qCWarning(lcProductDb, "Failed to Delete data from DB : Product Collection Table : Error %s",
              qUtf8Printable(connection.errorMessage()));
    return false;
}

// Overwrites the row found by productCollectionID. The id list replaces the stored one instead of
// being appended, and a missing key writes NULL to its column. Map keys are case-sensitive: the
// list is read from "productIDs" here but from "productIds" in addToCollection.
bool DatabaseConnect::updateDataToProductCollection(const QVariantMap &collection)
{
    static const char *operation = "DatabaseConnect::updateDataToProductCollection:";
    const Value ids = dictionaryText(collection, "productIDs");
    // Checked before the database is opened, so a refused list never reaches the file. A missing
    // list has no text to check and goes on.
    if (const auto *text = std::get_if<QString>(&ids); text && !idsAreValid(*text)) {
        qCWarning(lcProductDb, "%s: refused product ids", operation);
        return false;
    }
    Sqlite::Connection connection;
    if (!openDatabase(connection, Sqlite::OpenMode::ReadWrite))
        return false;
    return runWrite(
        operation, connection,
        QStringLiteral("UPDATE Product_Collection SET COLLECTION_NAME = ?, LAST_UPDATED = ?, PRODUCT_ID = ? "
                       "WHERE PRODUCT_COLLECTION_ID = ?"),
        {dictionaryText(collection, "collectionName"), dictionaryText(collection, "lastUpdated"), ids,
         dictionaryText(collection, "productCollectionID")});
}

QStringList DatabaseConnect::getCollectionNamesFromProductCollection()
{
    QStringList names;
    Sqlite::Connection connection;
    if (!openDatabase(connection, Sqlite::OpenMode::ReadOnly))
        return names;
    Sqlite::Statement statement = connection.prepare(QStringLiteral("SELECT COLLECTION_NAME FROM Product_Collection"));
    // A failed prepare ends the loop at once, so an empty result means no rows or no usable
    // database. The query has no ORDER BY; callers must not rely on the order of names.
    while (statement.isValid() && statement.next())
        names.append(statement.isNull(0) ? QStringLiteral("(null)") : statement.text(0));
    return names;
}

QString DatabaseConnect::getProductIdFromProductCollection(const QString &collectionName)
{
    QString ids(QLatin1String(""));
    Sqlite::Connection connection;
    if (!openDatabase(connection, Sqlite::OpenMode::ReadOnly))
        return ids;
    Sqlite::Statement statement =
        connection.prepare(QStringLiteral("SELECT PRODUCT_ID FROM Product_Collection WHERE COLLECTION_NAME = ?"));
    if (!statement.isValid() || !statement.bindText(1, collectionName))
        return ids;
    // Runs through all matching rows, so the last one read wins if a name occurs twice. A NULL
    // list is returned as the text "(null)", which is not an id.
    while (statement.next())
        ids = statement.isNull(0) ? QStringLiteral("(null)") : statement.text(0);
    return ids;
}
