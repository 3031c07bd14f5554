// The external tool's credential service: its reply check, the record read
// from a reply and the save body, without a server.
#include "core/services/PSSServices.h"
#include "core/services/ServiceAddress.h"
#include "core/services/WebServices.h"
#include "core/state/SessionState.h"
#include "core/util/LocalizedStrings.h"
#include "support/RecordingUi.h"
#include "support/TestSupport.h"
#include "support/TestText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// Exercises PSSServices without a server, by building replies and requests in memory. envelope
// makes the reply that isResponseValid reduces to one code, with an alert if asked for. Another
// test reads the four-value record out of a parsed reply, and the last two inspect the save body
// and the requests. Token and service addresses come from the shared SessionState and WebServices,
// so tests set them before the call that uses them. Alerts are delivered through the main queue,
// which must be processed before they are counted.
ServiceResponseInformation envelope(std::optional<int> status, std::optional<QByteArray> data, bool error = false)
{
    ServiceResponseInformation info;
    info.data = std::move(data);
    // Without a status the response stays unset, which stands for a request that got no answer.
    if (status)
        info.response = URLResponse{*status, {}};
    if (error)
        info.error = URLError{s("reset"), false};
    return info;
}

class PSSReplies : public ::testing::Test
{
protected:
    void SetUp() override { TestSupport::resetAppState(); }
    RecordingUi ui;
};

} // namespace

TEST_F(PSSReplies, TheReplyCheckGivesOneCodeAndAtMostOneAlert)
{
    struct Case
    {
        const char *name;
        std::optional<int> status;
        std::optional<QByteArray> data;
        bool error;
        int code;
    };
    // The rows fix the order of the checks. A missing response gives 105, then any status other
    // than 200 wins over the body, even over a body that says 200. An error or a missing or empty
    // body gives 104, unparsable text 107, and an array or empty object 103. Only then is the code
    // read from externalToolValueServiceRes: the text "200" counts as 200, 702 passes through, and
    // a missing object or code gives 0.
    const Case cases[] = {
        {"no response", std::nullopt, std::nullopt, true, 105},
        {"status first", 500, QByteArray(R"({"externalToolValueServiceRes":{"code":200}})"), false, 500},
        {"404 without a body", 404, QByteArray(), false, 404},
        {"no body", 200, std::nullopt, false, 104},
        {"empty body", 200, QByteArray(), false, 104},
        {"an error with a body", 200, QByteArray(R"({"externalToolValueServiceRes":{"code":200}})"), true, 104},
        {"not JSON", 200, QByteArray("<html>"), false, 107},
        {"a bare number", 200, QByteArray("200"), false, 107},
        {"an array", 200, QByteArray("[1]"), false, 103},
        {"an empty object", 200, QByteArray("{}"), false, 103},
        {"no reply object", 200, QByteArray(R"({"object":{"code":200}})"), false, 0},
        {"no code", 200, QByteArray(R"({"externalToolValueServiceRes":{}})"), false, 0},
        {"a text code", 200, QByteArray(R"({"externalToolValueServiceRes":{"code":"200"}})"), false, 200},
        {"the server's 702", 200, QByteArray(R"({"externalToolValueServiceRes":{"code":702}})"), false, 702},
        {"success", 200, QByteArray(R"({"externalToolValueServiceRes":{"code":200}})"), false, 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ServiceResponseInformation info = envelope(c.status, c.data, c.error);
        ui.alertRequests.clear();
        // The same reply is checked twice, silently and then with the alert requested. The list
        // must therefore hold exactly one message for a failure. Two would mean that the silent
        // call had alerted as well.
        EXPECT_EQ(PSSServices::isResponseValid(info, false), c.code);
        EXPECT_EQ(PSSServices::isResponseValid(info, true), c.code);
        // Must come before the comparison, because the alerts are still queued at this point.
        TestSupport::processMainQueue();
        EXPECT_EQ(ui.alertMessages(),
                  c.code == 200 ? QStringList() : QStringList{CustomLocalizedString("ID_SERVICE_ERROR")});
    }
}

TEST_F(PSSReplies, TheRecordHasFourTextsWhateverTheReplyHolds)
{
    struct Case
    {
        const char *name;
        const char *reply;
        QStringList values; // username, password, toolType, toolName
    };
    // A value that is absent or JSON null becomes the text "(null)", and the number 1234 becomes
    // "1234". The record keeps its four entries even when thirdPartyUserInfoVO is missing
    // altogether, so readers need not test for a key.
    const Case cases[] = {
        {"all four",
         R"({"externalToolValueServiceRes":{"code":200,"thirdPartyUserInfoVO":{"providerUserName":"ann",
            "providerUserPassword":"pw","toolType":"PSSX","toolName":"Maths <Lab>"}}})",
         {s("ann"), s("pw"), s("PSSX"), s("Maths <Lab>")}},
        {"no VO",
         R"({"externalToolValueServiceRes":{"code":200}})",
         {s("(null)"), s("(null)"), s("(null)"), s("(null)")}},
        {"JSON null is absent, a number its digits",
         R"({"externalToolValueServiceRes":{"code":200,
            "thirdPartyUserInfoVO":{"providerUserName":null,"providerUserPassword":1234,"toolType":"pss"}}})",
         {s("(null)"), s("1234"), s("pss"), s("(null)")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QVariantMap reply = QJsonDocument::fromJson(c.reply).object().toVariantMap();
        const PSSServices::Record record = PSSServices::extractRelevantDetailsFromPSSSettings(reply);
        EXPECT_EQ(record.size(), 4);
        // Joined in the order of the values column, so one comparison covers all four and a
        // swapped pair shows up.
        EXPECT_EQ((QStringList{record.value(s("username")).toString(), record.value(s("password")).toString(),
                               record.value(s("toolType")).toString(), record.value(s("toolName")).toString()}),
                  c.values);
    }
}

