#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

// The outcome of the user check: the parsed reply when its "Code" is 1 or 2,
// otherwise {"Code": the result code as text}.
using SSOUserCheckCompletionBlock = std::function<void(const QVariantMap &outcome)>;

struct ServiceResponseInformation;

// The user check of the partner Dunmere's single sign-on: asks the fixed
// configuration host whether a user name signs in there and, if so, where the
// partner's sign-in page is and which address it sends the browser back to.
class DunmereSSOService
{
public:
    // Blocks for the request (30 seconds at most): call it off the main queue.
    // The completion runs once, on the calling thread, before it returns.
    static void isUserExistsInSystem(const QString &userName, const SSOUserCheckCompletionBlock &block);
    static void manageResponseData(const ServiceResponseInformation &info, const SSOUserCheckCompletionBlock &block);

    // The partner's page and the address it returns to, from an outcome whose
    // "Code" is 1; nothing when the code is another or either address is not
    // https (plain http only to loopback where the start-up configuration
    // allows it).
    struct SignInPage
    {
        QUrl redirectUrl;
        QUrl redirectUri;
    };
    static std::optional<SignInPage> signInPage(const QVariantMap &outcome);
};

// The partner's web sign-in as the sign-in page asks it: what a page address
// is, and the hand-off of the sign-on code to the sign-in screen. Main queue.
class DunmereSSO
{
public:
    enum LoginResponse {
        // Not the return address: the page goes on loading.
        NotRedirect = 0,
        // The return address with exactly one non-empty "code".
        RedirectWithCode = 1,
        // The return address with a "username" and no "code": the password form.
        RedirectWithUserName = 2,
        // The return address with an "error", no usable code (none, empty, two)
        // and no user name: the sign-on failed.
        RedirectRefused = 3,
    };

    // The address counts as the return address only when its scheme, host,
    // port and path are those of redirectUri (an empty path is "/").
    static LoginResponse manageLoginResponse(const QUrl &address, const QUrl &redirectUri);
    // The one non-empty "code" item of a query, percent-decoded; nothing for an
    // "error" item, no code, an empty one or two.
    static std::optional<QString> codeOfQuery(const QString &query);
    // The "username" item of a query, percent-decoded.
    static QString userNameOfQuery(const QString &query);

    // The query text of the return address (after the "?"): caches the code as
    // the single-sign-on data of type 5 and hands the sign-in to the sign-in
    // screen; without a code it refuses the sign-on instead.
    void processData(const QString &query);
    // Gives {"username", "password"} to the sign-in screen on the presentation
    // stack, found by its single-sign-on interface; nowhere without one.
    void performLoginActionWithData(const QVariantMap &data);
    // A failed partner sign-in: cached sign-on data cleared, the user told
    // "ID_USER_NOT_EXISTS_DUNMERE_SSO".
    static void refuseSignOn();
    // The password form of the sign-in screen, with the partner's user name.
    static void showPasswordFormWithUserName(const QString &userName);

    // Ends the web sign-in (its cookies). The web sign-in page installs the
    // operation; until then there is nothing to end.
    static void logoutOperations();
    static void setLogoutOperations(void (*operation)());
};
