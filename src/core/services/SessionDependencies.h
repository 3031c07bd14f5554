#pragma once

#include <QObject>
#include <QString>

#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

// What sign-in, sign-out and automatic sign-in use of areas that install
// their own operations when they start: the bookshelf, the notifications,
// the profile picture, the sign-in chain and the synchronisation. Each entry
// has a default that does the least a session needs until its area replaces
// it; tests replace entries with recording ones.
struct SessionDependencies
{
    // Bookshelf: clears the launch context (no product counts as open).
    std::function<void()> cleanLaunchProductID;
    // Bookshelf: the sign-out reset. The default marks the user signed out,
    // records the learning-record logout, clears the user's settings entries
    // unless the sign-out is for an update, empties the filter state, shows
    // titles again and saves the settings (SessionReset); the bookshelf's own
    // also stops every transfer and empties the shelf.
    std::function<void()> clearPreviousUserSettings;
    // Learning records: the logout record of the signed-in user, read from the
    // stored user values before the sign-out clears them. The default only
    // logs.
    std::function<void()> setTinCanForUserLogout;
    // Bookshelf: drops the shared bookshelf object (the next use makes a new one).
    std::function<void()> releaseBookshelf;
    // Bookshelf: both preprocessing run numbers take the given value.
    std::function<void(quint64)> setPreProcessingSessionIDs;

    // Notifications: deletes the stored notifications (runs on the database queue).
    std::function<void()> deleteDataFromNotificationTable;
    std::function<void()> getAssessmentHomeworkCount;
    std::function<void(const QString &userName)> getAllNotifications;
    // Profile picture fetch after a sign-in (ProfileImageServices; services).
    std::function<void()> getProfileImage;

    // The sign-in chain: starts on the operations queue and returns at once.
    // Modes: 1 sign-in, 3 synchronisation, 4 single sign-on. The chain calls
    // finished once, with its outcome, when it has ended (library or failure).
    // The services install it (UserLogin); until then finished(false).
    std::function<void(const QString &userName, const QString &password, int mode,
                       std::function<void(bool signedIn)> finished)>
        loginWithUsername;
    // The token service's steps after a token: content filters and external
    // links (waited for) and the reader configuration (started); services.
    std::function<void()> servicesAfterToken;
    // Starts a timer-based synchronisation when its own rules allow; true when
    // started (SyncManager::invokeSync; services, false until installed).
    std::function<bool()> invokeSync;

    // Has the screen perform a storyboard segue. The default goes through
    // the installed screen platform (UiServices::screens).
    std::function<void(QObject *screen, const QString &identifier)> performSegue;

    // The sign-in screen's form: shows the user name and password in disabled
    // fields during an automatic sign-in. The default hands them to the first
    // sign-in form on the presentation stack (SignInForm); nothing without one.
    std::function<void(const QString &userName, const QString &password)> fillLoginForm;

    // The session operations of the application (core/app), for the services
    // that start them: the sign-out, and the automatic sign-in that may follow
    // it. The composition root installs them; until then they do nothing.
    std::function<void(bool upgrade)> logOutUserWithUpgrade;
    std::function<void(bool withDelay)> autoLoginWithDelay;
    // Bookshelf: the default resource type from the stored feature switches.
    std::function<void()> configureDefaultResourceTypeForMultiTenant;
    // Bookshelf: the title of a product on the shelf; empty when it has none.
    std::function<QString(const QString &productId)> productTitle;

    // The bookshelf steps of the sign-in chain (UserLogin). The defaults do
    // the least: no catalogue (no product ids), no thumbnails, an empty shelf.
    // The catalogue of the assigned ids: (success, code, reply), once.
    std::function<void(quint64 mode,
                       std::function<void(bool success, int code, const std::optional<QVariantMap> &reply)>)>
        manageCatalogueServiceRequest;
    // The thumbnail step over the catalogue reply; the completion runs once.
    std::function<void(const QVariantMap &reply, std::function<void(bool)> completion)> callForProductIconsDownload;
    // The stored product ids that are also assigned (synchronous, not on the main queue).
    std::function<QStringList()> getProductIdList;
    // The shelf's product list replaced (main queue).
    std::function<void(const QStringList &ids)> setBookShelfProductIDList;
    // Interrupted unpacking resumed for these products; reader themes brought up to date.
    std::function<void(const QStringList &ids)> startUnzippingProcess;
    std::function<void()> startReaderThemeSyncProcess;
    // The library's shelf reloaded, its sync animation stopped (main queue).
    std::function<void()> reloadBookshelf;
    std::function<void()> stopSyncViewAnimation;
};

// The steps of the sign-out reset that belong to the session, in the order
// the reset runs them (main queue).
namespace SessionReset {
// The user counts as signed out; running preprocessing stops caring.
void markSignedOut();
// The user's settings entries cleared (kept for an update sign-out), the
// filter selection emptied.
void clearUserValuesAndFilters();
// Titles and authors shown on the tiles again, the settings saved.
void showTitlesAndSaveSettings();
} // namespace SessionReset

SessionDependencies &sessionDependencies();
// Back to the defaults and the installed session operations (tests).
void resetSessionDependencies();
// An area's own entries, laid over the defaults now and after every reset, in
// the order the areas first installed them (a second call replaces the area's
// entries, an empty one removes them); the composition root's come last. Main thread, before any queue
// starts.
void installSessionEntries(const QString &area, std::function<void(SessionDependencies &)> install);
// The composition root's entries, laid over the defaults now and after every
// reset. Called on the main thread before any queue starts.
void setSessionOperations(std::function<void(SessionDependencies &)> install);
