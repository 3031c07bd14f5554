// The partner single sign-on: which page addresses are the return address,
// what the user check's replies become, and where the code goes.
#include "core/services/DunmereSSO.h"
#include "core/services/SSOLoginData.h"
#include "core/services/URLSession.h"
#include "core/state/SettingsStore.h"
#include "core/ui/PresentationStack.h"
#include "core/ui/ScreenInterfaces.h"
#include "core/util/LocalizedStrings.h"
#include "support/RecordingUi.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QObject>

#include <optional>

namespace {

// Follows the partner sign-on from a returned page address to the filled-in sign-in screen,
// without a network. The redirect tests call static functions on address strings. The hand-off
// tests give processData a query and then look in three places: the SSOLoginData cache, the fake
// screen below and the alerts recorded by RecordingUi. The cache and the presentation stack are
// shared by the whole process, so the fixture resets state before each test and empties both
// afterwards. The user-check tests cover the step before the page opens, where a reply becomes a
// map and signInPage accepts or rejects that map.
class FakeSignInScreen : public QObject, public SingleSignOnScreen
{
    Q_OBJECT
    Q_INTERFACES(SingleSignOnScreen)
public:
    // Keeps each call instead of the last one, so a test can tell a single hand-over from a
    // repeated one.
    void logInWithSSOData(const QVariantMap &data) override { handedOver.append(data); }
    void showPasswordFormWithUserName(const QString &userName) override { passwordFormUserName = userName; }

    QList<QVariantMap> handedOver;
    QString passwordFormUserName;
};

TEST(DunmereRedirect, OnlyTheExactReturnAddressWithOneUsableCodeSignsIn)
{
    const QUrl back(QStringLiteral("https://sso.example.org/cb"));
    struct Case
    {
        const char *address;
        DunmereSSO::LoginResponse expected;
    };
    // Scheme, host, port and path have to match as parts of a parsed address. An upper-case host
    // and an explicit :443 still match, while a longer host, port 8443, /cb-evil and /cb/more do
    // not, though some of them begin with the same text. In the next= row the return address
    // appears only inside the query of /login. Once the address matches, the query decides: one
    // non-empty code gives RedirectWithCode and a user name gives RedirectWithUserName, but an
    // error, two codes, an empty code or neither value gives RedirectRefused.
    const Case cases[] = {
        {"https://sso.example.org/cb?code=abc", DunmereSSO::RedirectWithCode},
        {"https://SSO.Example.org:443/cb?state=1&code=abc", DunmereSSO::RedirectWithCode},
        {"http://sso.example.org/cb?code=abc", DunmereSSO::NotRedirect},
        {"https://sso.example.org.evil.net/cb?code=abc", DunmereSSO::NotRedirect},
        {"https://sso.example.org:8443/cb?code=abc", DunmereSSO::NotRedirect},
        {"https://sso.example.org/other?code=abc", DunmereSSO::NotRedirect},
        {"https://sso.example.org/cb-evil?code=abc", DunmereSSO::NotRedirect},
        {"https://sso.example.org/cb/more?code=abc", DunmereSSO::NotRedirect},
        {"https://sso.example.org/login?next=https://sso.example.org/cb?code=abc", DunmereSSO::NotRedirect},
        {"https://sso.example.org/cb?error_code=1", DunmereSSO::RedirectRefused},
        {"https://sso.example.org/cb?code=a&code=b", DunmereSSO::RedirectRefused},
        {"https://sso.example.org/cb?code=", DunmereSSO::RedirectRefused},
        {"https://sso.example.org/cb?code=abc&error=denied", DunmereSSO::RedirectRefused},
        {"https://sso.example.org/cb", DunmereSSO::RedirectRefused},
        {"https://sso.example.org/cb?username=teacher", DunmereSSO::RedirectWithUserName},
        {"https://sso.example.org/cb?username=teacher&error=denied", DunmereSSO::RedirectRefused},
    };
    for (const Case &c : cases) {
        // EXPECT_EQ lets the loop carry on after a mismatch, so the trace is what ties each
        // failure to its address.
        SCOPED_TRACE(c.address);
        EXPECT_EQ(DunmereSSO::manageLoginResponse(QUrl(QString::fromLatin1(c.address)), back), c.expected);
    }
    // A return address without a path stands for "/".
    EXPECT_EQ(DunmereSSO::manageLoginResponse(QUrl(QStringLiteral("https://sso.example.org/?code=x")),
                                              QUrl(QStringLiteral("https://sso.example.org"))),
              DunmereSSO::RedirectWithCode);
}

TEST(DunmereRedirect, TheCodeIsPercentDecoded)
{
    const QUrl address(QStringLiteral("https://sso.example.org/cb?state=1&code=A%2Bb&x=2"));
    // The query is passed on still encoded, because codeOfQuery does the decoding itself. A%2Bb
    // becomes A+b, and the state and x items on either side are ignored.
    EXPECT_EQ(DunmereSSO::codeOfQuery(address.query(QUrl::FullyEncoded)), QStringLiteral("A+b"));
    // Items must be split at & before they are decoded. Decoding first would turn %26 into a
    // separator and cut this code down to "a b".
    EXPECT_EQ(DunmereSSO::codeOfQuery(QStringLiteral("code=a%20b%26c")), QStringLiteral("a b&c"));
    // An error item voids the code next to it, so the result is no value at all, not "x".
    EXPECT_FALSE(DunmereSSO::codeOfQuery(QStringLiteral("code=x&error=denied")));
}

class DunmereHandOff : public ::testing::Test
{
protected:
    void SetUp() override { TestSupport::resetAppState(); }
    // Runs before the fixture's members are destroyed, so the stack lets go of the screen while
    // the screen still exists. The cache is cleared too, or the next test could start with this
    // one's code.
    void TearDown() override
    {
        PresentationStack::shared().clear();
        SSOLoginData::sharedInstance()->clearSSOCachedData();
    }

