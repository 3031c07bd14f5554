#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

// The shared filter selection (FilterState's three containers and the
// teacher's resource type) as the filter popover and the chip bar change it.
// Main queue only.
namespace FilterSelection {

// The categories offered: "userAccSrvRes" → "contentFilter" of the filter data.
QVariantList categories();
// The selection key of option r of category h: the Cantor pairing of the two.
QString selectionKey(qint64 h, qint64 r);
// The query values of an option: the range cut at ",", each quoted except in
// the "teacherResources" category.
QStringList queryValues(const QString &categoryId, const QString &range);
// The resources category (teachers only): a single choice kept apart.
bool isResourcesCategory(const QVariantMap &category);

bool isChosen(qint64 h, qint64 r);
// Chooses or unchooses option r of category h; the resources category sets
// the resource type instead.
void setChosen(qint64 h, qint64 r, bool chosen);
void toggle(qint64 h, qint64 r);
// The option's name for a selection key in force; empty when it is unknown.
QString optionName(const QString &key);
// Unchooses the option of a selection key: entry, key and values.
void remove(const QString &key);
// Empties the three containers.
void clearAll();

} // namespace FilterSelection
