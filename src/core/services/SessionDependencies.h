#pragma once

#include <QObject>
#include <QString>

#include <functional>

// What sign-in, sign-out and automatic sign-in use of areas that install
// their own operations when they start: the notifications, the profile
// picture, the sign-in chain and the synchronisation (the bookshelf's own is
// SessionShelf). Each entry has a default that does the least a session needs
// until its area replaces it; tests replace entries with recording ones.
struct SessionDependencies
{
    // Learning records: the logout record of the signed-in user, read from the
    // stored user values before the sign-out clears them. The default only
    // logs.
    std::function<void()> setTinCanForUserLogout;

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