    RecordingUi ui;
    FakeSignInScreen screen;
    DunmereSSO sso;
};

TEST_F(DunmereHandOff, ACodeIsCachedAsType5AndHandedToTheSignInScreen)
{
    QObject other;
    PresentationStack::shared().append(&screen);
    PresentationStack::shared().append(&other); // the sign-in screen is found by its interface, not by being on top
    sso.processData(QStringLiteral("state=1&code=A%2Bb"));
    SSOLoginData *cache = SSOLoginData::sharedInstance();
    EXPECT_EQ(cache->loginType(), SSOLoginTypeDunmere);
    // With value_or, a missing cache compares as an empty map and fails the check, where reading
    // an empty optional would be undefined.
    EXPECT_EQ(cache->dicSSOData().value_or(QVariantMap{}),
              (QVariantMap{{QStringLiteral("accessToken"), QStringLiteral("A+b")}}));
    // Has to be an ASSERT, because first() below must not be called on an empty list.
    ASSERT_EQ(screen.handedOver.size(), 1);
    // The screen receives the decoded code twice, as user name and as password, while the cache
    // holds it once under accessToken.
    EXPECT_EQ(screen.handedOver.first(), (QVariantMap{{QStringLiteral("username"), QStringLiteral("A+b")},
                                                      {QStringLiteral("password"), QStringLiteral("A+b")}}));
}

TEST_F(DunmereHandOff, ARefusalClearsTheCachedDataAndSaysSo)
{
    PresentationStack::shared().append(&screen);
    // The three refusals are an error, a doubled code and a null query. Each round first empties
    // the alert list and caches an old token, so the cleared cache and the single alert can only
    // come from that round's query.
    for (const QString &query : {QStringLiteral("error=denied"), QStringLiteral("code=a&code=b"), QString()}) {
        SCOPED_TRACE(query.toStdString());
        ui.alertRequests.clear();
        SSOLoginData::sharedInstance()->cacheSSOData({{QStringLiteral("accessToken"), QStringLiteral("old")}},
                                                     SSOLoginTypeDunmere);
        sso.processData(query);
        // The cache must hold no value at all, which is stricter than holding an empty map, and
        // the login type goes back to 0.
        EXPECT_FALSE(SSOLoginData::sharedInstance()->dicSSOData());
        EXPECT_EQ(SSOLoginData::sharedInstance()->loginType(), 0);
        // The alert is waited for by running the main loop, since it need not be there when
        // processData returns.
        EXPECT_TRUE(TestSupport::runMainUntil([&] { return !ui.alertRequests.isEmpty(); }));
        ASSERT_EQ(ui.alertRequests.size(), 1);
        EXPECT_EQ(ui.alertRequests.first().message, CustomLocalizedString("ID_USER_NOT_EXISTS_DUNMERE_SSO"));
    }
    EXPECT_TRUE(screen.handedOver.isEmpty());
}

TEST_F(DunmereHandOff, WithoutASignInScreenTheCodeGoesNowhere)
{
    // A plain QObject does not implement SingleSignOnScreen. The fixture's screen exists but is
    // not on the stack, so the test also shows that only stacked objects are considered.
    QObject library;
    PresentationStack::shared().append(&library);
    sso.processData(QStringLiteral("code=abc"));
    EXPECT_TRUE(screen.handedOver.isEmpty());
}

// Builds a reply that did arrive, with a status and a body. The "no response" row uses a
// default-constructed value instead, where no response was ever set.
ServiceResponseInformation reply(int status, const std::optional<QByteArray> &body)
{
    ServiceResponseInformation info;
    info.response = URLResponse{status, {}};
    info.data = body;
    return info;
}

TEST(DunmereUserCheck, RepliesBecomeTheParsedObjectOrTheCodeAsText)
{
    struct Case
    {
        const char *name;
        ServiceResponseInformation info;
        QVariantMap expected;
    };
    const QByteArray partner = R"({"Code":1,"redirectUrl":"https://p.example/a","redirectUri":"https://p.example/cb"})";
    // A reply with a usable Code comes through as the parsed object, so 1 stays a number and "2"
    // stays text. In the other rows the map holds nothing but a Code, written as text: the HTTP
    // status when that is the failure, 105 without a response, 104 for an empty body, 107 for a
    // body that does not parse, and 103 for an array or an empty object. Code 0 also comes back as
    // the text "0".
    const Case cases[] = {
        {"partner user", reply(200, partner),
         QVariantMap{{QStringLiteral("Code"), 1},
                     {QStringLiteral("redirectUrl"), QStringLiteral("https://p.example/a")},
                     {QStringLiteral("redirectUri"), QStringLiteral("https://p.example/cb")}}},
        {"code 2 as text", reply(200, QByteArray(R"({"Code":"2"})")),
         QVariantMap{{QStringLiteral("Code"), QStringLiteral("2")}}},
        {"code 0", reply(200, QByteArray(R"({"Code":0})")), QVariantMap{{QStringLiteral("Code"), QStringLiteral("0")}}},
        {"HTTP 404", reply(404, QByteArray("<html>missing</html>")),
         QVariantMap{{QStringLiteral("Code"), QStringLiteral("404")}}},
        {"not JSON", reply(200, QByteArray("<html>")), QVariantMap{{QStringLiteral("Code"), QStringLiteral("107")}}},
        {"empty body", reply(200, QByteArray()), QVariantMap{{QStringLiteral("Code"), QStringLiteral("104")}}},
        {"empty object", reply(200, QByteArray("{}")), QVariantMap{{QStringLiteral("Code"), QStringLiteral("103")}}},
        {"array", reply(200, QByteArray("[1]")), QVariantMap{{QStringLiteral("Code"), QStringLiteral("103")}}},
        {"no response", ServiceResponseInformation{}, QVariantMap{{QStringLiteral("Code"), QStringLiteral("105")}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The callback must run exactly once and before manageResponseData returns. It captures
        // these locals by reference, and they are checked straight after the call.
        int calls = 0;
        QVariantMap outcome;
        DunmereSSOService::manageResponseData(c.info, [&](const QVariantMap &o) {
            ++calls;
            outcome = o;
        });
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(outcome, c.expected);
    }
}

TEST(DunmereUserCheck, TheSignInPageAndReturnAddressMustBeHttps)
{
    TestSupport::resetAppState();
    // The configuration is installed first and parsed second, since parsing is what brings it into
    // the settings that signInPage depends on.
    TestSupport::installPathConfig(QStringLiteral("127.0.0.1:9"));
    SettingsStore::shared().parsePathConfig();
    // Varies just the two addresses and keeps Code at the text "1", so a rejected page is down to
    // an address.
    auto page = [](const char *url, const char *uri) {
        return DunmereSSOService::signInPage({{QStringLiteral("Code"), QStringLiteral("1")},
                                              {QStringLiteral("redirectUrl"), QString::fromLatin1(url)},
                                              {QStringLiteral("redirectUri"), QString::fromLatin1(uri)}});
    };
    EXPECT_TRUE(page("https://p.example/a", "https://p.example/cb"));
    EXPECT_FALSE(page("http://p.example/a", "https://p.example/cb"));
    EXPECT_FALSE(page("https://p.example/a", "http://p.example/cb"));
    EXPECT_FALSE(page("javascript:alert(1)", "https://p.example/cb"));
    EXPECT_FALSE(page("", "https://p.example/cb"));
    // Loopback http only because the test configuration allows it.
    EXPECT_TRUE(page("http://127.0.0.1:5/a", "http://127.0.0.1:5/cb"));
    // Both addresses are acceptable here, so the missing page is due to Code 2 alone.
    EXPECT_FALSE(
        DunmereSSOService::signInPage({{QStringLiteral("Code"), 2},
                                       {QStringLiteral("redirectUrl"), QStringLiteral("https://p.example/a")},
                                       {QStringLiteral("redirectUri"), QStringLiteral("https://p.example/cb")}}));
    // The checks above are all EXPECT, which never leave the test early, so this cleanup is
    // reached even after a failure.
    TestSupport::clearBundleOverlay();
}

} // namespace

#include "DunmereSSOTest.moc"
