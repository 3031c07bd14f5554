/*
 * Answers small questions for other code and opens links: whether the configured host can be
 * reached, whether a text holds or starts with another, which number a version stands for and
 * which role the user has. The role functions share one lookup of the stored type and one
 * comparison, and keep no result between calls. Opening a link checks the connection first, then
 * sorts the address by its beginning: web addresses are escaped and opened, mail links are opened
 * as parsed, the rest is refused.
 */
#include "core/services/UtilityNetwork.h"

#include "core/services/ServicesLog.h"
#include "core/state/Language.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/ui/Browser.h"
#include "core/ui/KLAlert.h"
#include "core/util/NumberText.h"
#include "platform/Reachability.h"

#include <QUrl>

#include <array>
#include <limits>

namespace {

// Pairs the message key of a role's stored text with its code; the key is looked up at comparison
// time, since the table itself is a compile-time constant.
struct RoleKey
{
    const char *key;
    UserRoleType code;
};

// Compared in this order; the district administrator comes last.
constexpr std::array<RoleKey, 14> kRoleKeys = {{
    {"ID_USER_LEARNER_TYPE", UserRoleLearner},
    {"ID_USER_IND_LEARNER_TYPE", UserRoleIndividualLearner},
    {"ID_USER_TEACHER_TYPE", UserRoleTeacher},
    {"ID_USER_IND_TEACHER_TYPE", UserRoleIndividualTeacher},
    {"ID_USER_SCHOOL_ADMIN_TYPE", UserRoleSchoolAdmin},
    {"ID_USER_IND_USER_TYPE", UserRoleIndividualUser},
    {"ID_USER_ECOM_TYPE", UserRoleEcommerce},
    {"ID_USER_SUP_ADMIN_TYPE", UserRoleSupAdmin},
    {"ID_USER_SUP_KELO_SUPER_ADMIN_TYPE", UserRoleSupKeloSuperAdmin},
    {"SUP_PUBLISHER", UserRolePublisher},
    {"ID_USER_REPORT_VIEWER_TYPE", UserRoleReportViewer},
    {"ID_USER_CUSTOMER_CARE_TYPE", UserRoleCustomerCare},
    {"ID_USER_CONTENT_AUTHOR_TYPE", UserRoleContentAuthor},
    {"ID_USER_DISTRICT_ADMIN_TYPE", UserRoleDistrictAdmin},
}};

// The stored user type, null when none is stored.
QString storedUserType()
{
    const QVariant value = SettingsStore::shared().dicAppSettings().value(CustomLocalizedString("ID_USERDETAIL_TYPE"));
    if (!value.isValid() || value.isNull())
        return {};
    return value.toString();
}

bool equalsRole(const QString &userType, const char *key)
{
    // Qt treats a null string and an empty one as equal, so without the null test a missing user
    // type would match a role whose looked-up text is empty.
    return !userType.isNull() && userType == CustomLocalizedString(key);
}

// Characters a URL query may hold as they are; everything else is escaped.
bool isQueryAllowed(unsigned char c)
{
    // Works on single UTF-8 bytes. Bytes of 0x80 and above fall through to the default, so each
    // byte of a non-ASCII character is escaped. "%" and "#" are not in the list either: "#"
    // becomes "%23", and "%" is decided by the encoder.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case '-':
    case '.':
    case '/':
    case ':':
    case ';':
    case '=':
    case '?':
    case '@':
    case '_':
    case '~':
        return true;
    default:
        return false;
    }
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// An escape already in the address ("%20") stays as it is, so an address that
// its maker encoded is encoded once, not twice.
QByteArray percentEncodeForQuery(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // Only the "%" is copied here; its two digits pass as ordinary characters in the next
        // rounds. The size test keeps the look-ahead inside the text, so a "%" without two hex
        // digits after it is escaped itself: "a b%20c%" becomes "a%20b%20c%25".
        if (c == '%' && i + 2 < utf8.size() && isHexDigit(utf8[i + 1]) && isHexDigit(utf8[i + 2])) {
            out.append('%');
        } else if (isQueryAllowed(c)) {
            out.append(char(c));
        } else {
            out.append('%');
            // The high half of the byte comes first, then the low half: "é" is the bytes C3 A9 in
            // UTF-8 and gives "%C3%A9".
            out.append(hex[c >> 4]);
            out.append(hex[c & 0x0F]);
        }
    }
    return out;
}

} // namespace

