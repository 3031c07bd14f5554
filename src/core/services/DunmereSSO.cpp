/*
 * Asks the configuration host about a partner user, then judges the addresses that the partner's
 * web sign-in visits and turns the return address into a sign-in. The user check yields an outcome
 * map, from which signInPage takes the page to open and the address to wait for.
 * manageLoginResponse classifies each address against that one, and for a code processData caches
 * it and hands it to the sign-in screen. The cached sign-on data is shared through SSOLoginData,
 * and the logout operation is one pointer for the process.
 */
#include "core/services/DunmereSSO.h"

#include "core/services/ConfigurationRequest.h"
#include "core/services/SSOLoginData.h"
#include "core/services/ServiceAddress.h"
#include "core/services/ServiceReply.h"
#include "core/services/ServicesLog.h"
#include "core/state/SessionState.h"
#include "core/ui/KLAlert.h"
#include "core/ui/ScreenInterfaces.h"
#include "core/util/LocalizedStrings.h"

#include <QUrlQuery>

#include <atomic>

namespace {

const QString kUserCheckPath = QStringLiteral("/api/dunmeresso/security/usercheck.json");
const QString kCode = QStringLiteral("Code");
const QString kCodeItem = QStringLiteral("code");
const QString kErrorItem = QStringLiteral("error");
const QString kUserNameItem = QStringLiteral("username");
const QString kAccessToken = QStringLiteral("accessToken");

// Atomic, so the pointer may be installed on one thread and read on another.
std::atomic<void (*)()> dunmereLogout{nullptr};

QVariantMap codeOutcome(int code)
{
    return {{kCode, QString::number(code)}};
}

int defaultPort(const QUrl &url)
{
    // A port written in the address wins over the default, so under https an address with ":443"
    // and one without a port compare as equal.
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

QString pathOrRoot(const QUrl &url)
{
    const QString path = url.path(QUrl::FullyEncoded);
    return path.isEmpty() ? QStringLiteral("/") : path;
}

} // namespace

void DunmereSSOService::isUserExistsInSystem(const QString &userName, const SSOUserCheckCompletionBlock &block)
{
    const HttpRequest request = ConfigurationRequest::get(
        ServiceAddress::configurationHostURL() + kUserCheckPath,
        {{QStringLiteral("username"), userName}, {QStringLiteral("isDevice"), QStringLiteral("true")}});
    manageResponseData(ConfigurationRequest::send(request), block);
}

void DunmereSSOService::manageResponseData(const ServiceResponseInformation &info,
                                           const SSOUserCheckCompletionBlock &block)
{
    // The partner answers with its code at the top: {"Code": 1, …}.
    const Result<ServiceReply> reply = ServiceReply::check(info, QString(), kCode);
    const int code = reply ? reply->code() : reply.code();
    // Codes 1 and 2 pass the whole reply on. Any other code, say 404, reaches the block as
    // {"Code": "404"}, for which signInPage gives no page.
    const bool partnerUser = code == 1 || code == 2;
    if (!partnerUser)
        qCInfo(lcServices) << "partner user check: code" << code;
    if (block)
        block(partnerUser ? reply->rootMap() : codeOutcome(code));
}

std::optional<DunmereSSOService::SignInPage> DunmereSSOService::signInPage(const QVariantMap &outcome)
{
    // A missing or unreadable code converts to 0, so it is turned down here just as code 2 is.
    if (outcome.value(kCode).toInt() != 1)
        return std::nullopt;
    // Strict parsing makes a malformed address invalid instead of repairing it into a different
    // one.
    const QUrl page(outcome.value(QStringLiteral("redirectUrl")).toString(), QUrl::StrictMode);
    const QUrl back(outcome.value(QStringLiteral("redirectUri")).toString(), QUrl::StrictMode);
    if (!ServiceAddress::maySendSecrets(page) || !ServiceAddress::maySendSecrets(back))
        return std::nullopt;
    return SignInPage{page, back};
}

DunmereSSO::LoginResponse DunmereSSO::manageLoginResponse(const QUrl &address, const QUrl &redirectUri)
{
    if (!address.isValid() || !redirectUri.isValid() || address.scheme().isEmpty() || address.host().isEmpty())
        return NotRedirect;
    // Scheme and host ignore case, but the encoded path must match exactly: with a return path of
    // "/done", the address "/done/" is still an ordinary page.
    if (address.scheme().compare(redirectUri.scheme(), Qt::CaseInsensitive) != 0 ||
        address.host().compare(redirectUri.host(), Qt::CaseInsensitive) != 0 ||
        defaultPort(address) != defaultPort(redirectUri) || pathOrRoot(address) != pathOrRoot(redirectUri))
        return NotRedirect;
    const QString query = address.query(QUrl::FullyEncoded);
    // A usable code is looked for first, so "code=abc&username=ann" signs in with the code and the
    // user name is ignored.
    if (codeOfQuery(query))
        return RedirectWithCode;
    const QUrlQuery items(query);
    // The mere presence of an "error" or "code" item rules out the password form:
    // "code=&username=ann" is refused, while "username=ann" alone opens the form.
    if (!items.hasQueryItem(kErrorItem) && !items.hasQueryItem(kCodeItem) && !userNameOfQuery(query).isEmpty())
        return RedirectWithUserName;
    return RedirectRefused;
}

std::optional<QString> DunmereSSO::codeOfQuery(const QString &query)
{
    const QUrlQuery items(query);
    if (items.hasQueryItem(kErrorItem))
        return std::nullopt;
    // All values are fetched because a lookup of one value would hide a duplicate: "code=a&code=b"
    // gives two values and therefore no code.
    const QStringList codes = items.allQueryItemValues(kCodeItem, QUrl::FullyDecoded);
    if (codes.size() != 1 || codes.first().isEmpty())
        return std::nullopt;
    return codes.first();
}

QString DunmereSSO::userNameOfQuery(const QString &query)
{
    // Decoding covers percent sequences only; a "+" stays a plus sign. A missing item gives an
    // empty string, which manageLoginResponse treats as no user name.
    return QUrlQuery(query).queryItemValue(kUserNameItem, QUrl::FullyDecoded);
}

void DunmereSSO::processData(const QString &query)
{
    SSOLoginData *sso = SSOLoginData::sharedInstance();
    // Cleared before the query is judged, so data of an earlier sign-on does not outlive a new
    // attempt, whether that succeeds or not.
    sso->clearSSOCachedData();
    const std::optional<QString> code = codeOfQuery(query);
    if (!code) {
        refuseSignOn();
        return;
    }
    // Cached before the sign-in is handed over, so the data is in place when the screen starts.
    // The same code then serves as user name and password.
    sso->cacheSSOData({{kAccessToken, *code}}, SSOLoginTypeDunmere);
    performLoginActionWithData({{QStringLiteral("username"), *code}, {QStringLiteral("password"), *code}});
}

void DunmereSSO::performLoginActionWithData(const QVariantMap &data)
{
    if (SingleSignOnScreen *screen = ScreenInterfaces::singleSignOnScreen()) {
        screen->logInWithSSOData(data);
        return;
    }
    // The message leaves out the data, which holds the sign-on code.
    qCWarning(lcServices) << "partner sign-on: no sign-in screen to hand the sign-in to";
}

void DunmereSSO::refuseSignOn()
{
    // processData has already cleared the data, but this method can also be called directly, so it
    // clears for itself.
    SSOLoginData::sharedInstance()->clearSSOCachedData();
    KLAlert::displayAlert(SessionState::shared().strAppName(), CustomLocalizedString("ID_USER_NOT_EXISTS_DUNMERE_SSO"),
                          CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
}

void DunmereSSO::showPasswordFormWithUserName(const QString &userName)
{
    if (SingleSignOnScreen *screen = ScreenInterfaces::singleSignOnScreen())
        screen->showPasswordFormWithUserName(userName);
}

void DunmereSSO::logoutOperations()
{
    // The pointer is loaded once, so the null test and the call use the same value even if
    // setLogoutOperations runs in between.
    if (auto operation = dunmereLogout.load())
        operation();
}

void DunmereSSO::setLogoutOperations(void (*operation)())
{
    dunmereLogout.store(operation);
}
