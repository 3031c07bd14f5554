#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

// The top bar's item table: one record (a QVariantMap with the keys "Element",
// "Title", "BadgeCount", "Image", "BGImage", "selectedImage", "selectedBGImage",
// "Tag" and "Width") per item, in layout order from the right edge.
namespace HeaderItems {

enum Tag : int {
    TagProfile = 0,
    TagSync = 1,
    TagHomework = 2,
    TagAssessment = 3,
    TagAdmin = 4,
    TagNotifications = 5,
    TagLibrary = 6,
};

inline constexpr char kProfileElement[] = "Header_Profile";

// The badge text of a counter value: "" for zero, missing, empty, "null" or "(null)".
QString badgeText(const QVariant &counter);
// The text a badge shows for a non-empty count: "99+" above 99.
QString displayedBadge(const QString &count);
// The counter key of an item tag ("unSeenAssignmentCount" for 2 …), empty for items without one.
QString counterKeyForTag(int tag);

// A fresh record of the item of that tag, its title looked up and its badge
// taken from the given counters.
QVariantMap record(int tag, const QVariantMap &counters);

// The table for the signed-in user: profile, sync, the items of the user's
// role and the tenant's switches, library. The assessment rule is asked only
// where the selection needs it.
QList<QVariantMap> buildOptions(const QVariantMap &counters, const std::function<bool()> &assessmentRule);

} // namespace HeaderItems
