#pragma once

#include <QString>

#include <functional>

// The token action of a token request.
enum UserLoginActionType : quint64 {
    UserLoginActionSignIn = 1,
    UserLoginActionRenewToken = 2,
    UserLoginActionSync = 3,
    UserLoginActionSingleSignOn = 4,
};

// The token service: obtains the token with the encrypted credentials,
// validates the saved token and renews an expired one. Everything runs
// synchronously on the caller's thread (a serial queue, never the main queue)
// and ends in exactly one call of the completion.
class TokenServices
{
public:
    using Completion = std::function<void(bool success, int resultCode)>;
    using TokenCompletion = std::function<void(bool isSuccess, bool isValidUser, int responseCode)>;

    static void validateTokenWithBlock(const Completion &completion);
    static void getTokenForUsername(const QString &userName, const QString &password, quint64 action,
                                    const TokenCompletion &completion);

    // Keeps a valid token (keyring and memory); an invalid one changes nothing.
    static void saveTokenToSandbox(const QString &token);
    // The saved token, empty when none.
    static QString savedToken();
};
