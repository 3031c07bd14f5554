// Product rows and their facet rows: the catalogue store, the catalogue
// refresh, the state write, the launch stamp and the row readers.
#include "core/productdb/DatabaseConnect.h"

#include "core/productdb/ProductDbLog.h"
#include "core/productdb/ProductDbSupport.h"
#include "core/util/ProductKind.h"
#include "platform/Sqlite.h"

#include <QHash>
#include <QSet>

#include <array>
#include <climits>
#include <optional>

using namespace ProductDb;
using Sqlite::Value;

namespace {

// The order here is a contract with kKeys: productFromRow reads column n and files it under
// kKeys[n]. A column added, removed or moved in one list needs the same change at the same
// position in the other, and kReadingLevelAsDigitColumn may have to move too.
const QString kColumns = QStringLiteral(
    "ProductId, ProductType, RenderMetaData, Title, ISBN13, ReadingLevel, GridThumbnailPath, ListThumbnailPath, "
    "isThumbnailDownloaded, isProductDownloaded, ProductServerPath, Downloaded, TotalSize, Author, isArchived, "
    "TotalContent, ModifiedDate, ReadingLevelAsDigit, isProductExtracted, ProductOrder, ContentVersion, "
    "NewContentVersion, ForceUpdate, description, keywords, ReaderThemeId, ReaderThemeVersion, isAvlToTeachers, "
    "thumbnailVersion, launchToolId, launchToolType, folder, parent");

// Keys of a product dictionary by column position.
const char *const kKeys[] = {"productId",
                             "productType",
                             "renderMetadata",
                             "title",
                             "ISBN13",
                             "readingLevel",
                             "gridThumbnailPath",
                             "listThumbnailPath",
                             "isBookThumbnailDownload",
                             "isProductDownloaded",
                             "downloadPath",
                             "productProgess",
                             "totalSize",
                             "author",
                             "isArchived",
                             "totalContent",
                             "ModifiedDate",
                             "ReadingLevelAsDigit",
                             "isProductExtracted",
                             "productOrder",
                             "ContentVersion",
                             "NewContentVersion",
                             "ForceUpdate",
                             "description",
                             "keywords",
                             "readerThemeId",
                             "readerThemeVersion",
                             "isAvlToTeachers",
                             "thumbnailVersion",
                             "launchToolId",
                             "launchToolType",
                             "folder",
                             "parent"};
// Zero-based position of ReadingLevelAsDigit in kColumns. It marks the one column that
// productFromRow reads as a number instead of as text.
constexpr int kReadingLevelAsDigitColumn = 17;

QString key(const char *text)
{
    return QString::fromLatin1(text);
}

// Shorthand for a bindable value from a record key. With emptyWhenMissing false, a missing key
// ends up as NULL in the column; with true, as empty text.
Value text(const QVariantMap &record, const char *name, bool emptyWhenMissing = false)
{
    return textForm(record, key(name), emptyWhenMissing);
}

// Turns the reading level text into a number that can be stored beside it. "BR" gives 0; otherwise
// each capital L is dropped before the conversion, so "850L" becomes "850" and then 850. Both
// checks are case-sensitive.
int readingLevelAsDigit(const QVariantMap &record)
{
    QString level = textForm(record, QStringLiteral("readingLevel"));
    if (level == QLatin1String("BR"))
        return 0;
    level.remove(QLatin1Char('L'));
    return integerValue(level);
}

// An order that does not read as true is stored as INT_MAX, so in an ascending sort such a product
// comes after those with a smaller order.
int productOrder(const QVariantMap &record)
{
    const QString order = textForm(record, QStringLiteral("productOrder"));
    return readsAsTrue(order) ? integerValue(order) : INT_MAX;
}

bool isLinkType(const QString &type)
{
    return isLinkKind(productKindOf(type));
}

// Number of rows stored for the (canonical) id.
int countRows(Sqlite::Statement &statement, const QString &id)
{
    // A statement that cannot be prepared, bound or stepped counts as 0, the same as an id with no
    // row, so callers then take the path for a missing row.
    if (!statement.isValid() || !statement.bindText(1, id) || !statement.next())
        return 0;
    // The count has to be read before the reset, which ends the current row. The reset leaves a
    // cached statement ready for the next id and does not keep the read open.
    const int count = statement.intValue(0);
    statement.reset();
    return count;
}

const QString kCountRows = QStringLiteral("Select count(ProductId) from Products where ProductId = ?");

// For a single count: the statement is prepared for this call and dropped at its end. The batch
// store uses the cache overload instead.
int countRows(Sqlite::Connection &connection, const QString &id)
{
    Sqlite::Statement statement = connection.prepare(kCountRows);
    return countRows(statement, id);
}

// For repeated counts: the cache hands back the statement for the same SQL text, so a batch of
// products does not prepare it once per product.
int countRows(StatementCache &cache, const QString &id)
{
    return countRows(cache.prepared(kCountRows), id);
}

// The dictionary keys, made once: every product read shares their text (a
// resumed shelf of thousands of records would otherwise hold a copy of each
// key per record).
const QString &rowKey(int column)
{
    // Built on the first call and then only read; C++ guarantees that the initialisation of a
    // local static runs once even with several threads. Copies of a QString share its buffer, so
    // inserting a key in a map does not copy the characters.
    static const auto keys = [] {
        std::array<QString, std::size(kKeys)> made;
        for (size_t i = 0; i < made.size(); ++i)
            made[i] = key(kKeys[i]);
        return made;
    }();
    // The column must lie within kKeys, 0 to 32. productFromRow ensures it by looping over the
    // size of that array.
    return keys[size_t(column)];
}

// Short values repeat from row to row (flags, types, versions): one read
// keeps one copy of each, shared by the rows that hold it.
constexpr qsizetype kLongestSharedValue = 24;

// Builds the dictionary of the statement's current row. sharedValues must be the same set for all
// rows of one read, since it carries the short texts already seen from one row to the next.
QVariantMap productFromRow(const Sqlite::Statement &statement, QSet<QString> &sharedValues)
{
    QVariantMap product;
    for (int column = 0; column < int(std::size(kKeys)); ++column) {
        // The numeric column goes through an int and back to text. QString::number never gives a
        // null string, so ReadingLevelAsDigit is present in each product, while other keys can be
        // absent.
        QString value =
            column == kReadingLevelAsDigitColumn ? QString::number(statement.intValue(column)) : statement.text(column);
        // A null text leaves its key out of the dictionary, so a reader can tell it from an empty
        // text with contains().
        if (value.isNull())
            continue;
        // Longer texts, such as long descriptions, skip the set: they seldom repeat, and hashing
        // and keeping them would cost more than it saves. A text of exactly 24 characters is still
        // shared.
        if (value.size() <= kLongestSharedValue) {
            // On a hit the value is replaced by the copy in the set, and the buffer just read is
            // freed. For example, "true" in 1000 rows ends as one buffer with many references.
            const auto shared = sharedValues.constFind(value);
            if (shared != sharedValues.cend())
                value = *shared;
            else
                sharedValues.insert(value);
        }
        product.insert(rowKey(column), value);
    }
    return product;
}

// Common path of the public product readers. The where text is joined directly to the SQL, so it
// must start with a space and carry its values as placeholders, with the matching texts in values.
// An empty list means no match as well as a database that could not be opened or queried.
QVariantList readProducts(const QString &where, const QStringList &values)
{
    QVariantList products;
    Sqlite::Connection connection;
    if (!openDatabase(connection, Sqlite::OpenMode::ReadOnly))
        return products;
    Sqlite::Statement statement =
        connection.prepare(QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM Products") + where);
    if (!statement.isValid() || !statement.bindAll(values))
        return products;
    // Lives for one read only. The products keep their own references to the shared texts, so they
    // stay valid after the set is gone.
    QSet<QString> sharedValues;
    while (statement.next())
        products.append(productFromRow(statement, sharedValues));
    return products;
}

// The row's state, which only the catalogue refresh writes with the catalogue columns.
struct StoredState
{
    // A default Value stands for a column that held no text, so writing the state back leaves NULL
    // as NULL.
    Value downloaded;
    Value archived;
    Value extracted;
};

// An UPDATE with its bound values. values follows the placeholders of sql one for one, and the
// product id comes last, for the WHERE clause.
struct CatalogueUpdate
{
    QString sql;
    std::vector<Value> values;
};

// The UPDATE of an existing row's catalogue columns (and its state when
// given), as the catalogue store and the catalogue refresh write them. Texts
// missing from the record are written empty or NULL as emptyWhenMissing says
// (the reader theme is always empty).
CatalogueUpdate catalogueUpdate(const QVariantMap &record, const QString &id, const Value &type, bool emptyWhenMissing,
                                const std::optional<StoredState> &state)
{
    // Column names on the left, record values on the right; the two differ in places, as with
    // ProductServerPath, which is filled from downloadPath. The names are joined into the SQL, so
    // they must stay literals of this function and never come from the record.
    std::vector<std::pair<const char *, Value>> columns = {
        {"ProductType", type},
        {"Title", text(record, "title")},
        {"ISBN13", text(record, "isbn13")},
        {"RenderMetaData", text(record, "renderMetadata")},
        {"ReadingLevel", text(record, "readingLevel")},
        {"ProductServerPath", text(record, "downloadPath")},
        {"Author", text(record, "author")},
        {"ReadingLevelAsDigit", readingLevelAsDigit(record)},
        {"ProductOrder", productOrder(record)},
        {"ContentVersion", text(record, "ContentVersion")},
        {"ForceUpdate", text(record, "ForceUpdate")},
        {"description", text(record, "description", emptyWhenMissing)},
        {"keywords", text(record, "keywords", emptyWhenMissing)},
        {"ReaderThemeId", text(record, "readerThemeId", true)},
        {"ReaderThemeVersion", text(record, "readerThemeVersion")}};
    // Without a state the three columns are not named in the UPDATE at all, so the row keeps what
    // it has. Passing default Values instead would overwrite them.
    if (state) {
        columns.emplace_back("isProductDownloaded", state->downloaded);
        columns.emplace_back("isArchived", state->archived);
        columns.emplace_back("isProductExtracted", state->extracted);
    }
    for (const char *name :
         {"isAvlToTeachers", "thumbnailVersion", "launchToolId", "launchToolType", "folder", "parent"})
        columns.emplace_back(name, text(record, name));
    CatalogueUpdate update;
    QStringList assignments;
    // Assignment and value are appended in the same pass, which keeps placeholders and values
    // aligned whatever the order of columns. The binding is a non-const reference so that each
    // value can be moved out; columns is not used afterwards.
    for (auto &[name, value] : columns) {
        assignments.append(QLatin1String(name) + QLatin1String(" = ?"));
        update.values.push_back(std::move(value));
    }
    // Added after the loop because the placeholder of the WHERE clause is the last one. Without a
    // state this makes 21 columns plus the id, 22 values; with it, 24 plus the id, 25 values.
    update.values.emplace_back(id);
    update.sql = QStringLiteral("UPDATE Products SET ") + assignments.join(QStringLiteral(", ")) +
                 QStringLiteral(" WHERE ProductId = ?");
    return update;
}

// Ends the write of a product row: its facet rows are rewritten in the same
// transaction, and a row without its facet rows (or the reverse) is never
// stored.
bool finishProductWrite(Sqlite::Transaction &transaction, bool rowStored, const QVariantMap &filterDict,
                        const QString &productId, Sqlite::Connection &connection)
{
    // The facet write is skipped when the row write has already failed. Either failure rolls back
    // the whole transaction that the caller began, so the caller must do no further work in it.
    if (!rowStored || !DatabaseConnect::insertorUpdateDataToProductFiltersTable(filterDict, productId, connection)) {
        transaction.rollback();
        qCWarning(lcProductDb, "Failed to update data to DB : Products Table : ERROR %s", "rolled back");
        return false;
    }
    // Until the commit succeeds nothing is stored for good, so a failed commit is reported as a
    // failed write although both writes went through.
    if (const Status committed = transaction.commit(); !committed) {
        qCWarning(lcProductDb, "Failed to update data to DB : Products Table : ERROR %s",
                  qUtf8Printable(committed.message()));
        return false;
    }
    qCDebug(lcProductDb, "data updateSQL to DB : Products Table");
    return true;
}

} // namespace

namespace {

// The product's facet rows rewritten, on the statements of the caller's transaction.
bool writeFilterRows(const QVariantMap &filterDict, const QString &productId, StatementCache &statements)
{
    // Replaces the product's facet rows: deletes the old ones, then inserts one row per facet
    // value. It opens no transaction or savepoint; on false, part of the work may be done, and the
    // caller has to roll it back.
    static const char *operation = "DatabaseConnect::insertorUpdateDataToProductFiltersTable";
    const auto id = canonicalProductId(productId);
    if (!id) {
        qCWarning(lcProductDb, "%s: refused product id", operation);
        return false;
    }
    // Deleting first lets facets that have left the dictionary disappear and keeps a repeated
    // write from piling up rows. An empty dictionary therefore leaves the product with no facet
    // rows.
    if (!runWrite(operation, statements, QStringLiteral("Delete from ProductFilters WHERE ProductId = ?"), {*id}))
        return false;
    // A failed insert does not stop the loop, so the log shows each failing facet, but it turns
    // the final result to false. Unknown facets are skipped without affecting the result.
    bool ok = true;
    for (auto it = filterDict.constBegin(); it != filterDict.constEnd(); ++it) {
        // Facet names come from the server: only known columns reach the SQL text.
        const auto column = facetColumn(it.key());
        if (!column) {
            qCInfo(lcProductDb, "%s: skipped unknown facet '%s'", operation, qUtf8Printable(it.key()));
            continue;
        }
        // A list gives one row per element, any other non-null value gives one row, and a null or
        // an empty list gives none. A facet with the list "a", "b", "c" thus becomes three rows,
        // each with the product id and that single facet column filled.
        QVariantList values;
        if (it->typeId() == QMetaType::QVariantList || it->typeId() == QMetaType::QStringList)
            values = it->toList();
        else if (it->isValid() && !it->isNull())
            values.append(*it);
        if (values.isEmpty())
            continue;
        // A column name cannot be a bound parameter, so it is put in the text, using the name
        // returned by facetColumn and not the key received. Each facet column has its own SQL text
        // and so its own cached statement.
        Sqlite::Statement &statement =
            statements.prepared(QStringLiteral("INSERT INTO ProductFilters (ProductId, %1) VALUES (?,?)").arg(*column));
        if (!statement.isValid()) {
            logPrepareFailure(operation, statements.connection());
            ok = false;
            continue;
        }
        for (const QVariant &value : values) {
            // SQLite refuses to bind to a statement that has been stepped and not reset. The reset
            // comes before the binding, so it covers both the previous value and an earlier
            // product that used the same cached statement.
            statement.reset();
            if (!statement.bindText(1, *id)) {
                logBindFailure(operation, 1, statements.connection());
                ok = false;
            } else if (!statement.bindText(2, textForm(value))) {
                logBindFailure(operation, 2, statements.connection());
                ok = false;
            } else if (!statement.run()) {
                logStepFailure(operation, statements.connection());
                ok = false;
            }
        }
    }
    return ok;
}

} // namespace

// Entry for callers that hold a connection but no statement cache; the cache made here lasts for
// this call. The caller should have a transaction open, because the delete and the inserts are
// separate statements.
bool DatabaseConnect::insertorUpdateDataToProductFiltersTable(const QVariantMap &filterDict, const QString &productId,
                                                              Sqlite::Connection &connection)
{
    StatementCache statements(connection);
    return writeFilterRows(filterDict, productId, statements);
}

namespace {

// The row of a catalogue product, inserted or updated, on a connection inside
// its caller's transaction.
bool storeCatalogueRow(const char *operation, StatementCache &statements, const QVariantMap &record, const QString &id,
                       const QString &recordId)
{
    // Counted inside the transaction, so no other writer can add the row between.
    const int count = countRows(statements, id);
    bool stored = false;
    // No row yet: the full record is inserted, including download state, sizes and thumbnail
    // paths, which the update branch below leaves alone.
    if (count == 0) {
        QString type = textForm(record, QStringLiteral("productType"));
        // Both spellings of the external resource type are stored as one, whatever their case:
        // "ext_resource" and "EXTERNAL RESOURCES" both become "External Resources".
        if (type.compare(QLatin1String("EXT_RESOURCE"), Qt::CaseInsensitive) == 0 ||
            type.compare(QLatin1String("External Resources"), Qt::CaseInsensitive) == 0)
            type = QStringLiteral("External Resources");
        // The values must follow the column list of the INSERT below, position by position.
        // ModifiedDate gets the current time and not a value of the record, and NewContentVersion
        // is not among the columns.
        const std::vector<Value> values = {recordId,
                                           type,
                                           text(record, "title"),
                                           text(record, "isbn13"),
                                           text(record, "renderMetadata"),
                                           text(record, "readingLevel"),
                                           text(record, "gridThumbnailPath"),
                                           text(record, "listThumbnailPath"),
                                           text(record, "isThumbnailDownloaded"),
                                           text(record, "isProductDownloaded"),
                                           text(record, "downloadPath"),
                                           text(record, "productProgess"),
                                           text(record, "totalSize"),
                                           text(record, "author"),
                                           text(record, "isArchived"),
                                           text(record, "totalContent"),
                                           currentTimestamp(),
                                           readingLevelAsDigit(record),
                                           text(record, "isProductExtracted"),
                                           productOrder(record),
                                           text(record, "ContentVersion"),
                                           text(record, "ForceUpdate"),
                                           text(record, "description"),
                                           text(record, "keywords"),
                                           text(record, "readerThemeId", true),
                                           text(record, "readerThemeVersion"),
                                           text(record, "isAvlToTeachers"),
                                           text(record, "thumbnailVersion"),
                                           text(record, "launchToolId"),
                                           text(record, "launchToolType"),
                                           text(record, "folder"),
                                           text(record, "parent")};
        stored = runWrite(operation, statements,
                          QStringLiteral("INSERT INTO Products (ProductId, ProductType, Title, ISBN13, RenderMetaData, "
                                         "ReadingLevel, GridThumbnailPath, ListThumbnailPath, isThumbnailDownloaded, "
                                         "isProductDownloaded, ProductServerPath, Downloaded, TotalSize, Author, "
                                         "isArchived, TotalContent, ModifiedDate, ReadingLevelAsDigit, "
                                         "isProductExtracted, ProductOrder, ContentVersion, ForceUpdate, description, "
                                         "keywords, ReaderThemeId, ReaderThemeVersion, isAvlToTeachers, "
                                         "thumbnailVersion, launchToolId, launchToolType, folder, parent) VALUES "
                                         "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                          values);
    } else {
        // No state is passed, so the row's downloaded, archived and extracted flags survive a new
        // catalogue. The true argument makes a missing description or keywords empty text instead
        // of NULL.
        const CatalogueUpdate update = catalogueUpdate(record, id, text(record, "productType"), true, std::nullopt);
        stored = runWrite(operation, statements, update.sql, update.values);
    }
    return stored;
}

} // namespace

// Writes a batch in one transaction and returns one result per product, in input order. Products
// are stored first and joined to their collections afterwards, since only those that were stored
// may join.
QList<bool> DatabaseConnect::insertOrUpdateCatalogueProducts(const QList<CatalogueProductWrite> &products)
{
    static const char *operation = "DatabaseConnect::insertOrUpdateCatalogueProducts";
    // Starts as all false, so each early exit or skipped product below already has its right
    // result.
    QList<bool> results(products.size(), false);
    if (products.isEmpty())
        return results;
    Sqlite::Connection connection;
    // Declared after the connection, so it is destroyed before it; the transaction needs the
    // connection alive to the end.
    Sqlite::Transaction transaction(connection);
    if (!beginWrite(connection, transaction, operation))
        return results;
    // Each product in a savepoint of its own: a product that fails leaves
    // nothing behind and does not spoil the others. The statements are
    // prepared once for all the products.
    {
        // Belongs to the inner block, so the cache is destroyed before commitWrite runs.
        StatementCache statements(connection);
        for (qsizetype i = 0; i < products.size(); ++i) {
            const CatalogueProductWrite &product = products.at(i);
            const auto id = canonicalProductId(product.productId);
            const auto recordId = canonicalProductId(textForm(product.record, QStringLiteral("productId")));
            if (!id || !recordId) {
                qCWarning(lcProductDb, "%s: refused product id", operation);
                continue;
            }
            // Without its savepoint a failing product could not be undone alone, so it is skipped
            // and stays false.
            if (!statements.execute(QStringLiteral("SAVEPOINT product")))
                continue;
            const bool ok = storeCatalogueRow(operation, statements, product.record, *id, *recordId) &&
                            writeFilterRows(product.filterDict, *id, statements);
            // In SQLite, ROLLBACK TO undoes the changes but leaves the savepoint on the stack. The
            // RELEASE below therefore runs after success and failure alike; without it the next
            // product's savepoint would be nested inside this one.
            if (!ok)
                statements.execute(QStringLiteral("ROLLBACK TO product"));
            statements.execute(QStringLiteral("RELEASE product"));
            results[i] = ok;
        }
        // The stored products join their collections, each collection in one write: the same list as a
        // write per product would give.
        QStringList names;
        // A hash has no dependable order, so names keeps the order in which collections first
        // appear. With stored products 1, 2 and 3 in collections A, B and A, names is A, B; A gets
        // the ids "1,3" and the lastUpdated of product 3.
        QHash<QString, std::pair<QStringList, QVariant>> joining; // name → (ids, last "lastUpdated")
        for (qsizetype i = 0; i < products.size(); ++i) {
            const QVariantMap &collection = products.at(i).collection;
            // A product that was rolled back must not be listed in a collection, and one with an
            // empty collection map joins none.
            if (!results.at(i) || collection.isEmpty())
                continue;
            const QString name = collection.value(QStringLiteral("collectionName")).toString();
            if (!joining.contains(name))
                names.append(name);
            auto &[ids, lastUpdated] = joining[name];
            ids.append(products.at(i).productId);
            lastUpdated = collection.value(QStringLiteral("lastUpdated"));
        }
        for (const QString &name : std::as_const(names)) {
            // value() returns a temporary; binding it to a const reference keeps it alive for the
            // whole pass of the loop.
            const auto &[ids, lastUpdated] = joining.value(name);
            if (!statements.execute(QStringLiteral("SAVEPOINT collection")))
                continue;
            // A failure here undoes only this collection's write. The products stay stored and
            // their results stay true, so the log is the only sign of it.
            if (!addToCollection(operation, connection,
                                 {{QStringLiteral("productIds"), ids.join(QLatin1Char(','))},
                                  {QStringLiteral("lastUpdated"), lastUpdated},
                                  {QStringLiteral("collectionName"), name}},
                                 name)) {
                qCWarning(lcProductDb, "%s: the collection was not written", operation);
                statements.execute(QStringLiteral("ROLLBACK TO collection"));
            }
            statements.execute(QStringLiteral("RELEASE collection"));
        }
    }
    // The results so far held only inside the transaction. If the commit fails none of the
    // products is stored, so all of them are reported as false.
    if (!commitWrite(transaction, operation))
        return QList<bool>(products.size(), false);
    return results;
}

// Catalogue refresh of one product with its facets. The row's state is read, adjusted for link
// products and written back with the new catalogue columns, all on one connection and in one
// transaction.
bool DatabaseConnect::updateDataToProductTable(const QVariantMap &record, const QString &productId,
                                               const QVariantMap &filterDict)
{
    static const char *operation = "DatabaseConnect::updateDataToProductTable:productID:FilterDict:";
    const auto id = canonicalProductId(productId);
    if (!id) {
        qCWarning(lcProductDb, "%s: refused product id", operation);
        return false;
    }
    Sqlite::Connection connection;
    Sqlite::Transaction transaction(connection);
    if (!beginWrite(connection, transaction, operation))
        return false;
    bool ok = true;
    if (countRows(connection, *id) != 0) {
        const QVariantMap stored = getProductsDataFromProductsTable(*id, connection);
        // A key is absent from the stored map when its column gave a null text; contains() keeps
        // that apart from an empty text, so NULL is written back as NULL.
        Value downloaded = stored.contains(QStringLiteral("isProductDownloaded"))
                               ? Value(stored.value(QStringLiteral("isProductDownloaded")).toString())
                               : Value();
        Value archived = stored.contains(QStringLiteral("isArchived"))
                             ? Value(stored.value(QStringLiteral("isArchived")).toString())
                             : Value();
        Value extracted = stored.contains(QStringLiteral("isProductExtracted"))
                              ? Value(stored.value(QStringLiteral("isProductExtracted")).toString())
                              : Value();
        // A link product has nothing to download: it is always ready to open.
        if (isLinkType(stored.value(QStringLiteral("ProductType")).toString())) {
            downloaded = QStringLiteral("true");
            archived = QStringLiteral("false");
            extracted = QStringLiteral("true");
        }
        QString type = textForm(record, QStringLiteral("productType"));
        if (type == QLatin1String("EXT_RESOURCE"))
            type = QStringLiteral("External Resources");
        // With false, a description or keywords missing from the record become NULL, unlike in the
        // catalogue store, which writes them empty.
        const CatalogueUpdate update =
            catalogueUpdate(record, *id, type, false, StoredState{downloaded, archived, extracted});
        ok = runWrite(operation, connection, update.sql, update.values);
    }
    return finishProductWrite(transaction, ok, filterDict, *id, connection);
}

// Writes download state, paths, sizes and versions from a product record; title, author and facets
// are not touched. It is a single UPDATE, so it needs no explicit transaction.
bool DatabaseConnect::updateDataToProductTable(const QVariantMap &record)
{
    static const char *operation = "DatabaseConnect::updateDataToProductTable:";
    // A record without a valid id selects no row (the "(null)" id matched none).
    const auto id = canonicalProductId(textForm(record, QStringLiteral("productId")));
    if (!id)
        return false;
    Sqlite::Connection connection;
    if (!openDatabase(connection, Sqlite::OpenMode::ReadWrite))
        return false;
    // The record's NewContentVersion is written only while the product counts as extracted;
    // otherwise that value is not carried to the row.
    const Value newContentVersion = readsAsTrue(textForm(record, QStringLiteral("isProductExtracted")))
                                        ? text(record, "NewContentVersion")
                                        : Value(QString(QLatin1String("")));
    // In the order of the placeholders below: 20 columns, then the id. Each column is written on
    // each call, so a key missing from the record erases the stored value instead of keeping it.
    // Callers must pass a complete record.
    const std::vector<Value> values = {text(record, "isThumbnailDownloaded"),
                                       text(record, "isProductDownloaded"),
                                       text(record, "downloadPath"),
                                       text(record, "productProgess"),
                                       text(record, "totalSize"),
                                       text(record, "isArchived"),
                                       text(record, "totalContent"),
                                       text(record, "isProductExtracted"),
                                       text(record, "ContentVersion"),
                                       newContentVersion,
                                       text(record, "ForceUpdate"),
                                       text(record, "description", true),
                                       text(record, "keywords", true),
                                       text(record, "readerThemeId", true),
                                       text(record, "readerThemeVersion"),
                                       text(record, "thumbnailVersion"),
                                       text(record, "launchToolId"),
                                       text(record, "launchToolType"),
                                       text(record, "folder"),
                                       text(record, "parent"),
                                       *id};
    return runWrite(operation, connection,
                    QStringLiteral("UPDATE Products SET isThumbnailDownloaded = ?, isProductDownloaded = ?, "
                                   "ProductServerPath = ?, Downloaded = ?, TotalSize = ?, isArchived = ?, "
                                   "TotalContent = ?, isProductExtracted = ?, ContentVersion = ?, "
                                   "NewContentVersion = ?, ForceUpdate = ?, description = ?, keywords = ?, "
                                   "ReaderThemeId = ?, ReaderThemeVersion = ?, thumbnailVersion = ?, "
                                   "launchToolId = ?, launchToolType = ?, folder = ?, parent = ? "
                                   "WHERE ProductId = ?"),
                    values);
}

// Stamps the product with the current time. The result is true on each path, including a refused
// id, a database that did not open and a failed write, so callers cannot tell from it whether the
// stamp was stored.
bool DatabaseConnect::updateModifiedDateForProduct(const QString &productId)
{
    const auto id = canonicalProductId(productId);
    if (!id)
        return true;
    Sqlite::Connection connection;
    if (!openDatabase(connection, Sqlite::OpenMode::ReadWrite))
        return true;
    runWrite("DatabaseConnect::updateModifiedDateForProduct:", connection,
             QStringLiteral("UPDATE Products SET ModifiedDate = ? WHERE ProductId = ?"), {currentTimestamp(), *id});
    return true;
}

// An empty map means a refused id, no such row or a failed read; the three are not told apart.
QVariantMap DatabaseConnect::getProductsDataFromProductTableForProduct(const QString &productId)
{
    const auto id = canonicalProductId(productId);
    if (!id)
        return {};
    const QVariantList rows = readProducts(QStringLiteral(" WHERE ProductId = ? LIMIT 1"), {*id});
    return rows.isEmpty() ? QVariantMap() : rows.first().toMap();
}

// The ids travel as one bound JSON text, so the SQL has the same form for any number of them. Rows
// come in the database's order, not that of productIds; an unknown id gives no entry, and a
// repeated id does not repeat its row.
QVariantList DatabaseConnect::getProductsDataFromProductTableForProductIDs(const QStringList &productIds)
{
    return readProducts(QStringLiteral(" WHERE ProductId IN ") + idListOperand(), {idListJson(productIds)});
}

// Reads the whole table into memory, in no stated order, as there is no ORDER BY.
QVariantList DatabaseConnect::getProductsDataFromProductTable()
{
    return readProducts({}, {});
}

// Reads the type and the three state flags on the caller's connection, so inside a write
// transaction it sees that transaction's own changes. The keys are the column names: the type is
// under "ProductType", not "productType" as in the full product dictionaries.
QVariantMap DatabaseConnect::getProductsDataFromProductsTable(const QString &productId, Sqlite::Connection &connection)
{
    QVariantMap state;
    const auto id = canonicalProductId(productId);
    if (!id)
        return state;
    Sqlite::Statement statement = connection.prepare(QStringLiteral(
        "SELECT ProductType,isProductDownloaded,isArchived,isProductExtracted FROM Products WHERE ProductId = ?"));
    if (!statement.isValid() || !statement.bindText(1, *id))
        return state;
    // Must keep the order of the SELECT list above, since values are matched to keys by position.
    const char *const keys[] = {"ProductType", "isProductDownloaded", "isArchived", "isProductExtracted"};
    while (statement.next()) {
        for (int column = 0; column < 4; ++column) {
            const QString value = statement.text(column);
            // Null columns are left out, which the catalogue refresh relies on when it writes the
            // state back.
            if (!value.isNull())
                state.insert(key(keys[column]), value);
        }
    }
    return state;
}
