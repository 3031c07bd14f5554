/*
 * Checks that a whole number is read from the start of a text, with leading spaces and trailing
 * text ignored and values out of range held at the nearest limit.
 */
#include "core/util/NumberText.h"

#include <gtest/gtest.h>

#include <climits>

TEST(NumberText, LeadingIntegerReadsLikeC)
{
    struct Case
    {
        const char *text;
        qint64 expected;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 0},
        {"42", 42},
        {"  42abc", 42},
        {"+7", 7},
        {"-13x", -13},
        {"- 5", 0},
        {"9223372036854775807", LLONG_MAX},
        {"9223372036854775808", LLONG_MAX},
        {"-9223372036854775808", LLONG_MIN},
        {"-99999999999999999999", LLONG_MIN},
    };
    for (const Case &c : cases)
        EXPECT_EQ(leadingInteger(QString::fromLatin1(c.text)), c.expected) << c.text;
    // Narrower bounds clamp in the same way, although the number itself fits 64 bits.
    EXPECT_EQ(leadingInteger(QStringLiteral("99999999999"), INT_MIN, INT_MAX), INT_MAX);
    EXPECT_EQ(leadingInteger(QStringLiteral("-99999999999"), INT_MIN, INT_MAX), INT_MIN);
}
