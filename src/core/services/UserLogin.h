#pragma once

#include <QString>

#include <functional>

// The segue from the sign-in screen to the library.
inline constexpr char kLoginToLibrarySegue[] = "LoginToLibraryIdentifier";

// The step of the sign-in chain that reports a failure.
enum LoginServiceCode : int {
    LoginServiceCodeTenantConfiguration = 0,
    LoginServiceCodeModuleConfiguration = 1,
    LoginServiceCodeToken = 2,
    LoginServiceCodeUserProducts = 4,
    LoginServiceCodeCatalogue = 5,
    LoginServiceCodeConnectivity = 13,
};

// The sign-in chain: connectivity, tenant configuration, feature switches,
// token, assigned products and catalogue, each step started from the previous
// one's completion; then, on the main queue, the library, the thumbnails, the
// runtime package checks and the rebuilt shelf. A failed step ends the chain
// in the completion handler. Class-level operations only; the chain's context
// travels in its continuations.
class UserLogin
{
public:
    UserLogin() = delete;

    // Called once when the chain has ended: true when the user is signed in
    // and the library was opened (also when the catalogue failed afterwards or
    // the user has no products), false for a failure before that.
    using Finished = std::function<void(bool signedIn)>;

    // Modes: 1 user name and password, 3 synchronisation, 4 single sign-on.
    // Queues the chain on the operations queue and returns at once.
    static void loginWithUsername(const QString &userName, const QString &password, quint64 mode,
                                  Finished finished = {});

    // The end of a successful chain: the shelf's product list rebuilt from
    // the stored and assigned ids (on the main queue, the ids read behind the
    // database writes already queued), interrupted unpacking resumed and the
    // reader themes brought up to date; then finished(true).
    static void operationsPostThumbnailDownloadCompletion(int code, Finished finished = {});
    static void operationsForThumbnailDownloadSkipped(Finished finished = {});

    // The completion handler of every failed step; decides on responseCode
    // and serviceCode alone (see endingFor). Any queue.
    static void manageLoginAttemptCompletion(bool success, bool isValidUser, int responseCode, quint64 action,
                                             int serviceCode);

    enum class Ending {
        Abort,         // abortLoginProcessWithErrorCode (113 reloads, any other code shows its message)
        WebSignInPage, // a user type the application does not serve: the tenant's web sign-in page
    };
    // The failed assigned-products step and the sign-in without products go
    // through the abort too, so the form is usable again and 113 reloads
    // the shelf without an alert.
    static Ending endingFor(int serviceCode, int responseCode);

    // Main queue: sync flag cleared, or 1 second later the sign-in form on top
    // updated; loader and sync animation stopped; 113 reloads the shelf, any
    // other code shows its message. Any queue.
    static void abortLoginProcessWithErrorCode(quint64 code);
    // 0.2 seconds later on the main queue: the sign-in form on top updated,
    // then the stored user cleared. Any queue.
    static void resetLoginPageWithResponseCode(quint64 code);

    // "{server}/login.htm?tenant={tenant id}", the tenant id encoded as a
    // query value.
    static QString webSignInPageAddress();
};
