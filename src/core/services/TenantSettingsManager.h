#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// Feature ids of the tenant's module configuration ("visibilty" spelled as
// the server spells it, in the ids as well).
namespace FeatureIds {
inline constexpr char kAccountOptionVisibilty[] = "AccountOptionVisibilty";
inline constexpr char kAssessmentVisibilty[] = "AssessmentVisibilty";
inline constexpr char kAssignmentViewVisibilty[] = "AssignmentViewVisibilty";
inline constexpr char kClassResourcesVisibility[] = "ClassResourcesVisibility";
inline constexpr char kCorvelVisibility[] = "CorvelVisibility";
inline constexpr char kEnableTimerBasedSync[] = "EnableTimerBasedSync";
inline constexpr char kFiltersVisibilty[] = "FiltersVisibilty";
inline constexpr char kGotoAdminVisibilty[] = "GotoAdminVisibilty";
inline constexpr char kHeaderUserProfileImageVisibilty[] = "HeaderUserProfileImageVisibilty";
inline constexpr char kLexileSortVisibilty[] = "LexileSortVisibilty";
inline constexpr char kMobihelp[] = "Mobihelp";
inline constexpr char kMultiLanguageVisibility[] = "MultiLanguageVisibility";
inline constexpr char kMyResourcesVisibility[] = "MyResourcesVisibility";
inline constexpr char kNameAndProfilePicVisibility[] = "NameAndProfilePicVisibility";
inline constexpr char kNotificationsVisibilty[] = "NotificationsVisibilty";
inline constexpr char kProductOrderSortVisibilty[] = "ProductOrderSortVisibilty";
inline constexpr char kRecentSortVisibilty[] = "RecentSortVisibilty";
inline constexpr char kSearchVisibilty[] = "SearchVisibilty";
inline constexpr char kStudentAnalyticsOptionVisibility[] = "StudentAnalyticsOptionVisibility";
inline constexpr char kStudentSortByVisibility[] = "StudentSortByVisibility";
inline constexpr char kTeacherNotificationsVisibilty[] = "TeacherNotificationsVisibilty";
inline constexpr char kTeacherResourcesVisibility[] = "TeacherResourcesVisibility";
inline constexpr char kTeacherSortByVisibility[] = "TeacherSortByVisibility";
inline constexpr char kTitleSortVisibilty[] = "TitleSortVisibilty";
} // namespace FeatureIds

// Decides whether a fetched tenant configuration is applied at once or needs
// the user signed out and in again, keeps the module configuration and answers
// whether a feature is on. Holds no state: the stored configurations live in
// the settings store (core/state) and its files.
class TenantSettingsManager
{
public:
    TenantSettingsManager() = delete;

    // True when the configuration is applied now. False when it differs from
    // the stored one while a user is signed in: nothing is applied, and the
    // reset (stored configuration emptied, sign-out keeping the credentials,
    // automatic sign-in) is queued on the main queue. Runs on the sign-in
    // chain's queue.
    static bool setTenantConfigurationInformation(const std::optional<QVariantMap> &configuration);
    // Keeps the switches of "object" → "configDeviceJson" (a JSON text); a
    // reply without a usable text leaves the switches as they were.
    static void setTenantModuleConfigurationInformation(const QVariantMap &reply);
    static bool isFeatureAvailable(const QString &featureId);
    static bool isFeatureAvailable(const char *featureId) { return isFeatureAvailable(QLatin1String(featureId)); }
    // No feature needs further configuration.
    static bool areConfigurationsAvailableForFeature(const QString &featureId);

    // Deep equality with the platform's number rules: 1, 1.0 and true are
    // equal; texts by their characters; lists in order.
    static bool isEqualConfiguration(const QVariant &a, const QVariant &b);
    // The platform's boolean reading of a flag: a number is on when not zero;
    // a text when, after leading blanks, it begins with Y, y, T, t or 1-9.
    static bool boolValue(const QVariant &value);
};
