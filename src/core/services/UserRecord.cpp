/*
 * Moves the user's details from a token reply into the application settings, and takes them out
 * again together with the password, the token and the synchronisation state. Both directions
 * gather their settings changes in one modify call and save afterwards. The two key lists belong
 * together: an entry recorded by the first function outlives the sign-out unless the second one
 * also names it.
 */
#include "core/services/UserRecord.h"

#include "core/services/SavedCredentials.h"
#include "core/state/Language.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"

#include <utility>

namespace UserRecord {

void recordUserInformation(const QVariantMap &tokenReply)
{
    // A reply without "userdetail" gives an empty map, not an error: the user name then becomes
    // "(null)" and each of the other entries below is removed.
    const QVariantMap userDetail = tokenReply.value(QStringLiteral("userdetail")).toMap();
    const QVariant userName = userDetail.value(QStringLiteral("userName"));
    // A missing name is stored as "(null)", which the validity test reads as no name.
    const QString userNameText =
        userName.isValid() && !userName.isNull() ? userName.toString().toLower() : QStringLiteral("(null)");
    // The screen type sits one level deeper, under "userAttribute"; if that level is missing, the
    // value is invalid and the entry is removed.
    const QVariant screenType =
        userDetail.value(QStringLiteral("userAttribute")).toMap().value(QStringLiteral("deviceViewName"));

    const std::pair<const char *, QVariant> entries[] = {
        {"ID_USER_SCREEN_TYPE", screenType},
        {"ID_USERDETAIL_FIRST_NAME", userDetail.value(QStringLiteral("firstName"))},
        {"ID_USERDETAIL_LAST_NAME", userDetail.value(QStringLiteral("lastName"))},
        {"ID_USERDETAIL_TENANT_ID", userDetail.value(QStringLiteral("tenantId"))},
        {"ID_USERDETAIL_TENANT_NAME", userDetail.value(QStringLiteral("tenantName"))},
        {"ID_USERDETAIL_TITLE", userDetail.value(QStringLiteral("title"))},
        {"ID_USERDETAIL_TYPE", userDetail.value(QStringLiteral("type"))},
        {"ID_USERDETAIL_USER_NAME", userNameText},
        {"ID_USERDETAIL_USER_STATUS", userDetail.value(QStringLiteral("userStatus"))},
        {"ID_USERDETAIL_USER_GUID", userDetail.value(QStringLiteral("guid"))},
    };
    SettingsStore &settings = SettingsStore::shared();
    settings.dicAppSettings().modify([&](QVariantMap &values) {
        for (const auto &[messageKey, value] : entries) {
            // The looked-up text is the settings key, so readers have to look up the same message
            // key; the role tests do so with ID_USERDETAIL_TYPE.
            const QString key = CustomLocalizedString(messageKey);
            // A JSON null is no value: it removes the entry like a missing field.
            if (value.isValid() && !value.isNull())
                values.insert(key, value);
            else
                values.remove(key);
        }
    });
    // Saved after modify returns, so that the written settings hold the complete new set of
    // entries.
    settings.saveAppSettings();
}

void clearUserInformation()
{
    // These names pass through CustomLocalizedString before removal, while those in the second
    // list are settings keys as they stand. A key put into the wrong list would leave its entry
    // behind. ID_TOKEN is removed here although recordUserInformation does not write it.
    const char *messageKeys[] = {"ID_USERDETAIL_FIRST_NAME",
                                 "ID_USERDETAIL_LAST_NAME",
                                 "ID_USERDETAIL_TENANT_ID",
                                 "ID_USERDETAIL_TENANT_NAME",
                                 "ID_USERDETAIL_TITLE",
                                 "ID_USERDETAIL_TYPE",
                                 "ID_USERDETAIL_USER_NAME",
                                 "ID_USERDETAIL_USER_STATUS",
                                 "ID_USERDETAIL_USER_GUID",
                                 "ID_USER_SCREEN_TYPE",
                                 "ID_TOKEN"};
    const char *literalKeys[] = {
        SettingsKeys::kCredentials, SettingsKeys::kAssignedProducts, SettingsKeys::kCurrentUpdatesCount,
        "NOTIFICATION_RESPONSE",    "ASSIGNMENT_RESPONSE",           "PollData"};
    SettingsStore &settings = SettingsStore::shared();
    settings.dicAppSettings().modify([&](QVariantMap &values) {
        for (const char *key : messageKeys)
            values.remove(CustomLocalizedString(key));
        for (const char *key : literalKeys)
            values.remove(QString::fromLatin1(key));
    });
    // The saved secrets are removed through SavedCredentials, apart from the copies in the
    // session, which are emptied separately below.
    SavedCredentials::removePassword();
    SavedCredentials::removeToken();
    SessionState &session = SessionState::shared();
    session.setStrPassword({});
    settings.saveAppSettings();
    session.setIsSyncOnly(false);
    // With this flag down, the assessment step in UserLoginServices no longer starts a reader
    // engine check and reports false at once, unless the assessment check applies.
    session.setIsSynchingInProgress(false);
    session.setStrToken({});
}

} // namespace UserRecord
