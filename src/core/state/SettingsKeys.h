#pragma once

// Names of the settings files and of the literal settings keys. Keys that are
// looked-up message texts ("ID_TOKEN", "ID_USERDETAIL_USER_NAME", …) are
// formed with CustomLocalizedString at the point of use.
namespace SettingsFiles {
inline constexpr char kSettings[] = ".Settings.plist";
inline constexpr char kTenantConfig[] = ".TenantConfig.plist";
inline constexpr char kTenantModuleConfig[] = ".TenantModuleConfig.plist";
} // namespace SettingsFiles

namespace SettingsKeys {
inline constexpr char kCredentials[] = "credentials";
inline constexpr char kAssignedProducts[] = "ASSIGNED_PRODUCTS";
inline constexpr char kAppleLanguage[] = "AppleLanguage";
inline constexpr char kSyncDateTime[] = "SYNCDATETIME";
inline constexpr char kReaderVersion[] = "ReaderVersion";
inline constexpr char kAssessmentPlayerVersion[] = "AssessmentPlayerVersion";
inline constexpr char kHideTitleAndAuthorInfo[] = "HideTitleAndAuthorInfo";
// The signed-in user's name: the text of "ID_USERDETAIL_USER_NAME" in every
// string table, fixed here for code that must not depend on the language.
inline constexpr char kUserName[] = "userName";
inline constexpr char kCurrentUpdatesCount[] = "CurrentUpdatesCount";
inline constexpr char kSavedSSOLoginData[] = "SavedSSOLoginData";
} // namespace SettingsKeys

// Keys of the start-up configuration table (dicParseXMLElements).
namespace PathConfigKeys {
inline constexpr char kAppName[] = "AppName";
inline constexpr char kDeviceType[] = "DeviceType";
inline constexpr char kAppID[] = "AppID";
inline constexpr char kConfigurationHost[] = "ConfigurationHost";
// Lets plain http go to a loopback host (the demo server); off unless set.
inline constexpr char kAllowLoopbackHttp[] = "AllowLoopbackHttp";
// The storage hosts that sessions of the storage-host trust delegate may reach
// over TLS (names separated by commas or blanks); none unless set.
inline constexpr char kStorageHosts[] = "StorageHosts";
// The host name of the product's public web site (the powered-by link).
inline constexpr char kPublicSiteHost[] = "PublicSiteHost";
inline constexpr char kLoginViewVisibilty[] = "LoginViewVisibilty";
inline constexpr char kRegisterUserVisibilty[] = "RegisterUserVisibilty";
inline constexpr char kForgotPasswordVisibilty[] = "ForgotPasswordVisibilty";
inline constexpr char kLoginWithCleverVisibility[] = "LoginWithCleverVisibility";
inline constexpr char kLoginWithDunmereSSOVisibility[] = "LoginWithDunmereSSOVisibility";
inline constexpr char kLoginWithORTAVisibility[] = "LoginWithORTAVisibility";
inline constexpr char kPoweredByLinkVisibility[] = "PoweredByLinkVisibility";
inline constexpr char kReaderAudioRecorderTeacherSubmissionVisibility[] =
    "ReaderAudioRecorderTeacherSubmissionVisibility";
} // namespace PathConfigKeys
