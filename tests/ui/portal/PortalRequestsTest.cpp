// What the portal and Help screens send and decide: sign-in bodies and
// addresses, navigation decisions, the Help page and its retry address.
#include "ui/portal/PortalRequests.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

#include <string>
#include <vector>

namespace {

using namespace Portal;

// A complete set of a student's values with single sign-on left at its default. Tests change their
// own copy, so each one names only what differs.
SignInValues values()
{
    SignInValues v;
    v.userName = QStringLiteral("pupil");
    v.password = QStringLiteral("demo123");
    v.language = QStringLiteral("fr");
    v.tenantId = QStringLiteral("T1");
    v.adminUrl = QStringLiteral("https://portal.example/j_spring_security_check");
    v.configurationHostUrl = QStringLiteral("https://config.example");
    v.student = true;
    return v;
}

// The body's fields decoded as a form server reads them.
QList<std::pair<QString, QString>> fields(const QByteArray &body)
{
    QList<std::pair<QString, QString>> result;
    for (const QByteArray &part : body.split('&')) {
        // Splits at the first equals sign, so a later one stays in the value.
        const qsizetype eq = part.indexOf('=');
        // Decoding comes after the split: an encoded %26 or %3D within a password becomes & or =
        // only when it can no longer be taken for a separator.
        result.append({QString::fromUtf8(QByteArray::fromPercentEncoding(part.left(eq))),
                       QString::fromUtf8(QByteArray::fromPercentEncoding(part.mid(eq + 1)))});
    }
    return result;
}

// Gives the first value under the name, or a marker that no test sends as a value. This keeps a
// missing field apart from an empty one, as single sign-on sends an empty j_password.
QString field(const QByteArray &body, const char *name)
{
    for (const auto &[key, value] : fields(body)) {
        if (key == QLatin1String(name))
            return value;
    }
    return QStringLiteral("<absent>");
}

// Pins the names of the body's fields, their order and the landing page for each feature, with and
// without a launch id.
TEST(PortalSignIn, BodiesByFeatureAndLaunchId)
{
    // The text "<absent>" in the landing columns is what field() returns for a field that was not
    // sent.
    struct Case
    {
        int feature;
        bool student;
        const char *launchId;
        std::vector<std::string> names;
        const char *landing;
        const char *landingParam;
    };
    const std::vector<std::string> withLanding{"j_username", "j_password",  "hideHeaderFooter",
                                               "lang",       "landingPage", "landingPageParam"};
    // The launch id follows a question mark: H7 gives "#/assignments?H7", and an empty id leaves
    // the question mark out too. For a user who is not a student the assessment goes to the
    // authoring page, and A1 is not sent at all. The admin feature sends neither language nor
    // landing page.
    const Case cases[] = {
        {OnlineFeatureHomework, true, "", withLanding, "rivette/index.html", "isNative=true|tenant=T1#/assignments"},
        {OnlineFeatureHomework, true, "H7", withLanding, "rivette/index.html",
         "isNative=true|tenant=T1#/assignments?H7"},
        {OnlineFeatureAssessment, true, "A1", withLanding, "rivette/index.html",
         "isNative=true|tenant=T1#/assessment?A1"},
        {OnlineFeatureAssessment,
         false,
         "A1",
         {"j_username", "j_password", "hideHeaderFooter", "lang", "landingPage"},
         "assessment/authoring/assessment-bank.htm",
         "<absent>"},
        {OnlineFeatureAdmin, true, "X", {"j_username", "j_password", "hideHeaderFooter"}, "<absent>", "<absent>"},
        {OnlineFeatureAccounts,
         true,
         "X",
         {"j_username", "j_password", "hideHeaderFooter", "lang", "landingPage"},
         "accountdetail.htm",
         "<absent>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.feature);
        SignInValues v = values();
        v.student = c.student;
        const auto request = signInRequest(c.feature, QString::fromLatin1(c.launchId), v);
        // Fatal, because the request is dereferenced below.
        ASSERT_TRUE(request);
        std::vector<std::string> names;
        for (const auto &[key, value] : fields(request->body))
            names.push_back(key.toStdString());
        // Compared as a sequence, so an extra field or a changed order fails as well.
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(field(request->body, "j_username"), QStringLiteral("pupil"));
        EXPECT_EQ(field(request->body, "j_password"), QStringLiteral("demo123"));
        EXPECT_EQ(field(request->body, "hideHeaderFooter"), QStringLiteral("true"));
        EXPECT_EQ(field(request->body, "landingPage"), QString::fromLatin1(c.landing));
        EXPECT_EQ(field(request->body, "landingPageParam"), QString::fromLatin1(c.landingParam));
        // The tenant travels in the address, not in the body.
        EXPECT_EQ(request->url.toString(), QStringLiteral("https://portal.example/j_spring_security_check?tenant=T1"));
    }
    // Features without a sign-in give an empty result rather than a request with an empty body;
    // the bare number 3 is such a case too.
    EXPECT_FALSE(signInRequest(OnlineFeaturePrivacyPolicy, {}, values()));
    EXPECT_FALSE(signInRequest(3, {}, values()));
}

// Sends values full of separators through the body and the address and expects them back
// unchanged, then switches the same values to single sign-on.
TEST(PortalSignIn, ValuesTravelIntactAndSingleSignOnPostsNoPassword)
{
    SignInValues v = values();
    v.userName = QStringLiteral("a b+c@x.org");
    // Each character would do harm if sent as it is: & and = would split the field, and %41 would
    // be decoded to the letter A.
    v.password = QStringLiteral("p&ss=w+o#rd %41");
    // An unescaped & would end the tenant early, and an unescaped # would turn the rest into a
    // fragment, which is why the fragment is checked below.
    v.tenantId = QStringLiteral("T&1 #x");
    const auto request = signInRequest(OnlineFeatureAccounts, {}, v);
    ASSERT_TRUE(request);
    EXPECT_EQ(field(request->body, "j_password"), v.password);
    EXPECT_EQ(field(request->body, "j_username"), v.userName);
    EXPECT_FALSE(request->body.contains(' '));
    EXPECT_EQ(QUrlQuery(request->url).queryItemValue(QStringLiteral("tenant"), QUrl::FullyDecoded), v.tenantId);
    EXPECT_TRUE(request->url.fragment().isEmpty());

    // The password is still set in the values, so the empty field below shows that it is held
    // back. The request also goes to the configuration host instead of the admin address, with the
    // user name in the query.
    v.singleSignOn = true;
    const auto sso = signInRequest(OnlineFeatureHomework, {}, v);
    ASSERT_TRUE(sso);
    EXPECT_EQ(field(sso->body, "j_password"), QString());
    EXPECT_EQ(sso->url.path(), QStringLiteral("/security/user/userlogin.htm"));
    EXPECT_EQ(sso->url.host(), QStringLiteral("config.example"));
    EXPECT_EQ(QUrlQuery(sso->url).queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded), v.userName);

    // No web address, no request: nothing is posted anywhere else.
    v.singleSignOn = false;
    // An empty address and three schemes other than http and https each yield no request.
    for (const char *admin : {"", "file:///etc/passwd", "javascript:alert(1)", "ftp://portal.example/"}) {
        v.adminUrl = QString::fromLatin1(admin);
        EXPECT_FALSE(signInRequest(OnlineFeatureAdmin, {}, v)) << admin;
    }
}

// Each row gives the address, whether a link was clicked, the feature and whether one more sign-in
// is allowed, and expects one decision.
TEST(PortalNavigation, Decisions)
{
    struct Case
    {
        const char *url;
        bool linkClicked;
        int feature;
        bool signInAgainAllowed;
        Navigation decision;
    };
    // The logout page shows the order of the rules: it leads to a new sign-in while that is
    // allowed, is loaded when it is not, and goes to the browser when clicked on the privacy page.
    // The upper-case LOGOUT.HTM must count as the same page. The file and javascript addresses are
    // refused, even where a clicked link would otherwise go to the browser.
    const Case cases[] = {
        {"https://portal.example/LOGOUT.HTM", false, OnlineFeatureHomework, true, Navigation::SignInAgain},
        {"https://portal.example/login.htm?unauthenticatedAccess=true", false, OnlineFeatureAdmin, true,
         Navigation::SignInAgain},
        // After the one new sign-in the portal's page is shown.
        {"https://portal.example/logout.htm", false, OnlineFeatureHomework, false, Navigation::Load},
        {"https://portal.example/rivette/index.html", true, OnlineFeatureHomework, true, Navigation::Load},
        {"https://www.dodizi.com/privacy", true, OnlineFeaturePrivacyPolicy, true, Navigation::OpenInBrowser},
        {"mailto:privacy@dodizi.com", true, OnlineFeaturePrivacyPolicy, true, Navigation::OpenInBrowser},
        // The browser rule comes first on the privacy page.
        {"https://portal.example/logout.htm", true, OnlineFeaturePrivacyPolicy, true, Navigation::OpenInBrowser},
        {"file:///etc/passwd", true, OnlineFeaturePrivacyPolicy, true, Navigation::Refuse},
        {"javascript:alert(1)", true, OnlineFeaturePrivacyPolicy, true, Navigation::Refuse},
        {"file:///home/user/x.html", false, OnlineFeatureHomework, true, Navigation::Refuse},
        {"FILE:///home/user/x.html", true, OnlineFeatureMiscellaneous, true, Navigation::Refuse},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(decideNavigation(QUrl(QString::fromLatin1(c.url)), c.linkClicked, c.feature, c.signInAgainAllowed),
                  c.decision);
    }
}

// Covers two small filters: one for addresses handed to the miscellaneous screen, one for the
// language code given to scripts.
TEST(PortalNavigation, GivenAddressesAndScriptLanguage)
{
    // The outer spaces are trimmed, while the space within the path and the fragment after # are
    // kept.
    const auto withFragment = miscellaneousAddress(QStringLiteral("  https://dict.example/look up#entry  "));
    ASSERT_TRUE(withFragment);
    EXPECT_EQ(withFragment->fragment(), QStringLiteral("entry"));
    EXPECT_EQ(withFragment->path(), QStringLiteral("/look up"));
    for (const char *refused : {"file:///etc/passwd", "javascript:alert(1)", "data:text/html,x", ""})
        EXPECT_FALSE(miscellaneousAddress(QString::fromLatin1(refused))) << refused;
    // These four codes come back unchanged.
    for (const char *code : {"en", "fr", "de", "es"})
        EXPECT_EQ(scriptLanguage(QString::fromLatin1(code)), QString::fromLatin1(code));
    // Anything else becomes "en" as a whole: the text with quotes is not escaped or cut, and FR in
    // capitals does not match fr.
    for (const char *code : {"", "it", "en'); alert(1); ('", "FR"})
        EXPECT_EQ(scriptLanguage(QString::fromLatin1(code)), QStringLiteral("en")) << code;
}

// Fills one page twice, first with ordinary values and then with values that contain markup and a
// placeholder. The same value needs two escapings, HTML in the text and percent encoding in the
// link.
TEST(HelpPage, PlaceholdersAreFilledEverywhereAndEscaped)
{
    // The user name stands twice in the text and once in the link, so both kinds of place are
    // covered.
    const QString page = QStringLiteral(
        "<h1><fullname></h1><p><username> and <username> at <customerName></p>"
        "<a href=\"https://help.example/new?name=<fullname>&email=<username>&disable[requester]=true\">x</a>");
    const QString mail = helpPage(page, QStringLiteral("ann@school.org"), QStringLiteral("Ann"), QStringLiteral("Lee"));
    EXPECT_TRUE(mail.contains(QStringLiteral("<h1>Ann Lee</h1>")));
    // Two and not three, because in the link the @ is written as %40.
    EXPECT_EQ(mail.count(QStringLiteral("ann@school.org")), 2);
    EXPECT_TRUE(mail.contains(QStringLiteral("Dodizi Learning")));
    // Kept for a user name that is a mail address; the second page, whose user name is none, must
    // not have it.
    EXPECT_TRUE(mail.contains(QStringLiteral("&disable[requester]=true")));
    EXPECT_TRUE(mail.contains(QStringLiteral("name=Ann%20Lee&email=ann%40school.org&")));
    for (const char *placeholder : {"<username>", "<fullname>", "<customerName>"})
        EXPECT_FALSE(mail.contains(QString::fromLatin1(placeholder))) << placeholder;

    // The last name is itself a placeholder: if the values were filled in one after another over
    // the whole page, it could be replaced by the full name again.
    const QString plain = helpPage(page, QStringLiteral("<img src=x onerror=alert(1)>"), QStringLiteral("A&B"),
                                   QStringLiteral("<fullname>"));
    EXPECT_FALSE(plain.contains(QStringLiteral("&disable[requester]=true")));
    EXPECT_FALSE(plain.contains(QStringLiteral("<img")));
    EXPECT_TRUE(plain.contains(QStringLiteral("&lt;img src=x onerror=alert(1)&gt; and")));
    // A value holding a placeholder stays text.
    EXPECT_TRUE(plain.contains(QStringLiteral("<h1>A&amp;B &lt;fullname&gt;</h1>")));
    // In the link the & of "A&B" has to be %26, or it would start a new query field.
    EXPECT_TRUE(plain.contains(QStringLiteral("name=A%26B%20%3Cfullname%3E&email=%3Cimg")));
}

// The scheme is replaced in the whole text, also within the query, and an address without the file
// scheme gives no retry address.
TEST(HelpPage, RetryAddressReplacesEveryFileScheme)
{
    const auto retry =
        helpRetryAddress(QStringLiteral("file://help.example/page?back=file://x"), QStringLiteral("https://"));
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->toString(), QStringLiteral("https://help.example/page?back=https://x"));
    // Neither an https address nor a page from the resources has anything to replace, so the
    // result is empty rather than the same address.
    EXPECT_FALSE(helpRetryAddress(QStringLiteral("https://help.example/"), QStringLiteral("https://")));
    EXPECT_FALSE(helpRetryAddress(QStringLiteral("qrc:/bundle/x.html"), QStringLiteral("https://")));
}

} // namespace
