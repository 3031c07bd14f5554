// Sign-in, sign-out and automatic sign-in of the shared state object.
#include "core/app/DodiziManager.h"
#include "core/packages/ReaderEngineInstall.h"

#include "core/services/SSOLoginData.h"
#include "core/services/SavedCredentials.h"
#include "core/services/ServicesLog.h"
#include "core/services/SessionDependencies.h"
#include "core/services/SessionShelf.h"
#include "core/services/UserRecord.h"
#include "core/services/UtilityNetwork.h"
#include "core/state/Language.h"
#include "core/ui/KLAlert.h"
#include "core/ui/PresentationStack.h"
#include "core/ui/ReaderScreen.h"
#include "core/ui/ScreenInterfaces.h"
#include "core/ui/UiServices.h"
#include "core/ui/UtilityLoaders.h"
#include "core/ui/UtilityScreens.h"
#include "core/util/Validity.h"
#include "platform/MainQueue.h"

#include <QFile>

namespace {

constexpr int kUserLoginActionSignIn = 1;
constexpr int kUserLoginActionSingleSignOn = 4;

QObject *mainContentView()
{
    ScreenPlatform *screens = UiServices::screens();
    return screens ? screens->mainContentView() : nullptr;
}

// The settings key is the looked-up text of this message, not its identifier.
// SplashLaunch::chooseWay tests the same key, so the two have to change together.
QString storedUserName()
{
    return DodiziManager::singletonInstance()->dicAppSettings().string(
        CustomLocalizedString("ID_USERDETAIL_USER_NAME"));
}

// Decides both where the credentials come from and which action number is sent, so
// autoLoginWithDelay and proceedForLoginWithUsername must use the same test.
bool savedSignOnIsDunmere()
{
    return SSOLoginData::sharedInstance()->loginType() == SSOLoginTypeDunmere;
}

} // namespace

void DodiziManager::recordUserInformation(const QVariantMap &tokenReply)
{
    UserRecord::recordUserInformation(tokenReply);
}

// Leaves the user's screens first, then clears the picture, the settings, the bookshelf and, on a
// plain sign-out, the single sign-on. The notification rows go last, on the database queue, and
// may still be there when this returns.
void DodiziManager::logOutUser()
{
    SessionDependencies &session = sessionDependencies();
    SessionShelf &shelf = sessionShelf();
    shelf.cleanLaunchProductID();
    // The reader's page readied ahead was the signed-out user's.
    ReaderScreen::release();

    // With no sign-in screen to go back to, the stack is cut down to its root and the sign-in is
    // opened from the screen then on top. With no top screen nothing is opened.
    if (!Utility::dismissToViewControllerOfClassType(ScreenKind::SignIn)) {
        Utility::dismissToRootViewController();
        if (QObject *first = PresentationStack::shared().top()) {
            session.performSegue(first, QStringLiteral("splashToLoginIdentifier"));
        }
    }

    const QString picture = dataDownloadPath() + QStringLiteral("/ProfileImage.png");
    // An empty data folder would make the path "/ProfileImage.png", at the root of the file
    // system, so the folder is tested too.
    if (!dataDownloadPath().isEmpty() && QFile::exists(picture))
        QFile::remove(picture);

    // Read before the clearing calls, so nothing they do can change which kind of sign-out this
    // is.
    const bool forUpdate = isAppUpdatingProcess();
    shelf.clearPreviousUserSettings();
    shelf.releaseBookshelf();
    // A plain sign-out ends the single sign-on too; the update sign-out keeps
    // it for the automatic sign-in that follows.
    if (!forUpdate) {
        SSOLoginData::sharedInstance()->clearSSOCachedData();
        SSOLoginData::sharedInstance()->clearSSOSandBoxData();
    }
    databaseQueue().async([] { sessionDependencies().deleteDataFromNotificationTable(); });
}

void DodiziManager::clearUserInformation()
{
    UserRecord::clearUserInformation();
}

