/*
 * Decides which items the top bar offers and describes each one as a record. buildOptions chooses
 * the tags by user role and tenant switches, record fills a map from the static table, and the
 * badge text comes from the caller's counters. Nothing is kept between calls, so a changed role,
 * switch or counter takes effect only when the caller builds the table again.
 */
#include "ui/header/HeaderItems.h"

#include "core/services/TenantSettingsManager.h"
#include "core/services/UtilityNetwork.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/Validity.h"

namespace HeaderItems {

namespace {

// The fixed part of an item's record; an empty image name means that the item has no such picture.
struct Kind
{
    int tag;
    const char *element;
    int width;
    const char *titleKey; // none for the profile item
    const char *image;
    const char *bgImage;
    const char *selectedImage;
};

// Searched by tag, so the order of rows does not matter here: the layout order comes from
// buildOptions.
constexpr Kind kKinds[] = {
    {TagProfile, kProfileElement, 140, nullptr, "", "", ""},
    {TagSync, "Header_Sync", 60, "ID_LABEL_SYNC_TEXT", "", "sync_icon", ""},
    {TagHomework, "Header_Assignment", 80, "ID_LABEL_HOMEWORK_TEXT", "AssignmentNormal", "", "AssignmentSelected"},
    {TagAssessment, "Header_Assessment", 80, "ID_LABEL_ASSESSMENT_TEXT", "AssessmentNormal", "", "AssessmentSelected"},
    {TagAdmin, "Header_Admin", 60, "ID_OPTION_ADMIN", "AdminNormal", "", "AdminSelected"},
    {TagNotifications, "Header_Notification", 80, "ID_LABEL_NOTIFICATION_TEXT", "NotificationNormal", "",
     "NotificationSelected"},
    {TagLibrary, "Header_Library", 65, "ID_LABEL_LIBRARY", "LibrarySelected", "", "LibrarySelected"},
};

bool on(const char *feature)
{
    return TenantSettingsManager::isFeatureAvailable(feature);
}

} // namespace

QString badgeText(const QVariant &counter)
{
    // A missing value formats as "(null)", which the validity test refuses.
    const QString text = counter.isValid() && !counter.isNull() ? counter.toString() : QStringLiteral("(null)");
    // A counter of 0 gives the same empty text whether it is stored as a number or as a string,
    // because the comparison is made on its text form.
    if (text == QLatin1String("0") || !Validity::isStringValid(text))
        return {};
    return text;
}

QString displayedBadge(const QString &count)
{
    // "99" stays as it is and "100" becomes "99+"; text that is not a number converts to 0 and
    // passes unchanged.
    return count.toInt() > 99 ? QStringLiteral("99+") : count;
}

QString counterKeyForTag(int tag)
{
    switch (tag) {
    case TagHomework:
        return QStringLiteral("unSeenAssignmentCount");
    case TagAssessment:
        return QStringLiteral("unAttemptedAssessmentCount");
    case TagNotifications:
        return QStringLiteral("unReadNotificationCount");
    default:
        // record() takes the empty key to mean that the item has no badge and skips the lookup.
        return {};
    }
}

// For tag 2 and an "unSeenAssignmentCount" of 120, the record holds the element
// "Header_Assignment", the width 80 and the badge count "120": the count is not capped here. An
// unknown tag gives an empty map.
QVariantMap record(int tag, const QVariantMap &counters)
{
    for (const Kind &kind : kKinds) {
        if (kind.tag != tag)
            continue;
        const QString counterKey = counterKeyForTag(tag);
        return {
            {QStringLiteral("Element"), QString::fromLatin1(kind.element)},
            {QStringLiteral("Title"), kind.titleKey ? CustomLocalizedString(kind.titleKey) : QString()},
            {QStringLiteral("BadgeCount"), counterKey.isEmpty() ? QString() : badgeText(counters.value(counterKey))},
            {QStringLiteral("Image"), QString::fromLatin1(kind.image)},
            {QStringLiteral("BGImage"), QString::fromLatin1(kind.bgImage)},
            {QStringLiteral("selectedImage"), QString::fromLatin1(kind.selectedImage)},
            {QStringLiteral("selectedBGImage"), QString()},
            {QStringLiteral("Tag"), kind.tag},
            {QStringLiteral("Width"), kind.width},
        };
    }
    return {};
}

// The rule must be callable for anyone but a student, since calling an empty std::function throws.
QList<QVariantMap> buildOptions(const QVariantMap &counters, const std::function<bool()> &assessmentRule)
{
    QList<QVariantMap> options{record(TagProfile, counters), record(TagSync, counters)};
    // The switch names are lookup keys and must stay spelled exactly as they are; a corrected
    // spelling would ask for another feature.
    if (Utility::isUserTypeStudent()) {
        if (on("NotificationsVisibilty"))
            options.append(record(TagNotifications, counters));
        if (on("AssessmentVisibilty"))
            options.append(record(TagAssessment, counters));
        if (on("AssignmentViewVisibilty"))
            options.append(record(TagHomework, counters));
    } else if (Utility::isUserTypeTeacher()) {
        if (on("TeacherNotificationsVisibilty"))
            options.append(record(TagNotifications, counters));
        // The switch is tested first, so the rule is not asked when the switch is off.
        if (on("AssessmentVisibilty") && assessmentRule())
            options.append(record(TagAssessment, counters));
        if (on("GotoAdminVisibilty"))
            options.append(record(TagAdmin, counters));
    } else if (assessmentRule()) {
        options.append(record(TagAssessment, counters));
    } else {
        // Reached only when the rule said no, so a user who is neither student nor teacher gets
        // the assessment item or the admin item, not both.
        const UserRoleType role = Utility::UserType();
        if ((role == UserRoleDistrictAdmin || role == UserRoleSchoolAdmin) && on("GotoAdminVisibilty"))
            options.append(record(TagAdmin, counters));
    }
    options.append(record(TagLibrary, counters));
    return options;
}

} // namespace HeaderItems
