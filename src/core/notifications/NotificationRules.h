#pragma once

#include "core/productdb/NotificationVO.h"

#include <QString>

// The notification popover's decisions, as pure functions: which icon and
// action a record gets, how high its row is, how the mark-all button looks,
// and what a click on a row opens.
namespace NotificationRules {

// Category index 0 to 7: "Product" 0, "CONTENT" 1, "Assignment" 2, "HOMEWORK" 3,
// "Individual" 4, "Assessment" 5, "Blog" 6, "Collaboration" 7, "Bulkproduct"
// 0; anything else (exact comparison) 4.
int categoryIndex(const QString &category);
// The icon of a category index; empty above 7.
QString categoryImage(int categoryIndex);
// Action index 0 to 6 of the entity type: "Assessment" 0, "Assignment" 1,
// "Blog" 2, "Collaboration" 3, "Product" and "PRODUCTEXPIRATION" 4; the
// empty text and anything else 6.
int actionIndex(const QString &entityType);
// "none" and "delete" (exact) have no arrow; their texts get its 20 points.
int extraTextWidth(const QString &actionName);
// The details show when the description differs from the message and is valid text.
bool showsDetails(const NotificationVO &record);

// Row height from the measured heights of the message and the details (0
// when hidden): base (159 product, 84 basic) + ceil(message) - 16
// (+ ceil(details) + 5 when shown).
int rowHeight(bool productRow, double messageHeight, bool detailsShown, double detailsHeight);

struct MarkAllButton
{
    bool enabled;
    double alpha;
};
// Enabled at full opacity only while something is unread.
MarkAllButton markAllButton(qint64 unreadCount);

// What a click on a row does.
enum class Outcome {
    Nothing,
    OpenInLibrary,     // the entity id, through the library when it is on top
    OpenFeature,       // the portal's homework (1) or assessment (2) view
    AssignmentMissing, // the alert "ID_ASSIGNMENT_NOT_FOUND_MSG"
};
struct Decision
{
    Outcome outcome = Outcome::Nothing;
    int featureType = 0;
    QString id;
};
// The decision for a record whose row has that action index.
Decision decide(int actionIndex, const NotificationVO &record);

} // namespace NotificationRules