namespace Utility {

bool checkInternetConnectivity()
{
    const QString host =
        SettingsStore::shared().dicParseXMLElements().string(QLatin1String(PathConfigKeys::kConfigurationHost));
    return Reachability::isReachable(host);
}

bool containSubString(const QString &subString, const QString &stringToSearch)
{
    // Qt finds an empty text in every string, so the empty case has to be turned away before the
    // search.
    if (subString.isEmpty() || stringToSearch.isNull())
        return false;
    return stringToSearch.toLower().contains(subString, Qt::CaseInsensitive);
}

bool hasPrefix(const QString &subString, const QString &stringToSearch)
{
    if (subString.isEmpty() || stringToSearch.isNull())
        return false;
    return stringToSearch.toLower().indexOf(subString, 0, Qt::CaseInsensitive) == 0;
}

void openSafariControllerWithURL(const QString &strURL)
{
    if (!checkInternetConnectivity()) {
        KLAlert::showNetworkErrorMessage();
        return;
    }
    if (hasPrefix(QStringLiteral("http://"), strURL) || hasPrefix(QStringLiteral("https://"), strURL)) {
        // The text is already escaped at this point, so it is parsed as encoded bytes.
        Browser::openUrl(QUrl::fromEncoded(percentEncodeForQuery(strURL)));
        return;
    }
    const QUrl url(strURL.trimmed());
    // An address without a scheme, such as a relative path, gives an empty scheme and so fails
    // this test, as do "file:" addresses.
    if (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0) {
        Browser::openUrl(url);
        return;
    }
    // A server-given path must never open a file on this machine.
    qCWarning(lcServices) << "refused to open an address that is not a web or mail link";
}

ServiceResponseInformation sendSynchronousRequestWithDefaultSession(const HttpRequest &request)
{
    return URLSession::defaultSessionConfigurationWithDelegate().sendSynchronousRequest(request);
}

qint64 versionNumberFromString(const QString &versionString)
{
    // The removal works on a copy because remove changes the string in place. With the dots gone
    // the parts run together: "3.1.4" becomes 314.
    qint64 value = leadingInteger(QString(versionString).remove(QLatin1Char('.')));
    // The scaling brings short versions nearer to three-digit ones, but happens only once: "0.5"
    // reads as 5 and gives 50, still below 100.
    if (value < 100)
        value *= 10;
    return value;
}

UserRoleType UserType()
{
    const QString userType = storedUserType();
    if (userType.isNull())
        return UserRoleNone;
    for (const RoleKey &role : kRoleKeys) {
        if (equalsRole(userType, role.key))
            return role.code;
    }
    // A stored type that matches no role gives the same code as no stored type, so callers cannot
    // tell the two apart.
    return UserRoleNone;
}

bool isUserTypeTeacher()
{
    // Reads the type once and compares it with both teacher texts, so the two tests see the same
    // value even if the settings change meanwhile.
    const QString userType = storedUserType();
    return equalsRole(userType, "ID_USER_TEACHER_TYPE") || equalsRole(userType, "ID_USER_IND_TEACHER_TYPE");
}

bool isUserTypeStudent()
{
    const QString userType = storedUserType();
    return equalsRole(userType, "ID_USER_LEARNER_TYPE") || equalsRole(userType, "ID_USER_IND_LEARNER_TYPE");
}

} // namespace Utility

QVariantList IntegerArray(std::initializer_list<int64_t> values)
{
    QVariantList list;
    list.reserve(qsizetype(values.size()));
    for (const int64_t value : values)
        list.append(QVariant::fromValue<qlonglong>(value));
    return list;
}
