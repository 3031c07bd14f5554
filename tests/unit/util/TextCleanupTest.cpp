/*
 * Checks what the text clean-up functions make of character references, private-use characters and
 * misread dashes. The larger tests are tables of input and expected text run by a loop, and the
 * helpers u and s build strings that need exact UTF-16 units. The tests share no state, so a new
 * case needs just a new row. The decoders differ in letter case and in how they treat a reference
 * that appears while decoding, so a row that fits one may not fit another.
 */
#include "core/util/TextCleanup.h"

#include <gtest/gtest.h>

using namespace TextCleanup;

namespace {
// Takes the units one by one, so a lone surrogate such as 0xDFFF or a U+0000 can stand in the
// text.
QString u(std::initializer_list<char16_t> units)
{
    QString out;
    for (char16_t c : units)
        out.append(QChar(c));
    return out;
}
// Reads up to the terminating zero, so a text that holds U+0000 has to come from u instead.
QString s(const char16_t *text)
{
    return QString::fromUtf16(text);
}
} // namespace

TEST(TextCleanupTest, RemovesListedTextsOnePassEach)
{
    // Taking the inner "ab" out of "aabb" joins a new "ab", which stays because the pass does not
    // start again.
    EXPECT_EQ(removeOccuranceOfStrings(QStringLiteral("aabb"), {QStringLiteral("ab")}), QStringLiteral("ab"));
    EXPECT_EQ(removeOccuranceOfStrings(QStringLiteral("{\"a\": (1)}\n"),
                                       {QStringLiteral("("), QStringLiteral(")"), QStringLiteral("{"),
                                        QStringLiteral("}"), QStringLiteral(" "), QStringLiteral("\n"),
                                        QStringLiteral("\""), QStringLiteral("\\")}),
              QStringLiteral("a:1"));
    EXPECT_EQ(removeOccuranceOfStrings(QStringLiteral("text"), {QStringLiteral("zz"), QString()}),
              QStringLiteral("text"));
    EXPECT_EQ(removeOccuranceOfStrings(QStringLiteral("text"), {}), QStringLiteral("text"));
    // A null input must come back null, not merely empty.
    EXPECT_TRUE(removeOccuranceOfStrings(QString(), {QStringLiteral("a")}).isNull());
}

