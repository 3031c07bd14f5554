#include "core/services/UserLogin.h"

#include "core/services/ServiceResponseCode.h"
#include "core/services/ServicesLog.h"
#include "core/services/SessionDependencies.h"
#include "core/services/SessionShelf.h"
#include "core/services/SignInCompletionService.h"
#include "core/services/TenantConfigurationServices.h"
#include "core/services/TenantModuleConfigurationServices.h"
#include "core/services/TokenServices.h"
#include "core/services/UserLoginServices.h"
#include "core/services/UserRecord.h"
#include "core/services/UtilityNetwork.h"
#include "core/services/WebServices.h"
#include "core/state/Language.h"
#include "core/state/Queues.h"
#include "core/state/SessionGeneration.h"
#include "core/state/SessionState.h"
#include "core/ui/LibraryScreen.h"
#include "core/ui/PresentationStack.h"
#include "core/ui/ReaderScreen.h"
#include "core/ui/ScreenInterfaces.h"
#include "core/ui/UiServices.h"
#include "core/ui/UtilityLoaders.h"
#include "core/util/Validity.h"
#include "platform/MainQueue.h"

#include <QUrl>

#include <atomic>
#include <memory>
#include <optional>

namespace {

constexpr int kFormUpdateDelayMs = 1000;
constexpr int kResetDelayMs = 200;
constexpr int kSignedOutAfterRefusalMs = 2000;

QObject *mainContentView()
{
    ScreenPlatform *screens = UiServices::screens();
    return screens ? screens->mainContentView() : nullptr;
}

// The chain's end, called at most once whichever path reaches it.
UserLogin::Finished callOnce(UserLogin::Finished finished)
{
    auto called = std::make_shared<std::atomic<bool>>(false);
    return [called, finished = std::move(finished)](bool signedIn) {
        if (called->exchange(true)) {
            qCWarning(lcServices) << "sign-in chain: a second end ignored";
            return;
        }
        if (finished)
            finished(signedIn);
    };
}

// Steps 1 and 2 each choose the application id afresh.
QString applicationId()
{
    const QString embedded = SessionState::shared().strEmbeddedAppID();
    return Validity::isStringValid(embedded) ? embedded : WebServices::singletonInstance()->strAppID().get();
}

// The top screen's form, when the sign-in screen is on top.
SignInForm *signInFormOnTop()
{
    QObject *top = PresentationStack::shared().top();
    if (ScreenInterfaces::kindOf(top) != ScreenKind::SignIn)
        return nullptr;
    return qobject_cast<SignInForm *>(top);
}

// A failed step: the handler, then the chain's end.
void fail(bool success, bool isValidUser, int code, quint64 mode, int serviceCode, bool signedIn,
          const UserLogin::Finished &end)
{
    UserLogin::manageLoginAttemptCompletion(success, isValidUser, code, mode, serviceCode);
    end(signedIn);
}

// Main queue: the library on top (segue from whatever screen is there), or
// the open library told of changed feature switches during a synchronisation.
void openLibrary()
{
    QObject *top = PresentationStack::shared().top();
    if (ScreenInterfaces::kindOf(top) != ScreenKind::Library) {
        sessionDependencies().performSegue(top, QString::fromLatin1(kLoginToLibrarySegue));
        return;
    }
    LibraryIconsReceiver *library = LibraryScreen::receiver(top);
    if (library && SessionState::shared().isSynchingInProgress())
        library->reloadViewsOnFeatureUpdate();
}

// The end of the synchronisation display, on the queue of the package checks.
void endSyncDisplay()
{
    SessionState &session = SessionState::shared();
    if (!session.isSynchingInProgress())
        return;
    session.setIsSynchingInProgress(false);
    MainQueue::async([] { sessionShelf().stopSyncViewAnimation(); });
}

// Step 7 (main queue): the library, then thumbnails and package checks.
void showLibrary(bool success, int code, const std::optional<QVariantMap> &reply, quint64 mode,
                 const UserLogin::Finished &end)
{
    QObject *view = mainContentView();
    Utility::stopHSLoaderInView(view);
    openLibrary();
    Utility::startHSLoaderInView(view, CustomLocalizedString("ID_LIBRARY_POPULATED_MSG"), QStringLiteral(""));
    if (success && reply && !reply->isEmpty()) {
        sessionShelf().callForProductIconsDownload(*reply, [end](bool) {
            UserLoginServices::callforApplicationPackagesDownloadWithCompletion([end](bool) {
                endSyncDisplay();
                UserLogin::operationsPostThumbnailDownloadCompletion(ServiceResponseCodeSuccess, end);
            });
        });
    } else if (success) {
        UserLoginServices::callforApplicationPackagesDownloadWithCompletion([end](bool) {
            endSyncDisplay();
            UserLogin::operationsForThumbnailDownloadSkipped(end);
        });
    } else {
        // The catalogue's failure is told over the library.
        UserLoginServices::callforApplicationPackagesDownloadWithCompletion(
            [code, mode, end](bool done) { fail(done, true, code, mode, LoginServiceCodeCatalogue, true, end); });
    }
}

// Step 8 (main queue): signed in without products.
void showLibraryWithoutProducts(int code, quint64 mode, const UserLogin::Finished &end)
{
    openLibrary();
    Utility::startHSLoaderInView(mainContentView());
    UserLoginServices::callforApplicationPackagesDownloadWithCompletion(
        [code, mode, end](bool done) { fail(done, true, code, mode, LoginServiceCodeUserProducts, true, end); });
}

// The user record and the secrets of a sign-in that did not reach the library.
void takeBackSignIn()
{
    qCInfo(lcServices) << "sign-in refused after its token: the user record and secrets removed";
    UserRecord::clearUserInformation();
    SessionState::shared().setStrUserName(QString());
}

// Step 5: the assigned products answered.
void assignedProductsAnswered(bool hasProducts, bool signedIn, int code, quint64 mode, const UserLogin::Finished &end)
{
    if (!signedIn) {
        // A new sign-in refused here keeps nothing its token step saved, so the
        // next start does not resume it; a synchronisation keeps the session.
        if (mode != UserLoginActionSync)
            takeBackSignIn();
        fail(hasProducts, false, code, mode, LoginServiceCodeUserProducts, false, end);
        // Not the session of a sign-in that succeeds meanwhile.
        MainQueue::after(kSignedOutAfterRefusalMs, [session = SessionGeneration::current()] {
            if (SessionGeneration::current() == session)
                SessionState::shared().setIsUserLoggedIn(false);
        });
        return;
    }
    SessionState::shared().setIsUserLoggedIn(true);
    if (!hasProducts) {
        MainQueue::async([code, mode, end] { showLibraryWithoutProducts(code, mode, end); });
        return;
    }
    sessionShelf().manageCatalogueServiceRequest(
        mode, [mode, end](bool success, int catalogueCode, const std::optional<QVariantMap> &reply) {
            MainQueue::async(
                [success, catalogueCode, reply, mode, end] { showLibrary(success, catalogueCode, reply, mode, end); });
        });
}

// Steps 1 to 5 on the operations queue, each from the previous completion.
void runChain(const QString &userName, const QString &password, quint64 mode, const UserLogin::Finished &end)
{
    if (!Utility::checkInternetConnectivity()) {
        fail(false, false, ServiceResponseCodeOffline, mode, LoginServiceCodeConnectivity, false, end);
        return;
    }
    TenantConfigurationServices::getTenantConfigurationDataForAppID(applicationId(), [=](bool success, int code) {
        if (!success) {
            fail(false, true, code, mode, LoginServiceCodeTenantConfiguration, false, end);
            return;
        }
        // 200 or 110 (changed while signed in): the chain goes on.
        TenantModuleConfigurationServices::getTenantModuleConfigurationForAppID(
            applicationId(), [=](bool moduleSuccess, int moduleCode) {
                if (!moduleSuccess) {
                    fail(false, true, moduleCode, mode, LoginServiceCodeModuleConfiguration, false, end);
                    return;
                }
                TokenServices::getTokenForUsername(
                    userName, password, mode, [mode, end](bool isSuccess, bool isValidUser, int tokenCode) {
                        if (!isSuccess) {
                            fail(false, isValidUser, tokenCode, mode, LoginServiceCodeToken, false, end);
                            return;
                        }
                        SignInCompletionService::requestUserProductsForAction(
                            mode, [mode, end](bool hasProducts, bool signedIn, int productsCode) {
                                assignedProductsAnswered(hasProducts, signedIn, productsCode, mode, end);
                            });
                    });
            });
    });
}

} // namespace

