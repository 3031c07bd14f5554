/*
 * Fetches, checks, renews and stores the session token. A sign-in or synchronisation posts
 * encrypted credentials, checks the whole reply, stores token and profile and then runs the steps
 * that build on them. Validation asks the server about the stored token and turns to a renewal
 * with the saved name and password when the token is missing or expired. Requests are synchronous
 * and completions run before the methods return, so a call blocks its thread. The token lives in
 * session memory and in the saved credentials, and both must change together.
 */
#include "core/services/TokenServices.h"

#include "core/services/PackageChecks.h"
#include "core/services/SSOLoginData.h"
#include "core/services/SavedCredentials.h"
#include "core/services/ServiceAddress.h"
#include "core/services/ServiceReply.h"
#include "core/services/ServicesLog.h"
#include "core/services/SessionDependencies.h"
#include "core/services/URLSession.h"
#include "core/services/UserRecord.h"
#include "core/services/UtilityNetwork.h"
#include "core/services/WebServices.h"
#include "core/state/Language.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsStore.h"
#include "core/ui/KLAlert.h"
#include "core/util/PasswordEncryption.h"
#include "core/util/Validity.h"
#include "platform/MainQueue.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace {

// The message key is not the settings key: CustomLocalizedString first turns it into the text
// under which the value is looked up.
QString settingsText(const char *messageKey)
{
    return SettingsStore::shared().dicAppSettings().string(CustomLocalizedString(messageKey));
}

HttpRequest tokenRequest(const QString &userName, const QString &password)
{
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(WebServices::singletonInstance()->strGetTokenService().get(), QUrl::TolerantMode);
    request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    request.timeoutMs = URLSession::kDefaultTimeoutMs;

    // One iv serves both name and password of a request and travels with them as "key". A value
    // that could not be encrypted goes out as an empty text, not as plain text.
    const QString iv = CryptLib::generateIVRandomNumber();
    QJsonObject object;
    object.insert(QStringLiteral("userName"), CryptLib::encryptString(userName, iv).value_or(QString()));
    object.insert(QStringLiteral("password"), CryptLib::encryptString(password, iv).value_or(QString()));
    object.insert(QStringLiteral("tenant"), WebServices::singletonInstance()->strTenantID().get());
    object.insert(QStringLiteral("device"), QStringLiteral("Mac"));
    SSOLoginData *sso = SSOLoginData::sharedInstance();
    const auto ssoData = sso->dicSSOData();
    const auto ssoKey = sso->loginTypeInfo();
    // The sign-on data are added under the name loginTypeInfo gives, and only when data, a
    // non-zero login type and that name are all present.
    if (ssoData && sso->loginType() != 0 && ssoKey)
        object.insert(*ssoKey, QJsonObject::fromVariantMap(*ssoData));
    if (!iv.isEmpty())
        object.insert(QStringLiteral("key"), iv);
    request.body = QJsonDocument(QJsonObject{{QStringLiteral("object"), object}}).toJson(QJsonDocument::Indented);
    return request;
}

// "object"."code" says success: the number 200 or the text "200".
bool saysSuccess(const ServiceReply &reply)
{
    if (!reply.hasCode() || reply.code() != ServiceResponseCodeSuccess)
        return false;
    // The raw value is compared again besides the integer code: 200.5 or the text "0200" does not
    // pass as success.
    const QJsonValue code = reply.object().value(QStringLiteral("code"));
    return code.isDouble() ? code.toDouble() == 200.0 : code.toString() == QLatin1String("200");
}

