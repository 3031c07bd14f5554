// The forgotten-password request against the demo tenant and the replies it
// must tell apart.
#include "ServicesFixture.h"

#include "core/services/ForgetPasswordServices.h"
#include "core/state/Queues.h"
#include "core/ui/UiServices.h"
#include "core/util/LocalizedStrings.h"
#include "support/RecordingAlerts.h"
#include "support/RefusingPort.h"

namespace {

// Used to find the last query, to place faults, and to build the address on the refusing port.
const QString kPath = QStringLiteral("/services/user/account/forgetpassword.json");

// getPasswordForUsername returns nothing to its caller; its result shows as an alert. The fixture
// therefore puts a recording object in the place of the real alerts and reads the message from it.
class ForgetPassword : public ServicesFixture
{
protected:
    void SetUp() override
    {
        ServicesFixture::SetUp();
        UiServices::setAlerts(&alerts);
    }
    void TearDown() override
    {
        // The recorder is a member of the fixture, so the pointer to it is withdrawn before the
        // fixture is destroyed and no later alert can reach a dead object.
        UiServices::setAlerts(nullptr);
        ServicesFixture::TearDown();
    }
    // The one alert a request gives.
    QString ask(const QString &userName)
    {
        // Old messages have to go first, or the wait below would end at once on the alert of the
        // previous request.
        alerts.messages.clear();
        TestSupport::runOnQueue(Queues::shared().operationsQueue(),
                                [userName] { ForgetPasswordServices::getPasswordForUsername(userName); });
        EXPECT_TRUE(TestSupport::runMainUntil([&] { return !alerts.messages.isEmpty(); }));
        // The wait ends at the first alert. Running what is left on the main queue lets a second
        // one arrive, so that the count below can catch it.
        TestSupport::processMainQueue();
        EXPECT_EQ(alerts.messages.size(), 1);
        // value(0) gives an empty string when no alert came, where at(0) would be out of range.
        return alerts.messages.value(0);
    }
    RecordingAlerts alerts;
};

} // namespace

TEST_F(ForgetPassword, TheServersAnswersForKnownAndUnknownUsers)
{
    EXPECT_EQ(ask(QStringLiteral("teacher")), CustomLocalizedString("ID_EMAIL_SENT_FOR_PASSWORD"));
    EXPECT_EQ(demo->lastQuery(kPath).value(QStringLiteral("tenant")), QStringLiteral("demoschool"));
    EXPECT_EQ(ask(QStringLiteral("pupil")), CustomLocalizedString("ID_ASK_TEACHER_FOR_PASSWORD"));
    EXPECT_EQ(ask(QStringLiteral("nobody")), CustomLocalizedString("ID_INCORRECT_USER"));
    // A typed "&" stays inside the user name.
    EXPECT_EQ(ask(QStringLiteral("a b&tenant=x")), CustomLocalizedString("ID_INCORRECT_USER"));
    // Unescaped, the text would have arrived as user name "a b" with a second tenant "x"; the two
    // checks exclude both effects.
    EXPECT_EQ(demo->lastQuery(kPath).value(QStringLiteral("username")), QStringLiteral("a b&tenant=x"));
    EXPECT_EQ(demo->lastQuery(kPath).value(QStringLiteral("tenant")), QStringLiteral("demoschool"));
}

TEST_F(ForgetPassword, RepliesAreReadByTheirBodyWhateverTheStatus)
{
    struct Case
    {
        const char *name;
        QByteArray body;
        // Zero stands for no forced HTTP status.
        int status;
        const char *messageKey;
    };
    // The code in the body decides, as number or as text: HTTP 500 with code 200 still reports the
    // mail as sent, while 2020 and "705" both mean an incorrect user. Bodies without a usable code
    // all give the no-information message.
    const Case cases[] = {
        {"2020", R"({"userAccSrvRes":{"code":2020}})", 0, "ID_INCORRECT_USER"},
        {"404 in the body", R"({"userAccSrvRes":{"code":404}})", 0, "ID_NO_INFO_RECEIVE_FROM_SERVER_MSG"},
        {"HTTP 500 with code 200", R"({"userAccSrvRes":{"code":200}})", 500, "ID_EMAIL_SENT_FOR_PASSWORD"},
        {"code as text", R"({"userAccSrvRes":{"code":"705"}})", 0, "ID_INCORRECT_USER"},
        {"no userAccSrvRes", R"({"object":{"code":200}})", 0, "ID_NO_INFO_RECEIVE_FROM_SERVER_MSG"},
        {"empty object", "{}", 0, "ID_NO_INFO_RECEIVE_FROM_SERVER_MSG"},
        {"HTML", "<html><body>Server error</body></html>", 0, "ID_NO_INFO_RECEIVE_FROM_SERVER_MSG"},
        {"empty body", "", 0, "ID_NO_INFO_RECEIVE_FROM_SERVER_MSG"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DemoFault fault;
        fault.path = kPath;
        fault.body = c.body;
        fault.status = c.status;
        if (c.body.isEmpty())
            fault.emptyBody = true;
        demo->addFault(fault);
        EXPECT_EQ(ask(QStringLiteral("teacher")), CustomLocalizedString(c.messageKey));
    }
}

TEST_F(ForgetPassword, NoConnectionGivesTheNoInformationMessage)
{
    const RefusingPort refusing;
    // Without a real port number the request would not test a refused connection.
    ASSERT_NE(refusing.port(), 0);
    WebServices::singletonInstance()->strForgotPasswordService().set(refusing.baseUrl() + kPath);
    EXPECT_EQ(ask(QStringLiteral("teacher")), CustomLocalizedString("ID_NO_INFO_RECEIVE_FROM_SERVER_MSG"));
}