void UserLogin::loginWithUsername(const QString &userName, const QString &password, quint64 mode, Finished finished)
{
    Finished end = callOnce(std::move(finished));
    Queues::shared().operationsQueue().async(
        [userName, password, mode, end] { runChain(userName, password, mode, end); });
}

void UserLogin::operationsPostThumbnailDownloadCompletion(int, Finished finished)
{
    Finished end = callOnce(std::move(finished));
    // The shelf's list changes on the main queue only. The stored ids are read
    // on the database queue from there, after every row write that the records
    // made so far have queued.
    MainQueue::async([end] {
        sessionShelf().setBookShelfProductIDList({});
        Queues::shared().databaseQueue().async([end] {
            const QStringList ids = sessionShelf().getProductIdList();
            MainQueue::async([ids, end] {
                SessionShelf &shelf = sessionShelf();
                shelf.setBookShelfProductIDList(ids);
                shelf.startUnzippingProcess(ids);
                shelf.startReaderThemeSyncProcess();
                // The first book after a sign-in opens as quickly as after a resumed start: the reader's page
                // is readied once the library rests (nothing when a page is ready already).
                ReaderScreen::warmUp();
                end(true);
            });
        });
    });
}

void UserLogin::operationsForThumbnailDownloadSkipped(Finished finished)
{
    operationsPostThumbnailDownloadCompletion(ServiceResponseCodeSuccess, std::move(finished));
}

