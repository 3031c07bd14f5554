// The one statement that decides which products the bookshelf shows and in
// which order. Every value is bound; only fixed texts and facet column names
// from the allow-list become part of the SQL text.
#include "core/productdb/DatabaseConnect.h"

#include "core/productdb/ProductDbSupport.h"
#include "platform/Sqlite.h"

#include <sqlite3.h>
#include <variant>
#include <vector>

using namespace ProductDb;

namespace {

// The filter screens keep their values as SQL literals ('Grade 3', 'true')
// or bare numbers; the value itself is what gets bound.
QString literalValue(const QString &literal)
{
    const QString trimmed = literal.trimmed();
    if (trimmed.size() >= 2 && trimmed.startsWith(QLatin1Char('\'')) && trimmed.endsWith(QLatin1Char('\''))) {
        QString inner = trimmed.mid(1, trimmed.size() - 2);
        inner.replace(QStringLiteral("''"), QStringLiteral("'"));
        return inner;
    }
    // A bare number compares with the text column by its decimal form.
    const bool negative = trimmed.startsWith(QLatin1Char('-'));
    if (const auto number =
            canonicalProductId(negative || trimmed.startsWith(QLatin1Char('+')) ? trimmed.mid(1) : trimmed)) {
        return negative && *number != QLatin1String("0") ? QLatin1Char('-') + *number : *number;
    }
    return trimmed;
}

QStringList values(const QVariant &entry)
{
    QStringList result;
    if (entry.typeId() == QMetaType::QVariantList || entry.typeId() == QMetaType::QStringList) {
        for (const QVariant &value : entry.toList())
            result.append(literalValue(value.toString()));
    } else if (entry.isValid() && !entry.isNull()) {
        result.append(literalValue(entry.toString()));
    }
    return result;
}

QString placeholders(qsizetype count)
{
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i)
        marks.append(QStringLiteral("?"));
    return QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
}

// A bound value: a text, or the set of the given product ids.
using Param = std::variant<QString, const Sqlite::DecimalSet *>;

// A piece of SQL text with the values it binds, in order.
struct Clause
{
    QString sql;
    std::vector<Param> params;
    void append(const QString &text, const QStringList &values = {})
    {
        sql += text;
        params.insert(params.end(), values.begin(), values.end());
    }
    void append(const Clause &other)
    {
        sql += other.sql;
        params.insert(params.end(), other.params.begin(), other.params.end());
    }
};

Result<QStringList> run(Sqlite::Connection &connection, const Clause &statement)
{
    Sqlite::Statement query = connection.prepare(statement.sql);
    if (!query.isValid())
        return Result<QStringList>::failure(QStringLiteral("bookshelf query cannot be prepared: ") +
                                            connection.errorMessage());
    for (size_t i = 0; i < statement.params.size(); ++i) {
        const int index = int(i) + 1;
        const Param &param = statement.params[i];
        const bool bound = std::holds_alternative<QString>(param)
                               ? query.bindText(index, std::get<QString>(param))
                               : query.bindDecimalSet(index, std::get<const Sqlite::DecimalSet *>(param));
        if (!bound)
            return Result<QStringList>::failure(QStringLiteral("bookshelf query cannot bind parameter %1: %2")
                                                    .arg(index)
                                                    .arg(connection.errorMessage()));
    }
    QStringList result;
    int step = SQLITE_ROW;
    while ((step = query.step()) == SQLITE_ROW) {
        const QString value = query.text(0);
        if (!value.isNull())
            result.append(value);
    }
    // Rows read before a failed step are not the shelf: the whole query failed.
    if (step != SQLITE_DONE)
        return Result<QStringList>::failure(QStringLiteral("bookshelf query failed: ") + connection.errorMessage());
    return Result<QStringList>::success(std::move(result));
}

// The clauses of the filter selection: the facet columns chosen, the download
// state (both states when none is chosen) and the resource types a student chose.
struct FilterClauses
{
    Clause facet;
    Clause download;
    QStringList resourceList;
    bool facetAdded = false;
};

FilterClauses filterClauses(const QVariantMap &filters)
{
    FilterClauses clauses;
    for (auto it = filters.constBegin(); it != filters.constEnd(); ++it) {
        const QStringList chosen = values(*it);
        if (it.key() == QLatin1String("teacherResources")) {
            clauses.resourceList = chosen;
        } else if (it.key() == QLatin1String("DownloadStatus")) {
            clauses.download.append(QStringLiteral("Products.isProductDownloaded IN ") + placeholders(chosen.size()),
                                    chosen);
        } else if (const auto column = facetColumn(it.key())) {
            // "col <> ''" lets SQLite use the column's index, which holds only
            // filled rows; the same rows unless the empty text is a chosen value.
            const QString filled = chosen.contains(QString(QLatin1String("")))
                                       ? QString()
                                       : QStringLiteral(" AND ProductFilters.%1 <> ''").arg(*column);
            if (!clauses.facetAdded) {
                clauses.facet.append(QStringLiteral("ProductFilters.%1 IN ").arg(*column) +
                                         placeholders(chosen.size()) + filled,
                                     chosen);
                clauses.facetAdded = true;
            } else {
                // Each further category narrows the rows of the first to the
                // products that also have one of its values: the rows of an
                // INTERSECT of the categories, without its two temporary tables.
                clauses.facet.append(
                    QStringLiteral(" AND ProductFilters.ProductId IN (Select ProductId from ProductFilters "
                                   "where ProductFilters.%1 IN ")
                            .arg(*column) +
                        placeholders(chosen.size()) + filled + QLatin1Char(')'),
                    chosen);
            }
        }
        // Any other category is not a facet column and is left out.
    }
    if (clauses.download.sql.isEmpty())
        clauses.download.append(QStringLiteral("Products.isProductDownloaded IN (?,?)"),
                                {QStringLiteral("false"), QStringLiteral("true")});
    return clauses;
}

