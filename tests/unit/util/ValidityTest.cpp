/*
 * Checks the guards around absent, empty and "null" values: text, single characters, bytes, map
 * setters and list access. The rows and calls sit mostly at the limits, such as an index equal to
 * the length, where a guard gives a fallback in place of a read out of range.
 */
#include "core/util/Validity.h"

#include <gtest/gtest.h>

using namespace Validity;

TEST(Validity, IsStringValidTable)
{
    struct Case
    {
        // Keeps an absent text apart from a null QString; both must be refused.
        std::optional<QString> text;
        bool valid;
    };
    // The words "null" and "(null)" are refused in several letter cases, but just as the whole
    // text: one space before or after makes the text valid.
    const Case cases[] = {
        {std::nullopt, false},
        {QString(), false},
        {QStringLiteral(""), false},
        {QStringLiteral("null"), false},
        {QStringLiteral("NULL"), false},
        {QStringLiteral("Null"), false},
        {QStringLiteral("(null)"), false},
        {QStringLiteral("(NULL)"), false},
        {QStringLiteral(" "), true},
        {QStringLiteral("null "), true},
        {QStringLiteral(" null"), true},
        {QStringLiteral("(null"), true},
        {QStringLiteral("0"), true},
        {QStringLiteral("false"), true},
        {QStringLiteral("nullable"), true},
    };
    // An absent text has no value to read, so the label needs its own word for it.
    for (const Case &c : cases)
        EXPECT_EQ(isStringValid(c.text), c.valid) << (c.text ? c.text->toStdString() : "<absent>");
}

TEST(Validity, CharacterAtIndexFailSafe)
{
    const QString text = QStringLiteral("ab");
    EXPECT_EQ(characterAtIndexFailSafe(text, 0), u'a');
    EXPECT_EQ(characterAtIndexFailSafe(text, 1), u'b');
    EXPECT_EQ(characterAtIndexFailSafe(text, 2), 0);
    EXPECT_EQ(characterAtIndexFailSafe(text, 99), 0);
    EXPECT_EQ(characterAtIndexFailSafe(QString(), 0), 0);
    // A real U+0000 gives 0 as well, so a result of 0 does not prove that the index was out of
    // range.
    EXPECT_EQ(characterAtIndexFailSafe(QString(QChar(0)), 0), 0);
    // Indices count UTF-16 code units: a character outside the BMP counts 2.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80x");
    EXPECT_EQ(characterAtIndexFailSafe(emoji, 2), u'x');
}

TEST(Validity, RemoveSpecialCharactersRemovesOnlyColons)
{
    EXPECT_EQ(removeSpecialCharacters(QStringLiteral(":::")), QString());
    EXPECT_EQ(removeSpecialCharacters(QStringLiteral("a:b;c/d")), QStringLiteral("ab;c/d"));
    EXPECT_EQ(removeSpecialCharacters(QStringLiteral("plain")), QStringLiteral("plain"));
}

TEST(Validity, DataIsValidOnlyWithBytes)
{
    EXPECT_FALSE(isValid(QByteArray()));
    EXPECT_FALSE(isValid(std::optional<QByteArray>()));
    // One zero byte is data: the length counts, not the content.
    EXPECT_TRUE(isValid(QByteArray(1, '\0')));
}

TEST(Validity, TheTwoGuardedSettersDifferWhereTheyShould)
{
    QVariantMap map{{QStringLiteral("k"), 1}};
    // An absent object does not remove the key; an empty string takes the place of the 1.
    setValidObject(map, std::nullopt, QStringLiteral("k"));
    EXPECT_EQ(map.value(QStringLiteral("k")), QVariant(QString()));
    // Without a key nothing is stored, so the size stays 1.
    setValidObject(map, QVariant(5), std::nullopt);
    EXPECT_EQ(map.size(), 1);
    setValidObject(map, QVariant(5), QStringLiteral("null")); // presence only
    EXPECT_EQ(map.value(QStringLiteral("null")).toInt(), 5);

    QVariantMap other{{QStringLiteral("k"), 1}};
    // Unlike setValidObject, this setter also refuses a key that reads as a null word.
    for (const QString &bad : {QStringLiteral("null"), QStringLiteral("(NULL)"), QString()}) {
        setValueForValidKey(other, QVariant(2), bad);
        EXPECT_EQ(other.size(), 1) << bad.toStdString();
    }
    setValueForValidKey(other, QVariant(3), QStringLiteral("k"));
    EXPECT_EQ(other.value(QStringLiteral("k")).toInt(), 3);
    // Here an absent value removes the key, where setValidObject stores an empty string.
    setValueForValidKey(other, std::nullopt, QStringLiteral("k"));
    EXPECT_FALSE(other.contains(QStringLiteral("k")));
}

TEST(Validity, CustomObjectAtIndex)
{
    const QVariantList list{1, 2};
    EXPECT_EQ(customObjectAtIndex(list, 1).value_or(QVariant()).toInt(), 2);
    // An index equal to the size is already outside the list.
    EXPECT_FALSE(customObjectAtIndex(list, 2).has_value());
    EXPECT_FALSE(customObjectAtIndex(QVariantList(), 0).has_value());
}
