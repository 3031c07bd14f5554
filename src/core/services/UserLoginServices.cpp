/*
 * Runs the package checks in a chain that passes one completion along: the Corvel check when it
 * applies, then the assessment step, which picks the assessment player, the reader engine or an
 * immediate false. The choice depends on tenant features, the stored user type, the assigned
 * product ids and the session flags. A separate path sends the learning-record sign-in event,
 * using the action type kept in the token service info.
 */
#include "core/services/UserLoginServices.h"

#include "core/services/PackageChecks.h"
#include "core/services/ServicesDataInfo.h"
#include "core/services/TenantSettingsManager.h"
#include "core/services/WebServices.h"
#include "core/state/Language.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsStore.h"
#include "core/ui/UiServices.h"
#include "core/ui/UtilityLoaders.h"
#include "platform/MainQueue.h"

namespace {

QObject *mainContentView()
{
    // Null while there is no screen platform; both loader calls pass the result on as it is.
    ScreenPlatform *screens = UiServices::screens();
    return screens ? screens->mainContentView() : nullptr;
}

void showLoader(const char *messageKey)
{
    Utility::startHSLoaderInView(mainContentView(), CustomLocalizedString(messageKey), QString());
}

bool userIsLearnerOrTeacher()
{
    // The settings key and the role values are all looked up through CustomLocalizedString, so the
    // stored type must equal the looked-up text, not the "ID_..." name.
    const QString type = SettingsStore::shared().dicAppSettings().string(CustomLocalizedString("ID_USERDETAIL_TYPE"));
    for (const char *role :
         {"ID_USER_LEARNER_TYPE", "ID_USER_IND_LEARNER_TYPE", "ID_USER_TEACHER_TYPE", "ID_USER_IND_TEACHER_TYPE"}) {
        if (type == CustomLocalizedString(role))
            return true;
    }
    return false;
}

} // namespace

void UserLoginServices::callforApplicationPackagesDownloadWithCompletion(const Completion &completion)
{
    const QString corvel = QStringLiteral("CorvelVisibility");
    // All four conditions must hold. The tests stop at the first false one, so the registry and
    // the stored user type are read only for a tenant that has the feature and its configurations.
    const bool corvelApplies = TenantSettingsManager::isFeatureAvailable(corvel) &&
                               TenantSettingsManager::areConfigurationsAvailableForFeature(corvel) &&
                               !WebServices::singletonInstance()->arrUserProductIDs().get().isEmpty() &&
                               userIsLearnerOrTeacher();
    if (!corvelApplies) {
        callAssessmentToDownloadWithCompletionBlock(completion);
        return;
    }
    // Signed out, the chain ends here: neither the assessment step nor the completion runs.
    if (!SessionState::shared().isUserLoggedIn())
        return;
    showLoader("ID_CORVEL_CHECK_UPDATE_MESSAGE");
    // The assessment step follows whether the Corvel check succeeded or not.
    packageChecks().getCorvelPlayer([completion](bool) { callAssessmentToDownloadWithCompletionBlock(completion); });
}

void UserLoginServices::callAssessmentToDownloadWithCompletionBlock(const Completion &completion)
{
    SessionState &session = SessionState::shared();
    const bool assessmentApplies = TenantSettingsManager::isFeatureAvailable(QStringLiteral("AssessmentVisibilty")) &&
                                   session.strDeviceType() == QLatin1String("iOS");
    // The assessment check takes precedence: when it applies, the reader engine check is not
    // reached even during a synchronisation.
    if (assessmentApplies) {
        if (!session.isUserLoggedIn())
            return;
        showLoader("ID_ASSESSMENT_CHECK_UPDATE_MESSAGE");
        packageChecks().getAssessmentPlayer(completion);
        return;
    }
    if (session.isSynchingInProgress()) {
        showLoader("ID_READER_UPDATE_CHECK_AVAILABILITY");
        packageChecks().getUpdatedReaderService(QStringLiteral("ostrel"), true, completion);
        return;
    }
    // Calling an empty std::function throws, so a caller may pass none.
    if (completion)
        completion(false);
    Utility::stopHSLoaderInView(mainContentView());
}

void UserLoginServices::generateTincanLoginData()
{
    // A missing or non-numeric action type converts to 0, which the test below turns away.
    const quint64 action = ServicesDataInfo::sharedInstance()
                               ->getTokenServiceInfo()
                               .value(QStringLiteral("userLoginActionType"))
                               .toULongLong();
    if (action != 1 && action != 4)
        return;
    MainQueue::async([] { packageChecks().setTinCanForUserLoginAndLogout(QStringLiteral("login")); });
}
