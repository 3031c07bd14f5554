#include "core/services/SessionDependencies.h"

#include "core/app/DodiziManager.h"
#include "core/app/SettingsKeys.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/services/FilterServices.h"
#include "core/services/GetExternalLinkService.h"
#include "core/services/ReaderConfigurationServices.h"
#include "core/ui/PresentationStack.h"

#include <QObject>

namespace {

SessionDependencies defaults()
{
    SessionDependencies d;
    d.cleanLaunchProductID = [] {};
    d.clearPreviousUserSettings = [] {
        DodiziManager *manager = DodiziManager::singletonInstance();
        manager->setIsUserLoggedIn(false);
        if (!manager->isAppUpdatingProcess())
            manager->clearUserInformation();
        manager->dicFilterSelectionInfo().clear();
        manager->arrFilterSelectionOrder().set({});
        manager->dicFilterForSQLQuery().clear();
        manager->dicAppSettings().setValue(QString::fromLatin1(SettingsKeys::kHideTitleAndAuthorInfo),
                                           QStringLiteral("0"));
        manager->saveAppSettings();
    };
    d.releaseBookshelf = [] { BookshelfManager::releaseSingletonInstance(); };
    d.setPreProcessingSessionIDs = [](quint64) {};
    d.deleteDataFromNotificationTable = [] {};
    d.getAssessmentHomeworkCount = [] {};
    d.getAllNotifications = [](const QString &) {};
    d.getProfileImage = [] {};
    d.loginWithUsername = [](const QString &, const QString &, int, std::function<void(bool)> finished) {
        if (finished)
            finished(false);
    };
    d.invokeSync = [] { return false; };
    d.servicesAfterToken = [] {
        // Filters, then links, each waited for (30 seconds at most); the
        // reader configuration is only started.
        FilterServices::executeSynchronousRequestForFilterData();
        GetExternalLinkService::executeAsynchronousRequestForExternalLinkData();
        ReaderConfigurationServices::executeAsynchronousRequestForReaderConfigParameters();
    };
    d.performSegue = [](QObject *screen, const QString &identifier) {
        if (screen)
            QMetaObject::invokeMethod(screen, "performSegueWithIdentifier", Qt::DirectConnection,
                                      Q_ARG(QString, identifier));
    };
    d.fillLoginForm = [](const QString &userName, const QString &password) {
        QObject *screen = nullptr;
        for (QObject *candidate : PresentationStack::shared().screens()) {
            if (candidate->inherits("LoginViewController")) {
                screen = candidate;
                break;
            }
        }
        if (!screen)
            return;
        if (QObject *field = screen->findChild<QObject *>(QStringLiteral("textfieldUsername"))) {
            field->setProperty("text", userName);
            field->setProperty("enabled", false);
        }
        if (QObject *field = screen->findChild<QObject *>(QStringLiteral("textfieldPassword"))) {
            // The password field never shows what it holds.
            field->setProperty("echoMode", 2 /* password echo */);
            field->setProperty("text", password);
            field->setProperty("enabled", false);
        }
    };
    return d;
}

SessionDependencies &storage()
{
    static SessionDependencies dependencies = defaults();
    return dependencies;
}

} // namespace

SessionDependencies &sessionDependencies()
{
    return storage();
}

void resetSessionDependencies()
{
    storage() = defaults();
}
