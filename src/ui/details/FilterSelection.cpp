/*
 * Translates between positions in the filter data (category h, option r) and the chosen filters
 * kept in FilterState. An ordinary choice is stored three ways: its key with the pair, the key's
 * place in the order of choosing, and its values in the query under the category's id; setChosen
 * changes the three together. A teacher's resources category bypasses them and sets the
 * bookshelf's resource type. Nothing is cached here, so every answer follows the current filter
 * data.
 */
#include "ui/details/FilterSelection.h"

#include "core/app/ApplicationRoot.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/services/UtilityNetwork.h"
#include "core/state/FilterState.h"
#include "core/util/LocalizedStrings.h"

namespace {

const QString kFilterList = QStringLiteral("filterList");

// A position outside the list gives an empty map, which the callers take as no such category;
// optionAt does the same for options.
QVariantMap categoryAt(qint64 h)
{
    const QVariantList all = FilterSelection::categories();
    return h >= 0 && h < all.size() ? all.at(h).toMap() : QVariantMap();
}

QVariantMap optionAt(const QVariantMap &category, qint64 r)
{
    const QVariantList options = category.value(kFilterList).toList();
    return r >= 0 && r < options.size() ? options.at(r).toMap() : QVariantMap();
}

// Indexed by the resource type, so the order matters, and the count must match the checks against
// 3 below.
const char *const kResourceTexts[] = {"ID_CLASS_RESOURCES_FILTER_TEXT", "ID_TECHER_RESOURCES_FILTER_TEXT",
                                      "ID_MY_RESOURCES_FILTER_TEXT"};

} // namespace

namespace FilterSelection {

QVariantList categories()
{
    return FilterState::shared()
        .dicFilterInfo()
        .value(QStringLiteral("userAccSrvRes"))
        .toMap()
        .value(QStringLiteral("contentFilter"))
        .toList();
}

QString selectionKey(qint64 h, qint64 r)
{
    // Both orders of a pair get their own key: h = 1, r = 2 gives 3 × 4 / 2 + 2 = 8, while h = 2,
    // r = 1 gives 7.
    return QString::number((h + r) * (h + r + 1) / 2 + r);
}

QStringList queryValues(const QString &categoryId, const QString &range)
{
    // The range "a,b" becomes 'a' and 'b' with their quotes, or plain a and b for
    // "teacherResources". setChosen adds and removes by this exact text, so both directions must
    // build it here.
    QStringList values = range.split(QLatin1Char(','));
    if (categoryId != QLatin1String("teacherResources")) {
        for (QString &value : values)
            value = QLatin1Char('\'') + value + QLatin1Char('\'');
    }
    return values;
}

bool isResourcesCategory(const QVariantMap &category)
{
    // For a user who is not a teacher the same category is an ordinary one, with keys and query
    // values.
    return Utility::isUserTypeTeacher() &&
           category.value(QStringLiteral("id"))
                   .toString()
                   .compare(CustomLocalizedString("ID_RESOURCES_FILTER_TEXT"), Qt::CaseInsensitive) == 0;
}

bool isChosen(qint64 h, qint64 r)
{
    const QVariantMap category = categoryAt(h);
    if (isResourcesCategory(category)) {
        const quint64 type = ApplicationRoot::bookshelf()->selectedResourceType();
        // A type of 3 or more has no text in the table, so no option counts as chosen.
        return type < 3 && optionAt(category, r).value(QStringLiteral("name")).toString() ==
                               CustomLocalizedString(kResourceTexts[type]);
    }
    return FilterState::shared().dicFilterSelectionInfo().contains(selectionKey(h, r));
}

void setChosen(qint64 h, qint64 r, bool chosen)
{
    const QVariantMap category = categoryAt(h);
    const QVariantMap option = optionAt(category, r);
    // Positions the filter data no longer holds change nothing.
    if (option.isEmpty())
        return;
    if (isResourcesCategory(category)) {
        // A single choice: the option named becomes the resource type.
        if (!chosen)
            return;
        const QString name = option.value(QStringLiteral("name")).toString();
        for (quint64 type = 0; type < 3; ++type) {
            if (name.compare(CustomLocalizedString(kResourceTexts[type]), Qt::CaseInsensitive) == 0) {
                ApplicationRoot::bookshelf()->setSelectedResourceType(type);
                return;
            }
        }
        return;
    }
    FilterState &state = FilterState::shared();
    const QString key = selectionKey(h, r);
    // Leaving when the state already fits keeps a key from being appended to the order twice.
    if (chosen == state.dicFilterSelectionInfo().contains(key))
        return;
    const QString id = category.value(QStringLiteral("id")).toString();
    const QStringList values = queryValues(id, option.value(QStringLiteral("range")).toString());
    if (chosen) {
        // The pair is kept as the value, so optionName and remove get from a key back to its
        // option without undoing the pairing.
        state.dicFilterSelectionInfo().setValue(key, QVariantList{h, r});
        state.arrFilterSelectionOrder().modify([&](QStringList &order) { order.append(key); });
        state.dicFilterForSQLQuery().modify([&](QVariantMap &query) {
            QStringList list = query.value(id).toStringList();
            for (const QString &value : values) {
                // Options may share a value; the query lists it once.
                if (!list.contains(value))
                    list.append(value);
            }
            query.insert(id, list);
        });
        return;
    }
    state.dicFilterSelectionInfo().remove(key);
    state.arrFilterSelectionOrder().modify([&](QStringList &order) { order.removeAll(key); });
    state.dicFilterForSQLQuery().modify([&](QVariantMap &query) {
        QStringList list = query.value(id).toStringList();
        for (const QString &value : values)
            list.removeAll(value);
        // A category without values leaves the query altogether, so no empty list stays under its
        // id.
        if (list.isEmpty())
            query.remove(id);
        else
            query.insert(id, list);
    });
}

void toggle(qint64 h, qint64 r)
{
    // In the resources category, toggling the chosen option leaves it chosen, as unchoosing is
    // ignored there.
    setChosen(h, r, !isChosen(h, r));
}

QString optionName(const QString &key)
{
    const QVariantList pair = FilterState::shared().dicFilterSelectionInfo().value(key).toList();
    // An unknown key yields an empty list and so an empty name.
    if (pair.size() != 2)
        return {};
    return optionAt(categoryAt(pair.at(0).toLongLong()), pair.at(1).toLongLong())
        .value(QStringLiteral("name"))
        .toString();
}

void remove(const QString &key)
{
    const QVariantList pair = FilterState::shared().dicFilterSelectionInfo().value(key).toList();
    if (pair.size() == 2)
        setChosen(pair.at(0).toLongLong(), pair.at(1).toLongLong(), false);
    // A key whose option is no longer listed still leaves the selection.
    FilterState::shared().dicFilterSelectionInfo().remove(key);
    FilterState::shared().arrFilterSelectionOrder().modify([&](QStringList &order) { order.removeAll(key); });
}

void clearAll()
{
    FilterState &state = FilterState::shared();
    // The teacher's resource type is not among these and stays as it was.
    state.dicFilterSelectionInfo().clear();
    state.arrFilterSelectionOrder().set({});
    state.dicFilterForSQLQuery().clear();
}

} // namespace FilterSelection