TEST(TextCleanupTest, SpecialCharactersIgnoreLetterCase)
{
    // "&amp;lt;" ends as "<" because the ampersand is replaced before "&lt;" is looked for; the
    // other order would leave "&lt;".
    const struct
    {
        QString in, out;
    } cases[] = {
        {QStringLiteral("a &amp; b"), QStringLiteral("a & b")},
        {QStringLiteral("&AMP;&Lt;"), QStringLiteral("&<")},
        {QStringLiteral("&amp;lt;"), QStringLiteral("<")},
        {QStringLiteral("&quot;x&apos; &gt;"), QStringLiteral("\"x' >")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(replaceOccuranceOfSpecialCharacters(c.in), c.out) << c.in.toStdString();
}

TEST(TextCleanupTest, DecodesHtmlCharacterEntities)
{
    // Text with nothing to decode must come back sharing the same buffer, which a comparison of
    // the characters would not show.
    const QString plain = QString::fromLatin1("no references here");
    EXPECT_TRUE(kv_decodeHTMLCharacterEntities(plain).isSharedWith(plain));

    // Names are case-sensitive here, so "&NBSP;" stays. "&amp;lt;" gives "&lt;" when it stands
    // alone, but "<" when the input also has a "&lt;" of its own. A number needs its closing
    // semicolon, and an earlier semicolon does not count as one. "&#38;#65;" is decoded twice, to
    // "&#65;" and then "A". A reference without a readable number, as with a capital X, gives
    // U+0000.
    const struct
    {
        QString in, out;
    } cases[] = {
        {QStringLiteral("&nbsp;"), u({0x00A0})},
        {QStringLiteral("&yuml;"), u({0x00FF})},
        {QStringLiteral("&Eacute;&eacute;"), u({0x00C9, 0x00E9})},
        {QStringLiteral("&NBSP;"), QStringLiteral("&NBSP;")},
        {QStringLiteral("&amp;lt;"), QStringLiteral("&lt;")},
        {QStringLiteral("&amp;lt; &lt;"), QStringLiteral("< <")},
        {QStringLiteral("&#65;"), QStringLiteral("A")},
        {QStringLiteral("&#x41;"), QStringLiteral("A")},
        {QStringLiteral("&#65"), QStringLiteral("&#65")},
        {QStringLiteral("a;b&#66;c"), QStringLiteral("a;bBc")},
        {QStringLiteral("&#38;#65;"), QStringLiteral("A")},
        {QStringLiteral("&#8211;"), u({0x2013})},
        {QStringLiteral("&#X41;"), u({0x0000})},
        {QStringLiteral("&#;"), u({0x0000})},
        {QStringLiteral("&#65601;"), QStringLiteral("A")}, // low 16 bits of 0x10041
    };
    for (const auto &c : cases)
        EXPECT_EQ(kv_decodeHTMLCharacterEntities(c.in), c.out) << c.in.toStdString();
}

TEST(TextCleanupTest, EncodesOnlyAmpersandAndAngleBrackets)
{
    // An existing reference is encoded again, so encoding twice changes the text twice. The
    // ampersand has to go first, or the one in a new "&lt;" would become "&amp;lt;".
    EXPECT_EQ(kv_encodeHTMLCharacterEntities(QStringLiteral("a &amp; <b>")), QStringLiteral("a &amp;amp; &lt;b&gt;"));
    const QString plain = QString::fromUtf8("\"quoted\" it's \u00e9");
    EXPECT_EQ(kv_encodeHTMLCharacterEntities(plain), plain);
}

TEST(TextCleanupTest, PrivateUseAndMisreadDashes)
{
    // Both ends of the range 0xE000 to 0xF8FF count; the units just outside it do not.
    EXPECT_TRUE(isEmoji(u({0xE000})));
    EXPECT_TRUE(isEmoji(u({0xF8FF})));
    EXPECT_FALSE(isEmoji(u({0xDFFF})));
    EXPECT_FALSE(isEmoji(u({0xF900})));
    // In UTF-16 this is the surrogate pair D83D DE00, and both units lie below 0xE000.
    EXPECT_FALSE(isEmoji(s(u"\U0001F600")));
    EXPECT_FALSE(isIncludingEmoji(QString()));
    EXPECT_FALSE(isIncludingEmoji(QStringLiteral("plain")));
    EXPECT_TRUE(isIncludingEmoji(QStringLiteral("ab") + u({0xE123}) + QStringLiteral("c")));

    EXPECT_TRUE(isMDashOrNDash(u({0x00E2})));
    EXPECT_TRUE(isMDashOrNDash(u({0x00C2})));
    EXPECT_FALSE(isMDashOrNDash(u({0x00E2, 0x0080})));
    EXPECT_TRUE(nonPrintableChar(u({0x0093})));
    EXPECT_FALSE(nonPrintableChar(QStringLiteral("a")));

    // E2 80 93 are the UTF-8 bytes of U+2013, each read as a character of its own, and they are
    // joined again. In an unfinished sequence the E2 stays and the 0x80 goes. A stray 0x93 or 0x94
    // is dropped, while a private-use character leaves a space.
    const struct
    {
        QString in, out;
    } cases[] = {
        {u({0x00E2, 0x0080, 0x0093}), u({0x2013})},
        {u({0x00C2, 0x0080, 0x0094}), u({0x2014})},
        {u({0x00E2, 0x0080}) + QStringLiteral("x"), u({0x00E2}) + QStringLiteral("x")},
        {QStringLiteral("end") + u({0x00E2}), QStringLiteral("end") + u({0x00E2})},
        {QStringLiteral("a") + u({0x0093}) + QStringLiteral("b") + u({0x0094}), QStringLiteral("ab")},
        {QStringLiteral("x") + u({0xE000}) + QStringLiteral("y"), QStringLiteral("x y")},
        {s(u"caf\u0065\u0301 \U0001F600"), s(u"caf\u0065\u0301 \U0001F600")},
        {QString(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(stringByRemovingInvalidCharacters(c.in), c.out);
}

TEST(TextCleanupTest, BodyTextReferences)
{
    // A dash written directly as "&#8211;" becomes a plain hyphen, but one that appears once its
    // ampersand is decoded becomes the real U+2013.
    const struct
    {
        QString in, out;
    } cases[] = {
        {QStringLiteral("a&#8211;b"), QStringLiteral("a-b")},
        {QStringLiteral("&#38;#8211;"), u({0x2013})},
        {QStringLiteral("&amp;#8211;"), u({0x2013})},
        {QStringLiteral("&amp;quot;"), QStringLiteral("\"")},
        {QStringLiteral("a&#160;b"), QStringLiteral("a b")},
        {QStringLiteral("&AMP;"), QStringLiteral("&AMP;")},
        {QStringLiteral("&#8220;Hi&#8221;&#8230; &#8364;5&#8482;"), s(u"\"Hi\"... \u20AC5\u2122")},
        {QStringLiteral("&#8212;&#8216;x&#8217;&#8218;&#36;&#194;&#183;&#226;&lt;&gt;&apos;"),
         s(u"--'x',$\u00C2\u00B7\u00E2<>'")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(removeSpecialHTMLCharactersFromBodyText(c.in), c.out) << c.in.toStdString();
}