UserLogin::Ending UserLogin::endingFor(int serviceCode, int responseCode)
{
    if (serviceCode == LoginServiceCodeToken && responseCode == ServiceResponseCodeUserTypeNotAllowed)
        return Ending::WebSignInPage;
    return Ending::Abort;
}

void UserLogin::manageLoginAttemptCompletion(bool, bool, int responseCode, quint64, int serviceCode)
{
    qCInfo(lcServices) << "sign-in ended at step" << serviceCode << "with code" << responseCode;
    if (endingFor(serviceCode, responseCode) == Ending::Abort) {
        abortLoginProcessWithErrorCode(quint64(qMax(responseCode, 0)));
        return;
    }
    MainQueue::async([] {
        SessionState &session = SessionState::shared();
        session.setStrUserName(QString());
        session.setIsSynchingInProgress(false);
        sessionShelf().stopSyncViewAnimation();
        resetLoginPageWithResponseCode(ServiceResponseCodeUserTypeNotAllowed);
        Utility::openSafariControllerWithURL(webSignInPageAddress());
    });
}

void UserLogin::abortLoginProcessWithErrorCode(quint64 code)
{
    MainQueue::async([code] {
        SessionState &session = SessionState::shared();
        if (session.isSynchingInProgress()) {
            session.setIsSynchingInProgress(false);
        } else {
            auto updateForm = [code] {
                if (SignInForm *form = signInFormOnTop())
                    form->updateUIOnLoginFailureWithCode(int(code));
            };
            // Dropped when the screen on top now is gone by then (a sign-out,
            // a new window): the form of another screen is not this sign-in's.
            if (QObject *top = PresentationStack::shared().top())
                MainQueue::after(kFormUpdateDelayMs, top, updateForm);
            else
                MainQueue::after(kFormUpdateDelayMs, updateForm);
        }
        Utility::stopHSLoaderInView(mainContentView());
        sessionShelf().stopSyncViewAnimation();
        if (code == ServiceResponseCodeNoProductIds)
            sessionShelf().reloadBookshelf();
        else
            WebServices::singletonInstance()->displayMessageForErrorCode(qint64(code));
    });
}

void UserLogin::resetLoginPageWithResponseCode(quint64 code)
{
    MainQueue::after(kResetDelayMs, [code] {
        if (SignInForm *form = signInFormOnTop())
            form->updateUIOnLoginFailureWithCode(int(code));
        UserRecord::clearUserInformation();
    });
}

QString UserLogin::webSignInPageAddress()
{
    WebServices *services = WebServices::singletonInstance();
    return services->strServerURL().get() + QStringLiteral("/login.htm?tenant=") +
           QString::fromLatin1(QUrl::toPercentEncoding(services->strTenantID().get()));
}
