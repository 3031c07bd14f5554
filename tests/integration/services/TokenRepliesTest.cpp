// What the token service makes of broken replies. Its sign-in, validation and
// renewal each judge a reply by rules of their own, which differ from the
// services' reply check (that one gives 104 for an empty body and 107 for one
// that is not JSON, whatever the service).
#include "ServicesFixture.h"

#include "DemoUsers.h"
#include "core/services/ServiceResponseCode.h"
#include "core/services/TokenServices.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "platform/Reachability.h"
#include "support/DemoServicePaths.h"

#include <atomic>

namespace {

using DemoServicePaths::kTokenPath;
using DemoServicePaths::kValidationPath;

// Replaces the reply's body with the given text; status stays 0 where a case is about the body
// alone.
DemoFault literal(const QString &path, const char *body, int status = 0)
{
    DemoFault f;
    f.path = path;
    f.body = QByteArray(body);
    f.status = status;
    return f;
}

enum class Broken { Status500, NotJson, EmptyBody, Dropped };

// Each kind of damage sets exactly one field: Status500 sets only status, while the other three
// set one flag each and leave status 0.
DemoFault fault(const QString &path, Broken broken)
{
    DemoFault f;
    f.path = path;
    f.status = broken == Broken::Status500 ? 500 : 0; // its body: {"error": …}, no "code"
    f.malformed = broken == Broken::NotJson;
    f.emptyBody = broken == Broken::EmptyBody;
    f.drop = broken == Broken::Dropped;
    return f;
}

// Starts as a success with code -1, so a refusal case whose callback never ran fails both its
// EXPECT_FALSE and its code check.
struct TokenOutcome
{
    bool success = true;
    bool validUser = true;
    int code = -1;
};

class TokenReplies : public ServicesFixture
{
protected:
    // Runs the step where the service runs it, on the operations queue.
    void onOperationsQueue(const std::function<void()> &step)
    {
        // Set on the operations queue and read on the main thread, hence atomic. It turns true
        // only after step() has returned, so what the step wrote to its captured outcome is
        // visible once the wait succeeds.
        std::atomic<bool> done{false};
        Queues::shared().operationsQueue().async([&] {
            step();
            done = true;
        });
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return done.load(); }, 10000));
    }
    // The result comes out through a reference captured by both lambdas. It is read as soon as the
    // step ends, so this counts on the callback being called before getTokenForUsername returns.
    TokenOutcome signIn(const QString &userName = QStringLiteral("teacher"),
                        const QString &password = QStringLiteral("demo123"))
    {
        TokenOutcome outcome;
        onOperationsQueue([&] {
            TokenServices::getTokenForUsername(userName, password, UserLoginActionSignIn,
                                               [&](bool success, bool validUser, int code) {
                                                   outcome = {success, validUser, code};
                                               });
        });
        return outcome;
    }
    TokenOutcome validate()
    {
        TokenOutcome outcome;
        onOperationsQueue([&] {
            TokenServices::validateTokenWithBlock([&](bool success, int code) { outcome = {success, true, code}; });
        });
        return outcome;
    }
};

} // namespace

// Sign-in does take the HTTP status into account: the 500 reply has no "code" in its body, and the
// status itself comes back as the code. The other three kinds, a dropped connection included,
// share the unreadable-reply code, and none of the four counts the user as valid.
TEST_F(TokenReplies, SignInCountsAnyUnreadableBodyAsNotJson)
{
    const struct
    {
        Broken broken;
        int code;
    } cases[] = {
        {Broken::Status500, 500},
        {Broken::NotJson, ServiceResponseCodeUnreadableReply},
        {Broken::EmptyBody, ServiceResponseCodeUnreadableReply},
        {Broken::Dropped, ServiceResponseCodeUnreadableReply},
    };
    for (const auto &c : cases) {
        demo->addFault(fault(kTokenPath, c.broken));
        const TokenOutcome outcome = signIn();
        EXPECT_FALSE(outcome.success) << int(c.broken);
        EXPECT_FALSE(outcome.validUser) << int(c.broken);
        EXPECT_EQ(outcome.code, c.code) << int(c.broken);
    }
}

