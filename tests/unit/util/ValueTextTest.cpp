// Text form, valid text and truth of values from replies and records.
#include "core/util/ValueText.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

// A value as the JSON reader gives it.
QVariant json(const char *text)
{
    // The brackets make the text an array, since the reader takes just an array or an object at
    // the top: "42" is read as "[42]" and its first element returned. Text that does not parse
    // gives an empty variant.
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").toVariant().toList().value(0);
}

} // namespace

TEST(ValueText, TextFormValidityAndTruth)
{
    // Numbers are true unless zero. Text is judged by its start: spaces, a sign and zeros are
    // passed over, then a digit from 1 to 9 or a y or t makes it true. So "  +007" and "-0y" are
    // true, while "0.5" stops at the dot. The long number is 2^53 + 1, which a double cannot hold,
    // so it must stay an integer. Lists and maps are valid but not true; they print with four
    // spaces a level, sorted keys and quotes around "a b".
    const struct
    {
        QVariant value;
        const char *text;
        bool valid;
        bool truth;
    } cases[] = {
        {QStringLiteral("abc"), "abc", true, false},
        {QStringLiteral(""), "", false, false},
        {QStringLiteral("null"), "null", false, false},
        {QStringLiteral("(NULL)"), "(NULL)", false, false},
        {QStringLiteral(" null"), " null", true, false},
        {QVariant(), "(null)", false, false},
        {json("null"), "(null)", false, false},
        {json("true"), "1", true, true},
        {json("false"), "0", true, false},
        {json("0"), "0", true, false},
        {json("42"), "42", true, true},
        {json("-3"), "-3", true, true},
        {json("2.5"), "2.5", true, true},
        {json("0.0"), "0", true, false},
        {json("9007199254740993"), "9007199254740993", true, true},
        {QStringLiteral("  +007"), "  +007", true, true},
        {QStringLiteral("-0y"), "-0y", true, true},
        {QStringLiteral("000"), "000", true, false},
        {QStringLiteral("Yes"), "Yes", true, true},
        {QStringLiteral("true"), "true", true, true},
        {QStringLiteral("no"), "no", true, false},
        {QStringLiteral("0.5"), "0.5", true, false},
        {QStringLiteral("+"), "+", true, false},
        {json("[]"), "(\n)", true, false},
        {json("[1, \"a b\", [2]]"), "(\n    1,\n    \"a b\",\n    (\n        2\n    )\n)", true, false},
        {json("{\"b\": \"x\", \"a\": null}"), "{\n    a = (null);\n    b = x;\n}", true, false},
    };
    for (const auto &c : cases) {
        const std::string label = c.text;
        EXPECT_EQ(ValueText::textForm(c.value), QString::fromUtf8(c.text)) << label;
        EXPECT_EQ(ValueText::isValidText(c.value), c.valid) << label;
        EXPECT_EQ(ValueText::truth(c.value), c.truth) << label;
    }
}