TEST_F(PSSReplies, TheSaveBodyCarriesTheFourValuesOrIsNotMade)
{
    SessionState::shared().setStrToken(s("tok+en"));
    // The values go in as given: the spaces around "ann" are kept, and an empty password is still
    // a value, not a reason to refuse the body.
    const std::optional<QByteArray> body = PSSServices::preparePOSTDataForSavePSSUsername(s(" ann "), s(""), s("t 1"));
    // Guards the dereferences of body that follow.
    ASSERT_TRUE(body);
    EXPECT_FALSE(body->contains("\n")) << "compact";
    const QJsonObject data = QJsonDocument::fromJson(*body).object().value(s("data")).toObject();
    EXPECT_EQ(data.value(s("providerUserName")).toString(), s(" ann "));
    EXPECT_EQ(data.value(s("providerUserPassword")).toString(), s(""));
    EXPECT_EQ(data.value(s("toolId")).toString(), s("t 1"));
    EXPECT_EQ(data.value(s("token")).toString(), s("tok+en"));

    // Without a token the member is left out.
    SessionState::shared().setStrToken(QString());
    const QJsonObject noToken =
        QJsonDocument::fromJson(*PSSServices::preparePOSTDataForSavePSSUsername(s("a"), s("b"), s("c")))
            .object()
            .value(s("data"))
            .toObject();
    EXPECT_FALSE(noToken.contains(s("token")));

    // Half of a surrogate pair has no UTF-8 form: no body, and the save sends
    // nothing and says 104 once.
    const QString broken = s("pw") + QChar(0xD83D);
    // Only the password is unusable, yet the whole body is refused; it is not sent with that value
    // left out or altered.
    EXPECT_FALSE(PSSServices::preparePOSTDataForSavePSSUsername(s("a"), broken, s("c")));
    // Gives the save an address, so the failure below cannot be put down to a missing one.
    WebServices::singletonInstance()->strPSSSaveUserInfoService().set(s("https://127.0.0.1:1/services/epl/x.json"));
    EXPECT_FALSE(PSSServices::savePSSUsername(s("a"), broken, s("c")));
    TestSupport::processMainQueue();
    // Comparing the complete list also proves that the failed save alerted only once.
    EXPECT_EQ(ui.alertMessages(), QStringList{s("COD 104: ") + CustomLocalizedString("ID_ERROR_CODE_PSS_SAVE")});
}

TEST_F(PSSReplies, ReadAndValidateAskWithTheToolIdAndTokenAsOneValueEach)
{
    WebServices::singletonInstance()->strPSSGetUserInfoService().set(
        s("https://host/services/epl/getUserProviderInfo.json"));
    WebServices::singletonInstance()->strPSSValidateUserInfoService().set(
        s("https://host/services/epl/validateUserProviderInfo.json"));
    // Characters that have a meaning in a query. Unescaped, "a+b&c=d" would end at the & and leave
    // a separate item c=d, and the tool id would be cut to "a b".
    SessionState::shared().setStrToken(s("a+b&c=d"));
    // The read and the validation build their queries by the same rules, so both go through the
    // same checks.
    for (const HttpRequest &request : {PSSServices::getRequest(s("a b&c")), PSSServices::validateRequest(s("a b&c"))}) {
        const QUrlQuery query(request.url);
        EXPECT_EQ(query.queryItemValue(s("toolId"), QUrl::FullyDecoded), s("a b&c"));
        EXPECT_EQ(query.queryItemValue(s("token"), QUrl::FullyDecoded), s("a+b&c=d"));
        EXPECT_EQ(request.method, QByteArray("GET"));
    }
    // With no token the query still carries the item, with the text "(null)", whereas the save
    // body leaves the member out.
    SessionState::shared().setStrToken(QString());
    EXPECT_EQ(QUrlQuery(PSSServices::getRequest(s("t")).url).queryItemValue(s("token"), QUrl::FullyDecoded),
              s("(null)"));
    const HttpRequest save = PSSServices::saveRequest("{}");
    EXPECT_EQ(save.method, QByteArray("POST"));
    // Compares name and value as one pair, so the right header with another value would fail.
    EXPECT_TRUE(save.headers.contains(qMakePair(QByteArray("Content-Type"), QByteArray("application/json"))));
    EXPECT_TRUE(save.headers.contains(qMakePair(QByteArray("Accept"), QByteArray("application/json"))));
}
