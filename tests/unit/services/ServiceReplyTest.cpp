// The reply check over the envelopes a server, or a broken exchange, gives.
#include "core/services/ServiceReply.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

struct CheckCase
{
    const char *name;
    std::optional<int> status; // no value: no response
    std::optional<QByteArray> data;
    bool error;
    int code;     // the check's one code
    bool isReply; // the check hands out the reply (its code may still be an error)
};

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
    EXPECT_EQ(reply ? reply->code() : reply.code(), c.code);
    EXPECT_EQ(ServiceReply::checkCode(info), c.code);
}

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