// The resources the user's type may see.
Clause resourceClause(const BookshelfQueryState &state, const QStringList &resourceList)
{
    Clause resource;
    switch (state.userType) {
    case BookshelfQueryState::UserType::Teacher:
        resource.append(QStringLiteral("Products.isAvlToTeachers IN (?)"),
                        {QString::number(state.selectedResourceType)});
        break;
    case BookshelfQueryState::UserType::Student:
        if (resourceList.isEmpty())
            resource.append(QStringLiteral("Products.isAvlToTeachers IN (?,?)"),
                            {QStringLiteral("0"), QStringLiteral("2")});
        else
            resource.append(QStringLiteral("Products.isAvlToTeachers IN ") + placeholders(resourceList.size()),
                            resourceList);
        break;
    case BookshelfQueryState::UserType::Other:
        resource.append(QStringLiteral("Products.isAvlToTeachers IN (?,?,?)"),
                        {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")});
        break;
    }
    return resource;
}

// The statement's selection: by search term and facets, by facets, or by the ids alone.
Clause selection(const QString &searchTerm, const FilterClauses &filter, const Clause &resource, const Clause &ids)
{
    Clause statement;
    if (!searchTerm.isEmpty()) {
        const QString like = QStringLiteral("'%' || ? || '%'");
        const QString search = QStringLiteral("(Title LIKE %1 OR Author LIKE %1 OR ISBN13 LIKE %1 OR description "
                                              "LIKE %1 OR keywords LIKE %1)")
                                   .arg(like);
        const QStringList terms(5, searchTerm);
        if (filter.facetAdded) {
            statement.append(QStringLiteral("select distinct ProductId from Products where ") + search, terms);
            statement.append(QStringLiteral(" AND ProductId IN (Select ProductId from ProductFilters where "));
            statement.append(filter.facet);
            statement.append(QStringLiteral(") AND "));
        } else {
            statement.append(QStringLiteral("select ProductId from Products where ") + search, terms);
            statement.append(QStringLiteral(" AND "));
        }
        statement.append(resource);
        statement.append(QStringLiteral(" AND "));
        statement.append(ids);
    } else if (filter.facetAdded) {
        statement.append(QStringLiteral("Select distinct ProductId from Products where ProductId IN(Select distinct "
                                        "ProductId from ProductFilters where "));
        statement.append(filter.facet);
        statement.append(QStringLiteral(" AND "));
        statement.append(ids);
        statement.append(QStringLiteral(") AND "));
        statement.append(resource);
    } else {
        statement.append(QStringLiteral("Select distinct ProductId from Products where "));
        statement.append(ids);
        statement.append(QStringLiteral(" AND "));
        statement.append(resource);
    }
    statement.append(QStringLiteral(" AND "));
    statement.append(filter.download);
    statement.append(QStringLiteral(" AND ProductType <> 'assessment'"));
    return statement;
}

// The open folder's products; at the top level, unless searching or filtering, those in no folder.
void appendFolderCondition(Clause &statement, const BookshelfQueryState &state, bool searching)
{
    if (!state.currentFolderParentId.isEmpty())
        statement.append(QStringLiteral(" AND parent = ?"), {state.currentFolderParentId});
    else if (!searching && state.filters.isEmpty())
        statement.append(QStringLiteral(" AND parent = ''"));
}

void appendSortOrder(Clause &statement, const QString &sort)
{
    if (sort == sortRecentText())
        statement.append(QStringLiteral(" ORDER BY Products.ModifiedDate DESC"));
    else if (sort == sortTitleText())
        statement.append(QStringLiteral(" ORDER BY (lower(Products.Title)) ASC"));
    else if (sort == sortLexileText())
        statement.append(QStringLiteral(" ORDER BY Products.ReadingLevelAsDigit ASC, (lower(Products.Title)) ASC"));
    else if (sort == sortThemeText())
        statement.append(QStringLiteral(" ORDER BY Products.ProductOrder ASC, (lower(Products.Title)) ASC"));
}

} // namespace

Result<QStringList> DatabaseConnect::updateBookShelf(const QString &searchTerm, const QStringList &productIds,
                                                     const BookshelfQueryState &state)
{
    const FilterClauses filter = filterClauses(state.filters);
    const Clause resource = resourceClause(state, filter.resourceList);
    // The same rows as "ProductId IN (ids)"; the set lives until the statement has run.
    const Sqlite::DecimalSet idsToShow = idSet(productIds);
    const Clause ids{QStringLiteral("in_decimal_set(ProductId, ?)"), {&idsToShow}};

    // Read-write, as the shelf's other product writes.
    Sqlite::Connection connection;
    if (!openDatabase(connection, Sqlite::OpenMode::ReadWrite))
        return Result<QStringList>::failure(QStringLiteral("product database cannot be opened: ") +
                                            connection.errorMessage());
    Clause statement = selection(searchTerm, filter, resource, ids);
    appendFolderCondition(statement, state, !searchTerm.isEmpty());
    appendSortOrder(statement, state.sortType);
    return run(connection, statement);
}
