/*
 * Builds the portal's sign-in form, decides on navigations and fills in the Help page, without
 * touching the web engine. currentSignInValues takes a snapshot of the user's values;
 * signInRequest turns it into an address and an encoded body, and can be called again once the
 * caller has added the password. Functions that may fail to make a usable address return no value,
 * which the caller must test. No state is kept here between calls: whether a new sign-in is still
 * allowed, for example, is passed in by the screen.
 */
#include "ui/portal/PortalRequests.h"

#include "core/services/SSOLoginData.h"
#include "core/services/ServiceAddress.h"
#include "core/services/UtilityNetwork.h"
#include "core/services/WebServices.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/UtilityHelpers.h"

namespace Portal {

namespace {

// The single-sign-on login type of the partner's sign-on.
constexpr qint64 kDunmereLoginType = 5;
constexpr char kCustomerName[] = "Dodizi Learning";

// Only the value is encoded, so the name must be plain text without reserved characters.
QByteArray field(const char *name, const QString &value)
{
    return QByteArray(name) + '=' + formValue(value);
}

QByteArray joinFields(std::initializer_list<QByteArray> fields)
{
    QByteArray body;
    for (const QByteArray &f : fields) {
        // The separator goes before each field but the first: "a=1" and "b=2" give "a=1&b=2".
        if (!body.isEmpty())
            body += '&';
        body += f;
    }
    return body;
}

QString landingParameter(const QString &tenantId, const char *route, const QString &launchId)
{
    // Tenant "t1", route "assignments" and launch ID "id=7" give
    // "isNative=true|tenant=t1#/assignments?id=7". The caller passes the whole text to field as
    // one value, so nothing is escaped here.
    QString parameter = QStringLiteral("isNative=true|tenant=%1#/%2").arg(tenantId, QLatin1String(route));
    if (!launchId.isEmpty())
        parameter += QLatin1Char('?') + launchId;
    return parameter;
}

bool isWebScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

bool isSingleSignOnUser()
{
    SSOLoginData *sso = SSOLoginData::sharedInstance();
    // Without login data the user counts as a password user.
    return sso && sso->loginType() == kDunmereLoginType;
}

// Copies the values out, so that they can be handed to another thread. Both base addresses are
// collected, and singleSignOn later selects the one signInRequest uses.
SignInValues currentSignInValues()
{
    const SharedDictionary &settings = SettingsStore::shared().dicAppSettings();
    WebServices *services = WebServices::singletonInstance();
    SignInValues values;
    values.userName = settings.string(CustomLocalizedString("ID_USERDETAIL_USER_NAME"));
    values.language = settings.string(QString::fromLatin1(SettingsKeys::kAppleLanguage));
    values.tenantId = services->strTenantID().get();
    values.adminUrl = services->strAdminURL().get();
    values.configurationHostUrl = ServiceAddress::configurationHostURL();
    values.singleSignOn = isSingleSignOnUser();
    values.student = Utility::isUserTypeStudent();
    return values;
}

// The text is turned into UTF-8 first, so "é" becomes "%C3%A9" and "a b&c" becomes "a%20b%26c".
// The result serves in query strings as well as in form bodies.
QByteArray formValue(const QString &value)
{
    // Form encoding: unreserved characters stay, a space and every other byte
    // are escaped, so "&", "+", "#" and "=" never split or change a value.
    return value.toUtf8().toPercentEncoding();
}

std::optional<SignInRequest> signInRequest(int featureType, const QString &launchId, const SignInValues &values)
{
    QUrl url;
    if (values.singleSignOn) {
        url = QUrl(values.configurationHostUrl + QLatin1String("/security/user/userlogin.htm"));
        url.setQuery(QStringLiteral("username=") + QString::fromLatin1(formValue(values.userName)));
    } else {
        url = QUrl(values.adminUrl);
        // setQuery replaces a query the address already has.
        url.setQuery(QStringLiteral("tenant=") + QString::fromLatin1(formValue(values.tenantId)));
    }
    // An empty base address leaves no scheme, so it is turned away here, before credentials are
    // put into a body.
    if (!url.isValid() || !isWebScheme(url) || url.host().isEmpty())
        return std::nullopt;

    const QByteArray user = field("j_username", values.userName);
    // Single sign-on users still send the field, but empty, even if a password was filled in.
    const QByteArray password = field("j_password", values.singleSignOn ? QString() : values.password);
    const QByteArray hide = field("hideHeaderFooter", QStringLiteral("true"));
    const QByteArray lang = field("lang", values.language);
    QByteArray body;
    switch (featureType) {
    case OnlineFeatureHomework:
        body = joinFields({user, password, hide, lang, field("landingPage", QStringLiteral("rivette/index.html")),
                           field("landingPageParam", landingParameter(values.tenantId, "assignments", launchId))});
        break;
    case OnlineFeatureAssessment:
        // Students land on the assessment route, with the launch ID if there is one; other users
        // get the assessment bank, and the launch ID is not used.
        if (values.student)
            body = joinFields({user, password, hide, lang, field("landingPage", QStringLiteral("rivette/index.html")),
                               field("landingPageParam", landingParameter(values.tenantId, "assessment", launchId))});
        else
            body = joinFields({user, password, hide, lang,
                               field("landingPage", QStringLiteral("assessment/authoring/assessment-bank.htm"))});
        break;
    // Sends neither a language nor a landing page.
    case OnlineFeatureAdmin:
        body = joinFields({user, password, hide});
        break;
    case OnlineFeatureAccounts:
        body = joinFields({user, password, hide, lang, field("landingPage", QStringLiteral("accountdetail.htm"))});
        break;
    // Types without a sign-in, such as the privacy policy, give no request.
    default:
        return std::nullopt;
    }
    return SignInRequest{url, body};
}

const char *titleKeyOfFeature(int featureType)
{
    switch (featureType) {
    case OnlineFeatureHomework:
        return "ID_LABEL_HOMEWORK_TEXT";
    case OnlineFeatureAssessment:
        return "ID_LABEL_ASSESSMENT_TEXT";
    case OnlineFeatureAdmin:
        return "ID_OPTION_ADMIN";
    case OnlineFeatureAccounts:
        return "ID_OPTION_ACCOUNT";
    case OnlineFeaturePrivacyPolicy:
        return "ID_OPTION_PRIVACY_POLICY";
    // Empty and not null, so that the result can be turned into a string without a check.
    default:
        return "";
    }
}

std::optional<QUrl> miscellaneousAddress(const QString &launchPath)
{
    // Tolerant parsing escapes what a URL cannot carry and keeps a fragment.
    const QUrl url = QUrl::fromUserInput(launchPath.trimmed());
    // fromUserInput adds http to a bare host name and turns an absolute file path into a file:
    // address, which this check drops.
    if (!url.isValid() || !isWebScheme(url))
        return std::nullopt;
    return url;
}

QString scriptLanguage(const QString &code)
{
    // Only exact matches count: "fr" is kept, while "FR" and "fr-CA" become "en".
    for (const char *offered : {"en", "fr", "de", "es"}) {
        if (code == QLatin1String(offered))
            return code;
    }
    return QStringLiteral("en");
}

bool mayOpenInBrowser(const QUrl &url)
{
    return isWebScheme(url) || url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0;
}

Navigation decideNavigation(const QUrl &url, bool linkClicked, int featureType, bool signInAgainAllowed)
{
    // Comes first, so that a clicked link on the privacy page never loads in the view or starts a
    // sign-in, whatever its address holds.
    if (linkClicked && featureType == OnlineFeaturePrivacyPolicy)
        return mayOpenInBrowser(url) ? Navigation::OpenInBrowser : Navigation::Refuse;
    if (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0)
        return Navigation::Refuse;
    const QString address = url.toString(QUrl::FullyEncoded);
    // The whole address is searched, so a marker in the path or the query counts. The first hit
    // signs in again; once the caller has cleared the flag, the next one loads, which keeps a
    // failing sign-in from looping.
    if (Utility::containSubString(QStringLiteral("unauthenticatedAccess"), address) ||
        Utility::containSubString(QStringLiteral("logout.htm"), address))
        return signInAgainAllowed ? Navigation::SignInAgain : Navigation::Load;
    return Navigation::Load;
}

QString helpPage(const QString &page, const QString &userName, const QString &firstName, const QString &lastName)
{
    QString text = page;
    // Done before the values go in, so a value that holds the same text is left alone.
    if (!Utility::isUserNameAsValidEmailAddresss(userName))
        text.remove(QStringLiteral("&disable[requester]=true"));
    const QString fullName = QStringLiteral("%1 %2").arg(firstName, lastName);
    const std::pair<QLatin1String, QString> placeholders[] = {
        {QLatin1String("<username>"), userName},
        {QLatin1String("<customerName>"), QString::fromLatin1(kCustomerName)},
        {QLatin1String("<fullname>"), fullName},
    };
    // One pass, so a value holding a placeholder is never filled in again; inside a
    // tag (an attribute: the page's links) a value is a URL parameter.
    QString result;
    bool inTag = false;
    for (qsizetype i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto &[placeholder, value] : placeholders) {
            if (QStringView(text).mid(i).startsWith(placeholder)) {
                // Inside a tag "a&b" becomes "a%26b", in running text "a&amp;b". The placeholder
                // is skipped together with its own brackets, so it does not change inTag.
                result += inTag ? QString::fromLatin1(value.toUtf8().toPercentEncoding()) : value.toHtmlEscaped();
                i += placeholder.size();
                replaced = true;
                break;
            }
        }
        if (replaced)
            continue;
        const QChar c = text.at(i);
        // The state follows plain brackets only, so an attribute must not hold a bare ">": values
        // after it in the same tag would be escaped as running text.
        if (c == QLatin1Char('<'))
            inTag = true;
        else if (c == QLatin1Char('>'))
            inTag = false;
        result += c;
        ++i;
    }
    return result;
}

std::optional<QUrl> helpRetryAddress(const QString &mainFrameAddress, const QString &schemePrefix)
{
    if (!mainFrameAddress.contains(QLatin1String("file://")))
        return std::nullopt;
    QString address = mainFrameAddress;
    address.replace(QLatin1String("file://"), schemePrefix);
    const QUrl url(address);
    if (!url.isValid() || !isWebScheme(url))
        return std::nullopt;
    return url;
}

} // namespace Portal