// Walks the same four kinds of damage through two stages: the validation request and then, with
// the tokens expired, the renewal it leads to. The codes differ by stage: a body that is not JSON
// gives InvalidReply for validation but None for renewal, an empty one NoData and then None, and a
// dropped connection NoData in both.
TEST_F(TokenReplies, ValidationAndRenewalIgnoreTheStatusAndJudgeTheBody)
{
    ASSERT_TRUE(signIn().success);
    // validate() needs this flag as well as the saved token: with the user signed out it ends in
    // NoSavedToken before a request goes out.
    SessionState::shared().setIsUserLoggedIn(true);

    const struct
    {
        Broken broken;
        int validation; // the validation reply broken
        int renewal;    // the token expired, the renewal reply broken
    } cases[] = {
        // A status other than 200 is not looked at: the body has no "code".
        {Broken::Status500, ServiceResponseCodeNone, ServiceResponseCodeNone},
        {Broken::NotJson, ServiceResponseCodeInvalidReply, ServiceResponseCodeNone},
        {Broken::EmptyBody, ServiceResponseCodeNoData, ServiceResponseCodeNone},
        {Broken::Dropped, ServiceResponseCodeNoData, ServiceResponseCodeNoData},
    };
    for (const auto &c : cases) {
        demo->addFault(fault(kValidationPath, c.broken));
        const TokenOutcome outcome = validate();
        EXPECT_FALSE(outcome.success) << int(c.broken);
        EXPECT_EQ(outcome.code, c.validation) << int(c.broken);
    }
    // Shows that the four faults are used up, one per call, and that the failed validations left a
    // usable token for the renewal stage below.
    EXPECT_TRUE(validate().success);

    // From here the validation reply is left whole and the token is what fails, so the fault moves
    // to the token path, where the renewal asks.
    DemoUsers::expireAllTokens(demo.server());
    for (const auto &c : cases) {
        demo->addFault(fault(kTokenPath, c.broken));
        const TokenOutcome outcome = validate();
        EXPECT_FALSE(outcome.success) << int(c.broken);
        EXPECT_EQ(outcome.code, c.renewal) << int(c.broken);
    }
    const TokenOutcome renewed = validate();
    EXPECT_TRUE(renewed.success);
    EXPECT_EQ(renewed.code, ServiceResponseCodeSuccess);
}

// validUser is judged apart from success: a screen type that is not allowed and a reply with code
// 3002 keep it true, while wrong credentials, code 10000 and an incomplete or mistyped 200 reply
// make it false.
TEST_F(TokenReplies, SignInOutcomesAndThePasswordKeptOnlyAfterSuccess)
{
    const struct
    {
        const char *name;
        const char *user;
        const char *password;
        const char *reply; // literal token reply, or nullptr for the server's own
        bool success, validUser;
        int code;
    } cases[] = {
        {"pupil", "pupil", "demo123", nullptr, true, true, 200},
        {"teacher", "teacher", "demo123", nullptr, true, true, 200},
        {"refusedScreenType", "admin", "demo123", nullptr, false, true, ServiceResponseCodeUserTypeNotAllowed},
        {"wrongPassword", "teacher", "wrong", nullptr, false, false, ServiceResponseCodeWrongCredentials},
        {"refused10000", "teacher", "demo123", R"({"object":{"code":10000,"diagMessage":"locked"}})", false, false,
         10000},
        {"otherCode", "teacher", "demo123", R"({"object":{"code":3002,"diagMessage":"other"}})", false, true, 3002},
        {"noUserDetail", "teacher", "demo123", R"({"object":{"code":200,"token":"token-without-profile"}})", false,
         false, ServiceResponseCodeInvalidReply},
        // Only a numeric 200, a token and a screen type as text let a reply through.
        {"textCode", "teacher", "demo123",
         R"({"object":{"code":"x","token":"token-text-code","userdetail":{"userName":"teacher",)"
         R"("userAttribute":{"deviceViewName":"TeacherView"}}}})",
         false, false, ServiceResponseCodeInvalidReply},
        {"numberToken", "teacher", "demo123",
         R"({"object":{"code":200,"token":12345,"userdetail":{"userName":"teacher",)"
         R"("userAttribute":{"deviceViewName":"TeacherView"}}}})",
         false, false, ServiceResponseCodeInvalidReply},
        {"nullScreenType", "teacher", "demo123",
         R"({"object":{"code":200,"token":"token-null-screen","userdetail":{"userName":"teacher",)"
         R"("userAttribute":{"deviceViewName":null}}}})",
         false, false, ServiceResponseCodeInvalidReply},
    };
    for (const auto &c : cases) {
        // Reset for every case, because refused cases such as otherCode sign in with demo123,
        // which the accepted cases before them also store; without the reset, a password kept
        // after a refusal would not show.
        SavedCredentials::setPassword(QStringLiteral("previous"));
        if (c.reply)
            demo->addFault(literal(kTokenPath, c.reply));
        const TokenOutcome outcome = signIn(QString::fromLatin1(c.user), QString::fromLatin1(c.password));
        EXPECT_EQ(outcome.success, c.success) << c.name;
        EXPECT_EQ(outcome.validUser, c.validUser) << c.name;
        EXPECT_EQ(outcome.code, c.code) << c.name;
        // The keyring gets the password only from a sign-in the server accepted.
        EXPECT_EQ(SavedCredentials::password().value_or(QString()),
                  c.success ? QString::fromLatin1(c.password) : QStringLiteral("previous"))
            << c.name;
        // Holds for the accepted cases too: the credentials key must not turn up in the settings
        // file even when the keyring did get the password.
        EXPECT_FALSE(savedSettingsFile().contains(QString::fromLatin1(SettingsKeys::kCredentials))) << c.name;
    }
    // No refused reply leaves its token: the last one kept is the teacher's own.
    for (const char *refused : {"token-without-profile", "token-text-code", "12345", "token-null-screen"})
        EXPECT_NE(TokenServices::savedToken(), QString::fromLatin1(refused)) << refused;
    // An empty token would meet all the inequalities above, so it is ruled out here. The text
    // 12345 among them is how the numeric token would read if it were converted.
    EXPECT_FALSE(TokenServices::savedToken().isEmpty());
}

