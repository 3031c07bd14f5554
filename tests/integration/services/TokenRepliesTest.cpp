// What the token service makes of broken replies. Its sign-in, validation and
// renewal each judge a reply by rules of their own, which differ from the
// services' reply check (that one gives 104 for an empty body and 107 for one
// that is not JSON, whatever the service).
#include "ServicesFixture.h"

#include "DemoUsers.h"
#include "core/services/ServiceResponseCode.h"
#include "core/services/TokenServices.h"

#include <atomic>

namespace {

const QString kTokenPath = QStringLiteral("/services/authenticate/getToken.json");
const QString kValidationPath = QStringLiteral("/services/secure/authenticate/validateToken.json");

enum class Broken { Status500, NotJson, EmptyBody, Dropped };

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

struct Outcome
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
        std::atomic<bool> done{false};
        DodiziManager::singletonInstance()->operationsQueue().async([&] {
            step();
            done = true;
        });
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return done.load(); }, 10000));
    }
    Outcome signIn()
    {
        Outcome outcome;
        onOperationsQueue([&] {
            TokenServices::getTokenForUsername(QStringLiteral("teacher"), QStringLiteral("demo123"),
                                               UserLoginActionSignIn, [&](bool success, bool validUser, int code) {
                                                   outcome = {success, validUser, code};
                                               });
        });
        return outcome;
    }
    Outcome validate()
    {
        Outcome outcome;
        onOperationsQueue([&] {
            TokenServices::validateTokenWithBlock([&](bool success, int code) { outcome = {success, true, code}; });
        });
        return outcome;
    }
};

} // namespace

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
        const Outcome outcome = signIn();
        EXPECT_FALSE(outcome.success) << int(c.broken);
        EXPECT_FALSE(outcome.validUser) << int(c.broken);
        EXPECT_EQ(outcome.code, c.code) << int(c.broken);
    }
}

TEST_F(TokenReplies, ValidationAndRenewalIgnoreTheStatusAndJudgeTheBody)
{
    ASSERT_TRUE(signIn().success);
    DodiziManager::singletonInstance()->setIsUserLoggedIn(true);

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
        const Outcome outcome = validate();
        EXPECT_FALSE(outcome.success) << int(c.broken);
        EXPECT_EQ(outcome.code, c.validation) << int(c.broken);
    }
    EXPECT_TRUE(validate().success);

    DemoUsers::expireAllTokens(demo.server());
    for (const auto &c : cases) {
        demo->addFault(fault(kTokenPath, c.broken));
        const Outcome outcome = validate();
        EXPECT_FALSE(outcome.success) << int(c.broken);
        EXPECT_EQ(outcome.code, c.renewal) << int(c.broken);
    }
    const Outcome renewed = validate();
    EXPECT_TRUE(renewed.success);
    EXPECT_EQ(renewed.code, ServiceResponseCodeSuccess);
}
