#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// The shared filter selection (FilterState's three containers and the
// teacher's resource type) as the filter popover and the chip bar change it.
// No widget here; main queue only (the shelf query takes its snapshot there).
//
// An option counts as chosen while its selection key has an entry; a
// category's query values are always the union, in choice order, of the values
// of its options still chosen, so a value two chosen options share stays until
// both are unchosen.
namespace FilterSelection {

// The categories offered: "userAccSrvRes" → "contentFilter" of the filter data.
QVariantList categories();
// The selection key of option r of category h: the Cantor pairing of the two.
QString selectionKey(qint64 h, qint64 r);
// The query values of an option: the range cut at ",", each quoted (a quote
// inside doubled) except in the "teacherResources" category.
QStringList queryValues(const QString &categoryId, const QString &range);

// The teacher's resources category, known by its id "Resources"; its options
// set the resource type (by their ids, in every language) and never enter the
// three containers.
bool isResourcesCategory(const QVariantMap &category);
// 0, 1 or 2 for the options "Class Resources", "Teacher Resources", "My Resources".
std::optional<quint64> resourceTypeOfOption(const QVariantMap &option);

// Chosen: the key's entry; in the resources category, the type in force.
bool isChosen(qint64 h, qint64 r);
// Chooses or unchooses option r of category h; the resources category sets
// the resource type on a choice and ignores an unchoice.
void setChosen(qint64 h, qint64 r, bool chosen);
// A click on the option: chosen when it was not, and the reverse.
void toggle(qint64 h, qint64 r);
// Every option of category h chosen, or none (not the resources category).
void selectAll(qint64 h);
void selectNone(qint64 h);
// Unchooses the option of a chip; false (and nothing changed) when the key
// has no entry.
bool remove(const QString &key);
// Empties the three containers; the resource type stays.
void clearAll();

// Texts shown: the chip of a selection key (" name ", or the looked-up text of
// the download states), a category's title and an option's name.
QString chipTitle(const QString &key);
QString categoryTitle(const QVariantMap &category);
QString optionText(const QVariantMap &option);

} // namespace FilterSelection
