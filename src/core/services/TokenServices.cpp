#include "core/services/TokenServices.h"

#include "core/services/PackageChecks.h"
#include "core/services/SSOLoginData.h"
#include "core/services/SavedCredentials.h"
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
#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

struct Parsed
{
    bool parsed = false;
    QJsonObject root;
    bool isObject = false;
};

Parsed parse(const std::optional<QByteArray> &data)
{
    Parsed result;
    if (!data)
        return result;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError)
        return result;
    result.parsed = true;
    result.isObject = document.isObject();
    result.root = document.object();
    return result;
}

int codeOf(const QJsonObject &root)
{
    const QJsonValue code = root.value(QStringLiteral("object")).toObject().value(QStringLiteral("code"));
    return code.isString() ? code.toString().trimmed().toInt() : code.toInt();
}

bool refusesUser(int code)
{
    return code == 3001 || code == 3003 || code == 3004 || code == 3005 || code == 10000;
}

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

    const QString iv = CryptLib::generateIVRandomNumber();
    QJsonObject object;
    object.insert(QStringLiteral("userName"), CryptLib::encryptString(userName, iv).value_or(QString()));
    object.insert(QStringLiteral("password"), CryptLib::encryptString(password, iv).value_or(QString()));
    object.insert(QStringLiteral("tenant"), WebServices::singletonInstance()->strTenantID().get());
    object.insert(QStringLiteral("device"), QStringLiteral("Mac"));
    SSOLoginData *sso = SSOLoginData::sharedInstance();
    const auto ssoData = sso->dicSSOData();
    const auto ssoKey = sso->loginTypeInfo();
    if (ssoData && sso->loginType() != 0 && ssoKey)
        object.insert(*ssoKey, QJsonObject::fromVariantMap(*ssoData));
    if (!iv.isEmpty())
        object.insert(QStringLiteral("key"), iv);
    request.body = QJsonDocument(QJsonObject{{QStringLiteral("object"), object}}).toJson(QJsonDocument::Indented);
    return request;
}

// The reply check of a sign-in or synchronisation: true when the steps go on.
bool isResponseValid(const ServiceResponseInformation &info, const TokenServices::TokenCompletion &completion)
{
    int error = 0;
    bool validUser = false;
    if (info.statusCode() == 200) {
        const Parsed reply = parse(info.data);
        if (!reply.parsed) {
            error = 107;
        } else if (!reply.isObject || reply.root.isEmpty()) {
            error = 103;
        } else {
            const int code = codeOf(reply.root);
            if (code != 200 && code != 0) {
                error = code;
                validUser = !refusesUser(code);
            }
        }
    } else {
        error = info.response ? info.statusCode() : 105;
    }
    if (error != 0) {
        completion(false, validUser, error);
        return false;
    }
    return true;
}

void stepsAfterToken(quint64 loginType, int responseCode, const TokenServices::TokenCompletion &completion)
{
    sessionDependencies().servicesAfterToken();
    SessionState::shared().setStrUserName(settingsText("ID_USERDETAIL_USER_NAME"));
    const QString screenType = settingsText("ID_USER_SCREEN_TYPE");
    if (screenType == CustomLocalizedString("ID_LEARNER_SCREEN") ||
        screenType == CustomLocalizedString("ID_TEACHER_SCREEN")) {
        completion(true, true, responseCode);
        if (loginType != UserLoginActionSync)
            MainQueue::async([] { packageChecks().setTinCanForUserLoginAndLogout(QStringLiteral("login")); });
    } else {
        completion(false, true, 117);
    }
}

void manageLoginOrSync(const ServiceResponseInformation &info, quint64 loginType,
                       const TokenServices::TokenCompletion &completion)
{
    if (!isResponseValid(info, completion))
        return;
    const QJsonObject object = parse(info.data).root.value(QStringLiteral("object")).toObject();
    const int code = codeOf(parse(info.data).root);
    TokenServices::saveTokenToSandbox(object.value(QStringLiteral("token")).toVariant().toString());
    if (object.value(QStringLiteral("userdetail")).toObject().isEmpty()) {
        completion(false, false, 103);
        return;
    }
    UserRecord::recordUserInformation(object.toVariantMap());
    stepsAfterToken(loginType, code, completion);
}

void manageRenewal(const ServiceResponseInformation &info, const TokenServices::TokenCompletion &completion)
{
    if (!info.data) {
        completion(false, true, 104);
        return;
    }
    const Parsed reply = parse(info.data);
    if (reply.parsed && !reply.root.isEmpty() && !info.error) {
        const int code = codeOf(reply.root);
        if (code == 200) {
            qCInfo(lcServices) << "Token renewed..";
            TokenServices::saveTokenToSandbox(
                reply.root.value(QStringLiteral("object")).toObject().value(QStringLiteral("token")).toVariant().toString());
            completion(true, true, 200);
        } else {
            completion(false, true, code);
        }
        return;
    }
    completion(false, true, 0);
}

