/*
 * Keeps the chosen filter options and the query values that follow from them in step. A choice is
 * stored in FilterState twice, as a pair of category and option index under its selection key and
 * as that key's place in the order of choice; after a change the category's query values are built
 * anew from both. The teacher's resources category goes another way and only sets the resource
 * type in BookshelfManager. The indexes are looked up in the current filter data each time, so an
 * index that no longer fits finds an empty map and is passed over.
 */
#include "core/bookshelf/FilterSelection.h"

#include "core/bookshelf/BookshelfManager.h"
#include "core/services/UtilityNetwork.h"
#include "core/state/FilterState.h"
#include "core/util/LocalizedStrings.h"

namespace {

const QString kFilterList = QStringLiteral("filterList");
const QString kId = QStringLiteral("id");
const QString kName = QStringLiteral("name");
const QString kRange = QStringLiteral("range");

QVariantMap categoryAt(const QVariantList &all, qint64 h)
{
    // An index out of range gives an empty map, which the callers take to mean that there is no
    // such category.
    return h >= 0 && h < all.size() ? all.at(h).toMap() : QVariantMap();
}

QVariantMap optionAt(const QVariantMap &category, qint64 r)
{
    const QVariantList options = category.value(kFilterList).toList();
    return r >= 0 && r < options.size() ? options.at(r).toMap() : QVariantMap();
}

// The resource types by the ids the filter service gives their options.
const char *const kResourceOptionIds[] = {"Class Resources", "Teacher Resources", "My Resources"};

std::pair<qint64, qint64> pairOf(const QVariant &entry)
{
    const QVariantList pair = entry.toList();
    // The pair of -1 fails both range checks in categoryAt and optionAt, so a missing or malformed
    // entry ends as an empty option.
    if (pair.size() != 2)
        return {-1, -1};
    return {pair.at(0).toLongLong(), pair.at(1).toLongLong()};
}

// The category's query values from the options of that id still chosen, in
// the order chosen: the first one's values as they are, each later one adding
// what is not yet listed.
void rebuildValues(const QVariantList &all, const QString &id)
{
    FilterState &state = FilterState::shared();
    const QVariantMap selection = state.dicFilterSelectionInfo().snapshot();
    QStringList list;
    bool first = true;
    for (const QString &key : state.arrFilterSelectionOrder().get()) {
        const auto [h, r] = pairOf(selection.value(key));
        const QVariantMap category = categoryAt(all, h);
        // The order list holds the keys of all categories together, so those of other categories
        // are skipped here.
        if (category.isEmpty() || category.value(kId).toString() != id)
            continue;
        const QVariantMap option = optionAt(category, r);
        if (option.isEmpty())
            continue;
        // With the ranges "1,2" and "2,3" chosen in that order, the list becomes '1', '2', '3':
        // the shared value is taken once, at its first place.
        const QStringList values = FilterSelection::queryValues(id, option.value(kRange).toString());
        if (first) {
            list = values;
            first = false;
            continue;
        }
        for (const QString &value : values) {
            if (!list.contains(value))
                list.append(value);
        }
    }
    // Without a value left, the category's key is removed and not kept with an empty list, so the
    // query map names only categories that have values.
    state.dicFilterForSQLQuery().modify([&](QVariantMap &query) {
        if (list.isEmpty())
            query.remove(id);
        else
            query.insert(id, list);
    });
}

void addEntry(const QString &key, qint64 h, qint64 r)
{
    FilterState &state = FilterState::shared();
    state.dicFilterSelectionInfo().setValue(key, QVariantList{h, r});
    state.arrFilterSelectionOrder().modify([&](QStringList &order) {
        // Removing before appending keeps the key in the order list once and moves it to the end,
        // even if it was there already.
        order.removeAll(key);
        order.append(key);
    });
}

void removeEntry(const QString &key)
{
    // The key has to leave both containers, as rebuildValues walks the order list and looks each
    // key up in the selection.
    FilterState &state = FilterState::shared();
    state.dicFilterSelectionInfo().remove(key);
    state.arrFilterSelectionOrder().modify([&](QStringList &order) { order.removeAll(key); });
}

void chooseResource(const QVariantMap &option)
{
    // An option whose id is not one of the three resource types leaves the type in force as it is.
    if (const auto type = FilterSelection::resourceTypeOfOption(option))
        BookshelfManager::singletonInstance()->setSelectedResourceType(*type);
}

// Every option of category h chosen or unchosen, its values rebuilt once.
void setAll(qint64 h, bool chosen)
{
    const QVariantList all = FilterSelection::categories();
    const QVariantMap category = categoryAt(all, h);
    if (category.isEmpty() || FilterSelection::isResourcesCategory(category))
        return;
    const qint64 count = category.value(kFilterList).toList().size();
    if (count == 0)
        return;
    // Options not yet chosen are added in the order the category lists them. Those chosen before
    // are skipped and so keep their earlier place in the order of choice.
    for (qint64 r = 0; r < count; ++r) {
        const QString key = FilterSelection::selectionKey(h, r);
        const bool present = FilterState::shared().dicFilterSelectionInfo().contains(key);
        if (chosen && !present)
            addEntry(key, h, r);
        else if (!chosen && present)
            removeEntry(key);
    }
    rebuildValues(all, category.value(kId).toString());
}

bool sameText(const QString &a, const char *b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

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
    // Two different pairs of non-negative indexes never share a key, and swapping them matters:
    // category 1 with option 2 gives 3 * 4 / 2 + 2 = 8, category 2 with option 1 gives 3 * 4 / 2 +
    // 1 = 7.
    return QString::number((h + r) * (h + r + 1) / 2 + r);
}

QStringList queryValues(const QString &categoryId, const QString &range)
{
    // Blanks around a comma are kept, and an empty range still gives one value, the empty text.
    // Outside "teacherResources", the range "a,O'Neil" ends as 'a' and 'O''Neil'.
    QStringList values = range.split(QLatin1Char(','));
    if (categoryId != QLatin1String("teacherResources")) {
        for (QString &value : values) {
            // Doubled inside its quotes, so the query reads the value back exactly.
            value.replace(QLatin1Char('\''), QLatin1String("''"));
            value = QLatin1Char('\'') + value + QLatin1Char('\'');
        }
    }
    return values;
}

bool isResourcesCategory(const QVariantMap &category)
{
    // For a user who is not a teacher, a category with this id is handled like any other and its
    // options do enter the containers.
    return sameText(category.value(kId).toString(), "Resources") && Utility::isUserTypeTeacher();
}

std::optional<quint64> resourceTypeOfOption(const QVariantMap &option)
{
    const QString id = option.value(kId).toString();
    // The position in kResourceOptionIds is the type number, so the order of that table must not
    // change. The ids are compared with their exact case.
    for (quint64 type = 0; type < 3; ++type) {
        if (id == QLatin1String(kResourceOptionIds[type]))
            return type;
    }
    return std::nullopt;
}

bool isChosen(qint64 h, qint64 r)
{
    const QVariantMap category = categoryAt(categories(), h);
    if (isResourcesCategory(category)) {
        // No type of 0 to 2 in force: no option ticked.
        const auto type = resourceTypeOfOption(optionAt(category, r));
        return type && *type == BookshelfManager::singletonInstance()->selectedResourceType();
    }
    return FilterState::shared().dicFilterSelectionInfo().contains(selectionKey(h, r));
}

void setChosen(qint64 h, qint64 r, bool chosen)
{
    const QVariantList all = categories();
    const QVariantMap category = categoryAt(all, h);
    const QVariantMap option = optionAt(category, r);
    // A pair that names no option is dropped before anything is stored, so no key is added for it.
    if (option.isEmpty())
        return;
    if (isResourcesCategory(category)) {
        // A single choice that cannot be emptied.
        if (chosen)
            chooseResource(option);
        return;
    }
    const QString key = selectionKey(h, r);
    // Asking for the state the option already has changes nothing; above all, a second choice does
    // not move the key to the end of the order.
    if (chosen == FilterState::shared().dicFilterSelectionInfo().contains(key))
        return;
    if (chosen)
        addEntry(key, h, r);
    else
        removeEntry(key);
    rebuildValues(all, category.value(kId).toString());
}

void toggle(qint64 h, qint64 r)
{
    const QVariantMap category = categoryAt(categories(), h);
    if (isResourcesCategory(category)) {
        // A click here always chooses, also on the option in force, since one resource type has to
        // stay selected.
        chooseResource(optionAt(category, r));
        return;
    }
    setChosen(h, r, !FilterState::shared().dicFilterSelectionInfo().contains(selectionKey(h, r)));
}

void selectAll(qint64 h)
{
    setAll(h, true);
}

void selectNone(qint64 h)
{
    setAll(h, false);
}

bool remove(const QString &key)
{
    FilterState &state = FilterState::shared();
    if (!state.dicFilterSelectionInfo().contains(key))
        return false;
    // The pair must be read before removeEntry, which deletes the entry it comes from; the
    // category is needed afterwards to rebuild its values.
    const auto [h, r] = pairOf(state.dicFilterSelectionInfo().value(key));
    removeEntry(key);
    const QVariantList all = categories();
    const QVariantMap category = categoryAt(all, h);
    // The entry goes even when the filter data no longer has its category. There is then no id
    // under which values could be rebuilt.
    if (!category.isEmpty())
        rebuildValues(all, category.value(kId).toString());
    return true;
}

void clearAll()
{
    FilterState &state = FilterState::shared();
    // The query values are derived from the other two containers, so the three are emptied
    // together and need no rebuild.
    state.dicFilterSelectionInfo().clear();
    state.arrFilterSelectionOrder().set({});
    state.dicFilterForSQLQuery().clear();
}

QString chipTitle(const QString &key)
{
    const auto [h, r] = pairOf(FilterState::shared().dicFilterSelectionInfo().value(key));
    const QString name = optionAt(categoryAt(categories(), h), r).value(kName).toString();
    const QString trimmed = name.trimmed();
    // The name is trimmed for the comparison only; the chip shows it untrimmed between two added
    // blanks. A key without an entry has an empty name and gives just the two blanks.
    if (sameText(trimmed, "Downloaded"))
        return CustomLocalizedString("ID_DOWNLOAD_FILTER_DOWNLOADED_TEXT");
    if (sameText(trimmed, "Pending Download"))
        return CustomLocalizedString("ID_DOWNLOAD_FILTER_PENDING_DOWNLOAD_TEXT");
    return QLatin1Char(' ') + name + QLatin1Char(' ');
}

QString categoryTitle(const QVariantMap &category)
{
    const QString title = category.value(QStringLiteral("title")).toString();
    return sameText(title, "Download Status") ? CustomLocalizedString("ID_DOWNLOAD_FILTER_TITLE_TEXT") : title;
}

QString optionText(const QVariantMap &option)
{
    const QString name = option.value(kName).toString();
    if (sameText(name, "Downloaded"))
        return CustomLocalizedString("ID_DOWNLOAD_FILTER_DOWNLOADED_TEXT");
    if (sameText(name, "Pending Download"))
        return CustomLocalizedString("ID_DOWNLOAD_FILTER_PENDING_DOWNLOAD_TEXT");
    return name;
}

} // namespace FilterSelection
