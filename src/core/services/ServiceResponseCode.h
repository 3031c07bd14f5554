#pragma once

#include <algorithm>
#include <array>

// The result code that reply checks and service completions carry: 200 for
// success, an HTTP status other than 200, the server's own "object"."code", or
// one of the application's own codes below. Every service names its codes from
// here; the server's codes that the client reacts to are named too.
enum ServiceResponseCode : int {
    // No code: offline at the token step, or a renewal reply that could not be read.
    ServiceResponseCodeNone = 0,
    ServiceResponseCodeSuccess = 200,

    // The application's own codes.
    ServiceResponseCodeInvalidReply = 103,               // JSON, but not a dictionary with "object"."code"
    ServiceResponseCodeNoData = 104,                     // HTTP 200 without a body, or with an error
    ServiceResponseCodeNoResponse = 105,                 // no HTTP response at all
    ServiceResponseCodeUnreadableReply = 107,            // a body that is not JSON
    ServiceResponseCodeTenantConfigurationChanged = 110, // changed while a user is signed in
    ServiceResponseCodeOffline = 111,
    ServiceResponseCodeNoProductIds = 113,
    ServiceResponseCodeNoSavedToken = 115,       // no saved token, or no user signed in
    ServiceResponseCodeUserTypeNotAllowed = 117, // a screen type the application does not serve

    // The server's codes.
    ServiceResponseCodeTokenExpired = 403, // in a token validation reply
    ServiceResponseCodeWrongCredentials = 3001,
};

// The server's codes that refuse the user at sign-in (3001 and its kin): the
// token service then reports the user as not valid.
inline constexpr std::array<int, 5> kServiceCodesRefusingUser = {ServiceResponseCodeWrongCredentials, 3003, 3004, 3005,
                                                                 10000};

constexpr bool isUserRefusedCode(int code)
{
    return std::find(kServiceCodesRefusingUser.begin(), kServiceCodesRefusingUser.end(), code) !=
           kServiceCodesRefusingUser.end();
}