void report(const TokenServices::Completion &completion, bool success, int code)
{
    if (completion)
        completion(success, code);
}

void renew(const TokenServices::Completion &completion)
{
    const QString userName = settingsText("ID_USERDETAIL_USER_NAME");
    const QString password = SavedCredentials::password().value_or(QString());
    TokenServices::getTokenForUsername(userName, password, UserLoginActionRenewToken,
                                       [completion](bool, bool, int code) { report(completion, code == 200, code); });
}

} // namespace

QString TokenServices::savedToken()
{
    const QString inMemory = SessionState::shared().strToken();
    if (Validity::isStringValid(inMemory))
        return inMemory;
    return SavedCredentials::token().value_or(QString());
}

void TokenServices::saveTokenToSandbox(const QString &token)
{
    if (!Validity::isStringValid(token))
        return;
    SavedCredentials::setToken(token);
    SessionState::shared().setStrToken(token);
}

void TokenServices::getTokenForUsername(const QString &userName, const QString &password, quint64 action,
                                        const TokenCompletion &givenCompletion)
{
    const TokenCompletion completion = givenCompletion ? givenCompletion : [](bool, bool, int) {};
    if (!Utility::checkInternetConnectivity()) {
        KLAlert::showNetworkErrorMessage();
        completion(false, false, 0);
        return;
    }
    if (action == UserLoginActionSignIn || action == UserLoginActionSingleSignOn) {
        // Kept for the automatic sign-in and the token renewal; in the keyring only.
        SavedCredentials::setPassword(password);
        SessionState::shared().setStrPassword(password);
    }
    if (action == UserLoginActionSync) {
        bool valid = false;
        validateTokenWithBlock([&valid](bool success, int) { valid = success; });
        if (valid) {
            stepsAfterToken(UserLoginActionSync, 0, completion);
            return;
        }
    }
    const ServiceResponseInformation info =
        URLSession::defaultSessionConfigurationWithDelegate().sendSynchronousRequest(tokenRequest(userName, password));
    switch (action) {
    case UserLoginActionSignIn:
    case UserLoginActionSingleSignOn:
        manageLoginOrSync(info, UserLoginActionSignIn, completion);
        break;
    case UserLoginActionSync:
        manageLoginOrSync(info, UserLoginActionSync, completion);
        break;
    case UserLoginActionRenewToken:
        manageRenewal(info, completion);
        break;
    default:
        completion(false, false, 0);
        break;
    }
}

void TokenServices::validateTokenWithBlock(const Completion &completion)
{
    if (!Utility::checkInternetConnectivity()) {
        report(completion, false, 111);
        return;
    }
    const QString token = savedToken();
    if (!Validity::isStringValid(token)) {
        const bool haveName =
            SettingsStore::shared().dicAppSettings().contains(CustomLocalizedString("ID_USERDETAIL_USER_NAME"));
        if (haveName && SavedCredentials::password())
            renew(completion);
        else
            report(completion, false, 115);
        return;
    }
    if (!SessionState::shared().isUserLoggedIn()) {
        report(completion, false, 115);
        return;
    }

    HttpRequest request;
    request.url = QUrl(WebServices::singletonInstance()->strValidateTokenService().get() + QStringLiteral("?token=") +
                           QString::fromLatin1(QUrl::toPercentEncoding(token)),
                       QUrl::TolerantMode);
    request.timeoutMs = URLSession::kDefaultTimeoutMs;
    const ServiceResponseInformation info =
        URLSession::defaultSessionConfigurationWithDelegate().sendSynchronousRequest(request);

    if (!Validity::isValid(info.data) || info.error) {
        report(completion, false, 104);
        return;
    }
    const Parsed reply = parse(info.data);
    if (!reply.isObject) {
        qCInfo(lcServices) << "Token validation service failed.";
        report(completion, false, 103);
        return;
    }
    if (reply.root.isEmpty()) {
        qCInfo(lcServices) << "Token validation service failed.";
        report(completion, false, 107);
        return;
    }
    const int code = codeOf(reply.root);
    if (code == 200) {
        qCInfo(lcServices) << "Token validated..";
        report(completion, true, 200);
    } else if (code == 403) {
        qCInfo(lcServices) << "Token expired..";
        renew(completion);
    } else {
        qCInfo(lcServices).noquote() << QStringLiteral("COD %1 : %2")
                                            .arg(code)
                                            .arg(reply.root.value(QStringLiteral("object"))
                                                     .toObject()
                                                     .value(QStringLiteral("diagMessage"))
                                                     .toString());
        report(completion, false, code);
    }
}
