// The reply check over the envelopes a server, or a broken exchange, gives.
#include "core/services/ServiceReply.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// The fields describe an exchange as the check sees it: HTTP status, body and transport error can
// be there or missing independently of one another.
struct CheckCase
{
    const char *name;
    std::optional<int> status; // no value: no response
    // No value means that there was no body at all, an empty array that one came without content.
    // Both give the same code.
    std::optional<QByteArray> data;
    bool error;
    int code;     // the check's one code
    bool isReply; // the check hands out the reply (its code may still be an error)
};

// A missing status leaves the response itself unset, which is how an exchange without an answer
// looks. The error is set apart from it, so a row can have a good response and an error together.
ServiceResponseInformation envelope(const CheckCase &c)
{
    ServiceResponseInformation info;
    info.data = c.data;
    if (c.status)
        info.response = URLResponse{*c.status, {}};
    if (c.error)
        info.error = URLError{QStringLiteral("connection reset"), false};
    return info;
}

// The code is pasted in as raw JSON, so the caller chooses its type: "200" gives a number,
// R"("3001")" a text with its quotes, and "null" a JSON null.
QByteArray replyWithCode(const char *code)
{
    return QByteArray(R"({"object": {"code": )") + code + R"(, "diagMessage": "d"}})";
}

class ReplyCheck : public ::testing::TestWithParam<CheckCase>
{
};

} // namespace

TEST_P(ReplyCheck, GivesOneCode)
{
    const CheckCase &c = GetParam();
    const ServiceResponseInformation info = envelope(c);
    const Result<ServiceReply> reply = ServiceReply::check(info);
    EXPECT_EQ(bool(reply), c.isReply) << reply.message().toStdString();
    // A refused reply has no ServiceReply, so its code is read from the Result; an accepted one
    // carries the code itself. Both ways must agree with the table, and so must checkCode() below.
    EXPECT_EQ(reply ? reply->code() : reply.code(), c.code);
    EXPECT_EQ(ServiceReply::checkCode(info), c.code);
}