// Does nothing while a sync is running. A second later the library must be on top, as the user may
// have moved on; then a sync is tried, and only if it is not invoked does the engine update check
// run.
void DodiziManager::startAutoSyncProcess()
{
    if (isSynchingInProgress())
        return;
    MainQueue::after(1000, [] {
        if (ScreenInterfaces::topScreenKind() != ScreenKind::Library)
            return;
        if (sessionDependencies().invokeSync()) {
            qCInfo(lcServices) << "Sync invoked successfully";
            return;
        }
        Queues::shared().operationsQueue().async([] { ReaderEngineInstall::startUpdateCheck(true); });
    });
}

// The flag is set first because logOutUser reads it to decide whether the single sign-on data
// survive. It is set even when no user name is stored and the sign-out is skipped.
void DodiziManager::logOutUserWithUpgrade(bool upgrade)
{
    setIsAppUpdatingProcess(upgrade);
    if (Validity::isStringValid(storedUserName()))
        logOutUser();
    else
        qCInfo(lcServices) << "userType is null, not need to logout";
}

// Signs in with what was saved: the access token as both name and password for a Dunmere sign-on,
// else the stored name and password. Missing sign-on data give empty text, which ends in the user
// name alert.
void DodiziManager::autoLoginWithDelay(bool withDelay)
{
    QString userName, password;
    if (savedSignOnIsDunmere()) {
        const auto data = SSOLoginData::sharedInstance()->dicSSOData();
        userName = password = data ? data->value(QStringLiteral("accessToken")).toString() : QString();
    } else {
        userName = storedUserName();
        password = SavedCredentials::password().value_or(QString());
    }

    auto alert = [this](const char *messageKey) {
        KLAlert::displayAlert(strAppName(), CustomLocalizedString(messageKey),
                              CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
    };
    // The automatic sign-in ends here, whichever way: a later sign-out must
    // clear the user again.
    if (!Validity::isStringValid(userName)) {
        setIsAppUpdatingProcess(false);
        alert("ID_ENTER_USERNAME_MSG");
        return;
    }
    if (!Validity::isStringValid(password)) {
        setIsAppUpdatingProcess(false);
        alert("ID_ENTER_PASSWORD_MSG");
        return;
    }

    // The credentials are held by value because the delayed run outlives this call. The network is
    // tested when the attempt runs, so a connection that returns during the delay counts.
    auto attempt = [userName, password] {
        DodiziManager *manager = DodiziManager::singletonInstance();
        if (Utility::checkInternetConnectivity()) {
            manager->proceedForLoginWithUsername(userName, password);
        } else {
            manager->setIsAppUpdatingProcess(false);
            Utility::stopHSLoaderInView(mainContentView());
            KLAlert::showNetworkErrorMessage();
        }
    };
    if (withDelay)
        MainQueue::after(1000, attempt);
    else
        attempt();
}

void DodiziManager::proceedForLoginWithUsername(const QString &userName, const QString &password)
{
    // Taken once, so the blanked form and the action number below cannot disagree.
    const bool singleSignOn = savedSignOnIsDunmere();
    // A sign-on code is a secret: it goes into no field of the form, neither
    // as the user name nor (even masked) as the password.
    const QString shownName = singleSignOn ? QString() : userName;
    const QString shownPassword = singleSignOn ? QString() : password;
    // Only queued here, so the form may be filled after the sign-in has started. The sign-in
    // therefore uses its own arguments and does not depend on the form.
    MainQueue::async([shownName, shownPassword] {
        sessionDependencies().fillLoginForm(shownName, shownPassword);
        Utility::startHSLoaderInView(mainContentView());
    });
    // Gets the real name and password even when the form shows blanks, with action 4 for the
    // single sign-on and 1 otherwise.
    sessionDependencies().loginWithUsername(
        userName, password, singleSignOn ? kUserLoginActionSingleSignOn : kUserLoginActionSignIn, [](bool) {
            // The automatic sign-in has ended, whichever way: a later sign-out
            // must clear the user again.
            MainQueue::async([] { DodiziManager::singletonInstance()->setIsAppUpdatingProcess(false); });
        });
}
