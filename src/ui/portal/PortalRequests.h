#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// What the portal web screen sends and decides, apart from the web engine:
// the portal sign-in request of a feature, the decision on each navigation
// and the Help page. Main thread.
namespace Portal {

// The feature the portal web screen opens (its "featureType" property).
enum OnlineFeatureType : int {
    OnlineFeatureMiscellaneous = 0,
    OnlineFeatureHomework = 1,
    OnlineFeatureAssessment = 2,
    OnlineFeatureAdmin = 4,
    OnlineFeatureAccounts = 5,
    OnlineFeaturePrivacyPolicy = 6,
};

// The values a sign-in request is made of, read afresh at each opening.
struct SignInValues
{
    QString userName;
    QString password; // empty for single-sign-on users
    QString language;
    QString tenantId;
    QString adminUrl;
    QString configurationHostUrl;
    bool singleSignOn = false;
    bool student = false;
};

struct SignInRequest
{
    QUrl url;
    QByteArray body; // application/x-www-form-urlencoded
};

// The user's values from the settings, the services and the single-sign-on
// data; the password is left empty (the caller reads it from the keyring).
SignInValues currentSignInValues();
// Whether the user signs in through single sign-on (no password posted).
bool isSingleSignOnUser();
// The sign-in POST of a portal feature (1, 2, 4, 5); none for another feature
// or when no valid address can be made.
std::optional<SignInRequest> signInRequest(int featureType, const QString &launchId, const SignInValues &values);
// One form value, encoded for a form body.
QByteArray formValue(const QString &value);
// The header title key of a feature; empty for a feature without one.
const char *titleKeyOfFeature(int featureType);
// The address a caller gave (feature 0), loaded only when it is http or https.
std::optional<QUrl> miscellaneousAddress(const QString &launchPath);
// The language code the privacy page's script is given: en, fr, de or es, else "en".
QString scriptLanguage(const QString &code);

enum class Navigation {
    Load,          // the web view loads it
    OpenInBrowser, // ignored here and handed to the browser
    SignInAgain,   // ignored here; the feature opens again
    Refuse,        // ignored
};

// The decision on one navigation. A followed link on the privacy page goes to
// the browser (http, https and mailto only, else refused); a portal address that
// asks for a new sign-in ("unauthenticatedAccess", "logout.htm", any case)
// signs in again while signInAgainAllowed, else loads; a "file:" address is
// never followed.
Navigation decideNavigation(const QUrl &url, bool linkClicked, int featureType, bool signInAgainAllowed);
// Whether the browser may be given the address: http, https or mailto.
bool mayOpenInBrowser(const QUrl &url);

// The Help page ("support-page.html" of the bundle) with the user's values
// filled in, each HTML-escaped (percent-encoded inside URL parameters).
QString helpPage(const QString &page, const QString &userName, const QString &firstName, const QString &lastName);
// The Help page's retry address after a missing-file failure: every "file://"
// of the main frame's address replaced by the scheme prefix; none when there is
// no "file://" in it.
std::optional<QUrl> helpRetryAddress(const QString &mainFrameAddress, const QString &schemePrefix);

} // namespace Portal