// The rows go down the steps of the check, and the first that fails gives the code. No response,
// or a status other than 200, ends it; then an error or a missing body; then a body that is not a
// JSON object or array, so a bare 200 is unreadable; then a missing "object" dictionary or a code
// that is neither number nor text. What remains is a reply, even with code 0 from "OK". Codes
// beyond the range of int stop at its limits: 1e12 becomes the largest int.
INSTANTIATE_TEST_SUITE_P(
    Envelopes, ReplyCheck,
    ::testing::Values(
        // The status comes first: neither body nor error is looked at.
        CheckCase{"status500WithAGoodBody", 500, replyWithCode("200"), false, 500, false},
        CheckCase{"status304", 304, std::nullopt, false, 304, false},
        CheckCase{"noResponse", std::nullopt, std::nullopt, true, ServiceResponseCodeNoResponse, false},
        CheckCase{"noResponseWithABody", std::nullopt, replyWithCode("200"), false, ServiceResponseCodeNoResponse,
                  false},
        CheckCase{"emptyBody", 200, QByteArray(""), false, ServiceResponseCodeNoData, false},
        CheckCase{"noBody", 200, std::nullopt, false, ServiceResponseCodeNoData, false},
        CheckCase{"goodBodyWithAnError", 200, replyWithCode("200"), true, ServiceResponseCodeNoData, false},
        CheckCase{"html", 200, QByteArray("<html><body>Gateway</body></html>"), false,
                  ServiceResponseCodeUnreadableReply, false},
        CheckCase{"bareNumber", 200, QByteArray("200"), false, ServiceResponseCodeUnreadableReply, false},
        CheckCase{"cutShort", 200, QByteArray(R"({"object": {"code": 200, )"), false,
                  ServiceResponseCodeUnreadableReply, false},
        CheckCase{"emptyArray", 200, QByteArray("[]"), false, ServiceResponseCodeInvalidReply, false},
        CheckCase{"array", 200, QByteArray(R"([{"object": {"code": 200}}])"), false, ServiceResponseCodeInvalidReply,
                  false},
        CheckCase{"emptyDictionary", 200, QByteArray("{}"), false, ServiceResponseCodeInvalidReply, false},
        CheckCase{"noObject", 200, QByteArray(R"({"code": 200})"), false, ServiceResponseCodeInvalidReply, false},
        CheckCase{"emptyObject", 200, QByteArray(R"({"object": {}})"), false, ServiceResponseCodeInvalidReply, false},
        CheckCase{"objectNotADictionary", 200, QByteArray(R"({"object": "code 200"})"), false,
                  ServiceResponseCodeInvalidReply, false},
        CheckCase{"objectAList", 200, QByteArray(R"({"object": [{"code": 200}]})"), false,
                  ServiceResponseCodeInvalidReply, false},
        CheckCase{"codeNull", 200, replyWithCode("null"), false, ServiceResponseCodeInvalidReply, false},
        CheckCase{"codeTrue", 200, replyWithCode("true"), false, ServiceResponseCodeInvalidReply, false},
        // A code: a number's whole part, a text's leading integer.
        CheckCase{"code200", 200, replyWithCode("200"), false, ServiceResponseCodeSuccess, true},
        CheckCase{"codeText3001", 200, replyWithCode(R"("3001")"), false, ServiceResponseCodeWrongCredentials, true},
        CheckCase{"codeText200abc", 200, replyWithCode(R"("200abc")"), false, ServiceResponseCodeSuccess, true},
        CheckCase{"codeTextPadded", 200, replyWithCode(R"(" 200 ")"), false, ServiceResponseCodeSuccess, true},
        CheckCase{"codeFraction", 200, replyWithCode("200.9"), false, ServiceResponseCodeSuccess, true},
        CheckCase{"codeTextWithoutNumber", 200, replyWithCode(R"("OK")"), false, 0, true},
        CheckCase{"codeTooLarge", 200, replyWithCode("1e12"), false, std::numeric_limits<int>::max(), true},
        CheckCase{"codeTextTooSmall", 200, replyWithCode(R"("-99999999999")"), false, std::numeric_limits<int>::min(),
                  true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ServiceReply, HandsOutTheRootAndItsObject)
{
    ServiceResponseInformation info;
    info.response = URLResponse{200, {}};
    // The code is a text here, and "extra" lies beside "object", so it can be reached through the
    // root map but not through object().
    info.data = QByteArray(R"({"object": {"code": "200", "token": "t-1"}, "extra": [1, 2]})");
    const Result<ServiceReply> reply = ServiceReply::check(info);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body(), ServiceReply::Body::Dictionary);
    EXPECT_EQ(reply->object().value(QStringLiteral("token")).toString(), QStringLiteral("t-1"));
    const QVariantMap root = reply->rootMap();
    EXPECT_EQ(root.value(QStringLiteral("object")).toMap().value(QStringLiteral("code")).toString(),
              QStringLiteral("200"));
    EXPECT_EQ(root.value(QStringLiteral("extra")).toList().size(), 2);
}

namespace {

// In contrast to CheckCase, the body is already parsed here, so there is no row for unreadable
// text.
struct TaskCase
{
    const char *name;
    bool hasResponse;
    int status;
    QVariant object; // the reply object the session read
    bool error;
    QString rootKey;
    int code;
    bool isReply;
};

URLSessionTaskResult taskResult(const TaskCase &c)
{
    URLSessionTaskResult result;
    result.hasResponse = c.hasResponse;
    // Without a response the status is 0 whatever the row says, so hasResponse is what tells the
    // two cases apart.
    result.statusCode = c.hasResponse ? c.status : 0;
    result.responseObject = c.object;
    if (c.error)
        result.error = URLSessionError{URLSessionErrorCode::Unknown, QStringLiteral("reset")};
    return result;
}

QVariantMap codeMap(const QVariant &code)
{
    return {{QStringLiteral("code"), code}};
}

} // namespace

// An asynchronous task's reply goes down the same ladder, its code read under
// the root key the caller names (empty: the reply itself).
TEST(ServiceReply, ReadsAnAsynchronousReplyUnderTheNamedRootKey)
{
    // An empty key means that the code lies in the reply's outermost dictionary.
    const QString atTop;
    const QString nested = QStringLiteral("result");
    // The steps are those of the table above, and 201 shows that a success status other than 200
    // is refused as well. The code is looked for at the named place only: {"result": {"code":
    // 200}} is invalid without a key and accepted with "result". A code with no constant of its
    // own, like 1004, is passed on, and the floating-point 3001.0 is read as 3001.
    const TaskCase cases[] = {
        {"noResponse", false, 0, QVariant(), true, atTop, ServiceResponseCodeNoResponse, false},
        {"status201", true, 201, codeMap(200), false, atTop, 201, false},
        {"noObject", true, 200, QVariant(), false, atTop, ServiceResponseCodeNoData, false},
        {"objectWithAnError", true, 200, codeMap(200), true, atTop, ServiceResponseCodeNoData, false},
        {"array", true, 200, QVariantList{codeMap(200)}, false, atTop, ServiceResponseCodeInvalidReply, false},
        {"emptyDictionary", true, 200, QVariantMap(), false, atTop, ServiceResponseCodeInvalidReply, false},
        {"codeNotAtTop", true, 200, QVariantMap{{nested, codeMap(200)}}, false, atTop, ServiceResponseCodeInvalidReply,
         false},
        {"codeNull", true, 200, codeMap(QVariant::fromValue(nullptr)), false, atTop, ServiceResponseCodeInvalidReply,
         false},
        {"codeAtTop", true, 200, codeMap(200), false, atTop, ServiceResponseCodeSuccess, true},
        {"codeTextAtTop", true, 200, codeMap(QStringLiteral("1004")), false, atTop, 1004, true},
        {"codeUnderKey", true, 200, QVariantMap{{nested, codeMap(3001.0)}}, false, nested,
         ServiceResponseCodeWrongCredentials, true},
        {"keyNotADictionary", true, 200, QVariantMap{{nested, 200}}, false, nested, ServiceResponseCodeInvalidReply,
         false},
    };
    for (const TaskCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The key is passed on every call, the empty one too, because check() without a key looks
        // under "object", as the next test shows.
        const Result<ServiceReply> reply = ServiceReply::check(taskResult(c), c.rootKey);
        EXPECT_EQ(bool(reply), c.isReply) << reply.message().toStdString();
        EXPECT_EQ(reply ? reply->code() : reply.code(), c.code);
    }
}

// A code under another root key or under another name (the partner's
// {"Code": …}), and the body-only check that ignores the HTTP status.
TEST(ServiceReply, ReadsACodeWhereTheCallerSaysItIs)
{
    ServiceResponseInformation info;
    info.response = URLResponse{200, {}};
    info.data = QByteArray(R"({"Code": "2", "redirectUrl": "https://p.example/a"})");
    // The empty second argument means the outermost dictionary, the third is the name of the code.
    // The text "2" is read as the number 2.
    const Result<ServiceReply> partner = ServiceReply::check(info, QString(), QStringLiteral("Code"));
    ASSERT_TRUE(partner);
    EXPECT_EQ(partner->code(), 2);
    // The same body without these arguments is invalid: the check then looks for "object" with a
    // "code" in it, and the name "Code" does not count.
    EXPECT_EQ(ServiceReply::check(info).code(), ServiceResponseCodeInvalidReply);

    const QString key = QStringLiteral("productServiceResponse");
    // The status stays at 500 for the rest of the test, so the codes that checkBody() gives below
    // come from the body alone.
    info.response = URLResponse{500, {}};
    info.data = QByteArray(R"({"productServiceResponse": {"code": 200}})");
    // The ordinary check stops at the status and does not get as far as the good code in the body.
    EXPECT_EQ(ServiceReply::check(info, key).code(), 500);
    const Result<ServiceReply> byBody = ServiceReply::checkBody(info, key);
    ASSERT_TRUE(byBody);
    EXPECT_EQ(byBody->code(), ServiceResponseCodeSuccess);
    info.data = QByteArray("<html>");
    EXPECT_EQ(ServiceReply::checkBody(info, key).code(), ServiceResponseCodeUnreadableReply);
    // This body would do for the default key, but a caller who names a key gets no fallback to
    // "object".
    info.data = QByteArray(R"({"object": {"code": 200}})");
    EXPECT_EQ(ServiceReply::checkBody(info, key).code(), ServiceResponseCodeInvalidReply);
    // Past the status, the steps are the same as in check(): no body is still told apart from an
    // unreadable or an invalid one.
    info.data.reset();
    EXPECT_EQ(ServiceReply::checkBody(info, key).code(), ServiceResponseCodeNoData);
}