// The reply check of a sign-in or synchronisation: true when the steps go on.
// Unlike the services' reply check, a body that cannot be read gives 107 even
// when empty. Only a numeric 200 lets the reply through: a missing, null or
// non-numeric code is no answer (103), so nothing of such a reply is kept.
bool isResponseValid(const ServiceReply &reply, const TokenServices::TokenCompletion &completion)
{
    int error = ServiceResponseCodeNone;
    bool validUser = false;
    // Looked at before the body, so a status failure decides the outcome even when the body says
    // 200.
    if (const auto failure = reply.statusFailure()) {
        error = *failure;
    } else if (reply.body() == ServiceReply::Body::Dictionary) {
        const int code = reply.code();
        if (saysSuccess(reply)) {
            // The steps go on.
        } else if (reply.hasCode() && code != ServiceResponseCodeSuccess && code != ServiceResponseCodeNone) {
            // The server's own code is handed on. The user counts as valid unless
            // isUserRefusedCode names the code as a refusal; the other failures here leave
            // validUser false.
            error = code;
            validUser = !isUserRefusedCode(code);
        } else {
            error = ServiceResponseCodeInvalidReply;
        }
    } else if (reply.body() == ServiceReply::Body::NotDictionary ||
               reply.body() == ServiceReply::Body::EmptyDictionary) {
        error = ServiceResponseCodeInvalidReply;
    } else {
        error = ServiceResponseCodeUnreadableReply;
    }
    if (error != ServiceResponseCodeNone) {
        // Runs on failure only. After a return of true the caller still has to call the
        // completion, so that it runs once in all.
        completion(false, validUser, error);
        return false;
    }
    return true;
}

// The reply's token when it is a valid text, else nothing.
std::optional<QString> tokenOf(const QJsonObject &object)
{
    const QJsonValue token = object.value(QStringLiteral("token"));
    // A missing token is an undefined value and fails isString, the same as a number or null.
    if (!token.isString() || !Validity::isStringValid(token.toString()))
        return std::nullopt;
    return token.toString();
}

void stepsAfterToken(quint64 loginType, int responseCode, const TokenServices::TokenCompletion &completion)
{
    // Works from stored values and takes no reply, so a synchronisation whose saved token is still
    // valid can run it too. The user name and screen type are read only after servicesAfterToken
    // has returned.
    sessionDependencies().servicesAfterToken();
    SessionState::shared().setStrUserName(settingsText("ID_USERDETAIL_USER_NAME"));
    const QString screenType = settingsText("ID_USER_SCREEN_TYPE");
    if (screenType == CustomLocalizedString("ID_LEARNER_SCREEN") ||
        screenType == CustomLocalizedString("ID_TEACHER_SCREEN")) {
        completion(true, true, responseCode);
        // The caller hears of the success first; the login record is posted to the main queue,
        // where the learning records are handled. A synchronisation is no new login and makes no
        // record.
        if (loginType != UserLoginActionSync)
            MainQueue::async([] { packageChecks().setTinCanForUserLoginAndLogout(QStringLiteral("login")); });
    } else {
        // The user is valid but has neither a learner nor a teacher screen. After a sign-in, token
        // and profile have already been stored by this point.
        completion(false, true, ServiceResponseCodeUserTypeNotAllowed);
    }
}

void manageLoginOrSync(const ServiceResponseInformation &info, quint64 loginType,
                       const TokenServices::TokenCompletion &completion)
{
    const ServiceReply reply = ServiceReply::read(info);
    if (!isResponseValid(reply, completion))
        return;
    const QJsonObject &object = reply.object();
    // Checked before anything is kept: a reply without a token, a profile or
    // a screen type as text would replace the saved session with nothing.
    const auto token = tokenOf(object);
    // toObject() gives an empty object for a missing or wrongly typed value, so a gap at any level
    // ends as an undefined deviceViewName and is caught by the isString test below.
    const QJsonObject userDetail = object.value(QStringLiteral("userdetail")).toObject();
    const QJsonValue screenType =
        userDetail.value(QStringLiteral("userAttribute")).toObject().value(QStringLiteral("deviceViewName"));
    if (!token || userDetail.isEmpty() || !screenType.isString()) {
        qCWarning(lcServices) << "Token reply without a token, a profile or a screen type: nothing kept";
        completion(false, false, ServiceResponseCodeInvalidReply);
        return;
    }
    // Token and profile are stored before stepsAfterToken runs, because that function reads the
    // settings and not this reply.
    TokenServices::saveTokenToSandbox(*token);
    UserRecord::recordUserInformation(object.toVariantMap());
    stepsAfterToken(loginType, reply.code(), completion);
}