// Both sign-ins use the same name and password, so a difference between the two recorded requests
// comes from the encryption and not from the input.
TEST_F(TokenReplies, EachRequestEncryptsWithAFreshIvText)
{
    QVariantMap sent[2];
    for (auto &request : sent) {
        ASSERT_TRUE(signIn().success);
        request = demo->state().value(QStringLiteral("token/lastRequest")).toMap();
    }
    for (const char *member : {"key", "userName", "password"}) {
        const QString first = sent[0].value(QString::fromLatin1(member)).toString();
        EXPECT_FALSE(first.isEmpty()) << member;
        EXPECT_NE(first, sent[1].value(QString::fromLatin1(member)).toString()) << member;
    }
    EXPECT_EQ(sent[0].value(QStringLiteral("key")).toString().size(), 16);
}

// Both literal replies are valid JSON yet get different codes: an empty object counts as
// unreadable, an array as invalid. Being offline or signed out is settled before any validation
// request, which the expected count of 0 confirms.
TEST_F(TokenReplies, ValidationOutcomes)
{
    ASSERT_TRUE(signIn().success);
    const struct
    {
        const char *name;
        const char *validationReply; // literal validation reply, or nullptr
        bool offline, signedIn;
        int code;
    } cases[] = {
        {"emptyObject", "{}", false, true, ServiceResponseCodeUnreadableReply},
        {"array", "[]", false, true, ServiceResponseCodeInvalidReply},
        {"offline", nullptr, true, true, ServiceResponseCodeOffline},
        {"noUserSignedIn", nullptr, false, false, ServiceResponseCodeNoSavedToken},
    };
    for (const auto &c : cases) {
        SessionState::shared().setIsUserLoggedIn(c.signedIn);
        Reachability::setForcedOffline(c.offline);
        demo->resetRequestCounts();
        if (c.validationReply)
            demo->addFault(literal(kValidationPath, c.validationReply));
        const TokenOutcome outcome = validate();
        Reachability::setForcedOffline(false);
        EXPECT_FALSE(outcome.success) << c.name;
        EXPECT_EQ(outcome.code, c.code) << c.name;
        EXPECT_EQ(demo->requestCount(kValidationPath), c.validationReply ? 1 : 0) << c.name;
    }

    // A renewal reply is judged by its body alone: HTTP 500 with code 200 renews.
    SessionState::shared().setIsUserLoggedIn(true);
    DemoUsers::expireAllTokens(demo.server());
    // This body has the same shape as the noUserDetail reply that sign-in refuses, a code and a
    // token without userdetail; renewal accepts it and saves the token.
    demo->addFault(literal(kTokenPath, R"({"object":{"code":200,"token":"renewed-despite-500"}})", 500));
    const TokenOutcome renewed = validate();
    EXPECT_TRUE(renewed.success);
    EXPECT_EQ(renewed.code, ServiceResponseCodeSuccess);
    EXPECT_EQ(TokenServices::savedToken(), QStringLiteral("renewed-despite-500"));
}

TEST_F(TokenReplies, TheTokenTravelsAsOneQueryComponent)
{
    ASSERT_TRUE(signIn().success);
    SessionState::shared().setIsUserLoggedIn(true);
    // Sent raw, these characters would change the value: + can be read as a space, %2F as a slash,
    // and &token=x would start a second token parameter.
    const QString token = QStringLiteral("a+b%2F c&token=x");
    TokenServices::saveTokenToSandbox(token);
    validate();
    EXPECT_EQ(demo->lastQuery(kValidationPath).value(QStringLiteral("token")), token);
}

TEST_F(TokenReplies, NothingCarryingSecretsGoesOverPlainHttpWithoutTheSwitch)
{
    ASSERT_TRUE(signIn().success);
    SessionState::shared().setIsUserLoggedIn(true);
    // The registry still points at the demo server over plain http; the
    // start-up switch that allowed it is gone.
    SettingsStore::shared().dicParseXMLElements().remove(QLatin1String(PathConfigKeys::kAllowLoopbackHttp));
    // Drained before the counts are reset, or a late request of the first sign-in would break the
    // total of 0 expected at the end.
    ReaderConfigurationServices::requestQueue().drain(); // left running by the sign-in
    demo->resetRequestCounts();

    const TokenOutcome token = signIn();
    EXPECT_FALSE(token.success);
    EXPECT_EQ(token.code, ServiceResponseCodeNoResponse);
    // A sign-in that got no response must not wipe the password stored by the first one.
    EXPECT_EQ(SavedCredentials::password().value_or(QString()), QStringLiteral("demo123"));

    const TokenOutcome validation = validate();
    EXPECT_FALSE(validation.success);
    EXPECT_EQ(validation.code, ServiceResponseCodeNoResponse);

    EXPECT_EQ(demo->requestCount(kTokenPath), 0);
    EXPECT_EQ(demo->requestCount(kValidationPath), 0);
    // The total over all paths also catches requests to services other than the two above.
    EXPECT_EQ(demo->requestCount(), 0);
}
