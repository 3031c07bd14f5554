/*
 * Chooses the first scene at start and carries it out. A stored user name and the update flag of
 * the shared state object decide between resuming in the library, signing in again and a new
 * sign-in. Resuming reads the products and notifications on the database queue, then returns to
 * the main queue to show the library and start the sync. The other ways work on the reader engine
 * on the operations queue, beside the sign-in or ahead of it.
 */
#include "core/app/SplashLaunch.h"
#include "core/packages/ReaderEngineInstall.h"

#include "core/app/AppLog.h"
#include "core/app/DodiziManager.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/notifications/NotificationDataManager.h"
#include "core/services/WebServices.h"
#include "core/state/Language.h"
#include "core/state/SettingsKeys.h"
#include "core/ui/ReaderScreen.h"
#include "core/ui/UiServices.h"
#include "core/ui/UtilityLoaders.h"
#include "platform/MainQueue.h"

#include <QPointer>
#include <QRandomGenerator>

namespace SplashLaunch {

namespace {

QString segue(const char *identifier)
{
    return QString::fromLatin1(identifier);
}

} // namespace

// No stored name means a new sign-in, whatever the update flag says; the flag only separates the
// two ways of a known user. The test is for the key's presence, so an empty stored name still
// counts as a user.
Way chooseWay()
{
    DodiziManager *manager = DodiziManager::singletonInstance();
    const bool hasUser =
        manager->dicAppSettings().contains(CustomLocalizedString(QStringLiteral("ID_USERDETAIL_USER_NAME")));
    if (!hasUser)
        return Way::NewSignIn;
    return manager->isAppUpdatingProcess() ? Way::UpdateSignIn : Way::Resume;
}

Way launchRootView(QObject *scene, const SceneActions &actions)
{
    DodiziManager *manager = DodiziManager::singletonInstance();
    // Chosen once and returned at the end: the branches below clear the update flag, so asking
    // again later could give another answer.
    const Way way = chooseWay();
    qCInfo(lcApp) << "first scene:"
                  << (way == Way::Resume         ? "the library"
                      : way == Way::UpdateSignIn ? "sign-in again"
                                                 : "sign-in");
    switch (way) {
    case Way::Resume:
        goWithPersistentLogin(scene, actions);
        break;
    case Way::UpdateSignIn: {
        qCInfo(lcApp) << "signing in again after an update";
        // Stays null when no screen platform is set.
        QObject *host = UiServices::screens() ? UiServices::screens()->mainContentView() : nullptr;
        Utility::startHSLoaderInView(host);
        manager->operationsQueue().async([manager] {
            // The engine's install result does not matter: the sign-in follows.
            ReaderEngineInstall::install([manager](bool) {
                MainQueue::async([manager] {
                    manager->autoLoginWithDelay(true);
                    manager->setIsAppUpdatingProcess(false);
                });
            });
        });
        break;
    }
    case Way::NewSignIn:
        // Delayed by a second and put on the operations queue, so the sign-in screen does not wait
        // for the check.
        manager->operationsQueue().after(1000, [] { ReaderEngineInstall::startUpdateCheck(false); });
        goWithNewUserLogin(actions);
        manager->setIsAppUpdatingProcess(false);
        break;
    }
    return way;
}

// Must run on the main thread. The main window is refreshed at once, while the library appears
// only after the database work and a further second.
void goWithPersistentLogin(QObject *scene, const SceneActions &actions)
{
    DodiziManager *manager = DodiziManager::singletonInstance();
    const QStringList assigned =
        manager->dicAppSettings().value(QString::fromLatin1(SettingsKeys::kAssignedProducts)).toStringList();
    // Adds to the ids already there and keeps duplicates, so a second run with the same list would
    // leave each id twice.
    WebServices::singletonInstance()->arrUserProductIDs().modify([&](QStringList &ids) { ids.append(assigned); });
    manager->setIsUserLoggedIn(true);
    // The generator gives 32 bits, so the id lies between 0 and 4294967295 although the type is
    // wider.
    BookshelfManager::singletonInstance()->setPrimaryPreProcessingSessionID(
        quint64(QRandomGenerator::global()->generate()));
    if (actions.refreshMainWindow)
        actions.refreshMainWindow();

    // Taken here, on the main thread, while the scene surely exists.
    const QPointer<QObject> guard(scene);
    // The actions are copied and the scene is held by a guarded pointer, because this task
    // outlives the call.
    manager->databaseQueue().async([guard, actions, manager] {
        BookshelfManager::singletonInstance()->getProductsDataFromDBForSkipLogin();
        NotificationDataManager::deleteAllNotifications();
        NotificationDataManager::addNotificationObjectsToListFromDatabase();
        // A scene that has gone away (the window closed meanwhile) is left alone.
        MainQueue::after(1000, guard, [actions, manager] {
            if (actions.performSegue)
                actions.performSegue(segue(kSplashToLibrarySegue));
            // No sign-in started the web engine: the first opening would wait for it.
            ReaderScreen::warmUp();
            const auto bookshelf = BookshelfManager::singletonInstance();
            bookshelf->updateBookshelf();
            bookshelf->startUnzippingProcess(bookshelf->bookShelfProductIDList().get());
            // startAutoSyncProcess waits another second itself, so the sync comes about 2 s after
            // the library segue and 3 s after the database work. It needs the library on top,
            // hence its place after the segue.
            MainQueue::after(1000, [manager] { manager->startAutoSyncProcess(); });
        });
    });
}

void goWithNewUserLogin(const SceneActions &actions)
{
    if (actions.refreshMainWindow)
        actions.refreshMainWindow();
    if (actions.performSegue)
        actions.performSegue(segue(kSplashToLoginSegue));
}

} // namespace SplashLaunch