// The renewal reply: the HTTP status is not looked at.
void manageRenewal(const ServiceResponseInformation &info, const TokenServices::TokenCompletion &completion)
{
    const ServiceReply reply = ServiceReply::read(info);
    if (reply.body() == ServiceReply::Body::Missing) {
        // Each outcome of a renewal reports the user as valid: a failed renewal is no refusal of
        // the user.
        completion(false, true, ServiceResponseCodeNoData);
        return;
    }
    // A body that is not JSON, is empty or came with a transport error has no code.
    const int code = reply.hasError() ? int(ServiceResponseCodeNone) : reply.code();
    if (code == ServiceResponseCodeSuccess) {
        // A renewal without a token as text renews nothing.
        const auto token = tokenOf(reply.object());
        if (!token) {
            qCWarning(lcServices) << "Token renewal reply without a token";
            completion(false, true, ServiceResponseCodeInvalidReply);
            return;
        }
        qCInfo(lcServices) << "Token renewed..";
        TokenServices::saveTokenToSandbox(*token);
        completion(true, true, ServiceResponseCodeSuccess);
    } else {
        // After a transport error this hands on ServiceResponseCodeNone, otherwise the code found
        // in the body.
        completion(false, true, code);
    }
}

void report(const TokenServices::Completion &completion, bool success, int code)
{
    if (completion)
        completion(success, code);
}

// The renew action skips the synchronisation branch of getTokenForUsername, the one that validates
// the token. That keeps validation and renewal from calling each other without end.
void renew(const TokenServices::Completion &completion)
{
    const QString userName = settingsText("ID_USERDETAIL_USER_NAME");
    const QString password = SavedCredentials::password().value_or(QString());
    TokenServices::getTokenForUsername(
        userName, password, UserLoginActionRenewToken,
        [completion](bool, bool, int code) { report(completion, code == ServiceResponseCodeSuccess, code); });
}

} // namespace

QString TokenServices::savedToken()
{
    // Session memory comes first, the saved credentials only when it holds no valid token; with
    // neither the result is an empty text.
    const QString inMemory = SessionState::shared().strToken();
    if (Validity::isStringValid(inMemory))
        return inMemory;
    return SavedCredentials::token().value_or(QString());
}

void TokenServices::saveTokenToSandbox(const QString &token)
{
    // An invalid token leaves the previous one in both places.
    if (!Validity::isStringValid(token))
        return;
    SavedCredentials::setToken(token);
    // savedToken prefers the session's copy, so updating the saved credentials alone would leave
    // the old token in use.
    SessionState::shared().setStrToken(token);
}

void TokenServices::getTokenForUsername(const QString &userName, const QString &password, quint64 action,
                                        const TokenCompletion &givenCompletion)
{
    // The helpers call the completion without testing it, so an empty one is replaced by one that
    // does nothing.
    const TokenCompletion completion = givenCompletion ? givenCompletion : [](bool, bool, int) {};
    if (!Utility::checkInternetConnectivity()) {
        KLAlert::showNetworkErrorMessage();
        completion(false, false, ServiceResponseCodeNone);
        return;
    }
    if (action == UserLoginActionSync) {
        // The lambda writes to this local by reference and the value is read right after the call.
        // That holds only while validateTokenWithBlock calls back before it returns, on each of
        // its paths, the renewal included.
        bool valid = false;
        validateTokenWithBlock([&valid](bool success, int) { valid = success; });
        if (valid) {
            // The saved or just renewed token is good, so no synchronisation request is sent and
            // the caller gets success with code 0.
            stepsAfterToken(UserLoginActionSync, 0, completion);
            return;
        }
    }
    const HttpRequest request = tokenRequest(userName, password);
    // Tested before sending, since the body carries the credentials. On refusal nothing goes out;
    // a renewal still reports the user as valid, other actions do not.
    if (!ServiceAddress::maySendSecrets(request.url)) {
        completion(false, action == UserLoginActionRenewToken, ServiceResponseCodeNoResponse);
        return;
    }
    const ServiceResponseInformation info =
        URLSession::defaultSessionConfigurationWithDelegate().sendSynchronousRequest(request);
    switch (action) {
    case UserLoginActionSignIn:
    case UserLoginActionSingleSignOn:
        // The password is kept (for the automatic sign-in and the renewal, in
        // the keyring only) once the server has accepted it: a failed sign-in
        // leaves the one saved before.
        manageLoginOrSync(info, UserLoginActionSignIn, [&](bool isSuccess, bool isValidUser, int code) {
            // The captures by reference hold because manageLoginOrSync calls back before it
            // returns. A screen type that is not allowed arrives here as a failure, so that
            // password is not kept either.
            if (isSuccess) {
                SavedCredentials::setPassword(password);
                SessionState::shared().setStrPassword(password);
            }
            completion(isSuccess, isValidUser, code);
        });
        break;
    case UserLoginActionSync:
        manageLoginOrSync(info, UserLoginActionSync, completion);
        break;
    case UserLoginActionRenewToken:
        manageRenewal(info, completion);
        break;
    default:
        completion(false, false, ServiceResponseCodeNone);
        break;
    }
}

