// The one way of answering the reader page: the function name's check and the
// call's script text.
#include "core/reader/ReaderPageReply.h"
#include "support/TestSupport.h"
#include "support/TestText.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Writes into a list that outlives it.
class RecordingPage : public ReaderPageCaller
{
public:
    explicit RecordingPage(QStringList &sink) : scripts(sink) {}
    void runPageScript(const QString &script) override { scripts << script; }
    QStringList &scripts;
};

} // namespace

TEST(ReaderPageReply, OnlyPlainDottedScriptNamesAreCalled)
{
    // The rule holds for each dotted part: its first character is a letter, "_" or "$", and digits
    // may only follow. So "_a1" passes, while "a.1b" fails on its second part. Letters outside
    // ASCII are refused too.
    const struct
    {
        const char *name;
        bool valid;
    } cases[] = {
        {"fn", true},     {"$", true},     {"_a1", true},          {"reader.ui.onToken", true},
        {"a$.b_2", true}, {"", false},     {"1fn", false},         {"fn()", false},
        {"a..b", false},  {"a.", false},   {".a", false},          {"fn;alert(1)", false},
        {"a b", false},   {"fn\n", false}, {"caf\xc3\xa9", false}, {"a-b", false},
        {"a[0]", false},  {"a.1b", false}, {"fn//", false},        {"x=1", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ReaderPageReply::isValidFunctionName(s(c.name)), c.valid) << c.name;
        // A refused name gives no text at all, so calling script without the check first cannot
        // let such a name through.
        EXPECT_EQ(ReaderPageReply::script(s(c.name), s("v")).has_value(), c.valid) << c.name;
    }
}

TEST(ReaderPageReply, TheValueIsOneJsonStringLiteral)
{
    // No value and an empty value differ: nullopt gives "fn()", while "" gives "fn" with an empty
    // string literal as its argument.
    EXPECT_EQ(ReaderPageReply::script(s("fn"), std::nullopt), s("fn()"));
    EXPECT_EQ(ReaderPageReply::script(s("a.b"), s("tok")), s("a.b(\"tok\")"));
    const char *values[] = {"",
                            "plain",
                            "quote \" and back\\slash",
                            "line\nbreak\u2028",
                            "\");alert(1);(\"",
                            "</script><script>x()</script>",
                            "{\"annotations\":{\"object\":[{\"a\":\"\\\\\"}]}}"};
    for (const char *value : values) {
        const QString call = *ReaderPageReply::script(s("fn"), s(value));
        // The slice below relies on this shape: "fn(" takes 3 characters and ")" takes 1. For
        // "plain" the call has 11 characters, and mid(3, 7) is the word with its two quotes.
        ASSERT_TRUE(call.startsWith(s("fn(\"")) && call.endsWith(s("\")"))) << call.toStdString();
        // The literal parses back to exactly the value.
        const QByteArray literal = call.mid(3, call.size() - 4).toUtf8();
        // QJsonDocument takes an array or an object at the top, hence the brackets. They also show
        // a value that broke out of its quotes, as the array would then not parse to one element.
        const QJsonArray parsed = QJsonDocument::fromJson("[" + literal + "]").array();
        ASSERT_EQ(parsed.size(), 1) << call.toStdString();
        EXPECT_EQ(parsed.at(0).toString(), s(value));
    }
}

TEST(ReaderPageReply, CallsArriveLaterInOrderAndBadNamesNever)
{
    QStringList scripts;
    auto page = std::make_shared<RecordingPage>(scripts);
    ReaderPageReply::send(page, s("first"), s("1"));
    ReaderPageReply::send(page, s("bad name"), s("2"));
    ReaderPageReply::send(page, s("second"), std::nullopt);
    ReaderPageReply::send(nullptr, s("third"), s("3"));
    // Nothing has run yet: send only queues, even for a good name and a live page.
    EXPECT_TRUE(scripts.isEmpty());

    // The queued calls hold the caller: its owner may already have let go.
    std::weak_ptr<RecordingPage> alive = page;
    page.reset();
    // The last queued call to go releases the page, so once the weak pointer has expired no script
    // can still be on its way and the list is complete.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return alive.expired(); }));
    EXPECT_EQ(scripts, (QStringList{s("first(\"1\")"), s("second()")}));
}