void TokenServices::validateTokenWithBlock(const Completion &completion)
{
    if (!Utility::checkInternetConnectivity()) {
        report(completion, false, ServiceResponseCodeOffline);
        return;
    }
    const QString token = savedToken();
    if (!Validity::isStringValid(token)) {
        // Without a token a renewal needs both a stored user name and a saved password; if one is
        // missing no request is made and the answer is "no saved token".
        const bool haveName =
            SettingsStore::shared().dicAppSettings().contains(CustomLocalizedString("ID_USERDETAIL_USER_NAME"));
        if (haveName && SavedCredentials::password())
            renew(completion);
        else
            report(completion, false, ServiceResponseCodeNoSavedToken);
        return;
    }
    // A saved token alone is not enough: while nobody is logged in it is not sent, and the result
    // is the same as having none.
    if (!SessionState::shared().isUserLoggedIn()) {
        report(completion, false, ServiceResponseCodeNoSavedToken);
        return;
    }

    // The address is joined from encoded bytes, so a token "a+b" goes out as "token=a%2Bb". The
    // configured service address must have no query of its own, as "?token=" is simply appended.
    HttpRequest request;
    // The token is one query component: "+", "&" or "%" in it arrive as sent.
    request.url = QUrl::fromEncoded(
        QUrl(WebServices::singletonInstance()->strValidateTokenService().get(), QUrl::TolerantMode).toEncoded() +
            "?token=" + QUrl::toPercentEncoding(token),
        QUrl::StrictMode);
    request.timeoutMs = URLSession::kDefaultTimeoutMs;
    // The address itself holds the token, so the check covers this request as well.
    if (!ServiceAddress::maySendSecrets(request.url)) {
        report(completion, false, ServiceResponseCodeNoResponse);
        return;
    }
    const ServiceResponseInformation info =
        URLSession::defaultSessionConfigurationWithDelegate().sendSynchronousRequest(request);

    // The validation does not look at the HTTP status.
    const ServiceReply reply = ServiceReply::read(info);
    // Tested before the kind of body, so a transport error reports "no data" even if part of a
    // body came with it.
    if (!reply.hasBody() || reply.hasError()) {
        report(completion, false, ServiceResponseCodeNoData);
        return;
    }
    if (reply.body() != ServiceReply::Body::Dictionary) {
        qCInfo(lcServices) << "Token validation service failed.";
        // Here an empty dictionary is the unreadable reply, anything else not a dictionary the invalid one.
        report(completion, false,
               reply.body() == ServiceReply::Body::EmptyDictionary ? ServiceResponseCodeUnreadableReply
                                                                   : ServiceResponseCodeInvalidReply);
        return;
    }
    const int code = reply.code();
    if (code == ServiceResponseCodeSuccess) {
        qCInfo(lcServices) << "Token validated..";
        report(completion, true, ServiceResponseCodeSuccess);
    } else if (code == ServiceResponseCodeTokenExpired) {
        qCInfo(lcServices) << "Token expired..";
        // The renewal takes over the completion, so the caller sees a plain success when an
        // expired token could be replaced and the renewal's code when not.
        renew(completion);
    } else {
        // Any other code ends the validation without a renewal and leaves the saved token where it
        // is.
        qCInfo(lcServices).noquote() << QStringLiteral("COD %1 : %2")
                                            .arg(code)
                                            .arg(reply.object().value(QStringLiteral("diagMessage")).toString());
        report(completion, false, code);
    }
}
