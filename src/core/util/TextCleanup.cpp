/*
 * Cleans texts in two ways: by literal replacement passes and by walks over grapheme clusters. In
 * the replacement helpers each pass works on the result of the one before, so the order of the
 * passes decides what a nested reference such as "&amp;lt;" becomes, and the functions differ in
 * this. The entity decoder runs its named passes before the numeric one, which reads numbers
 * through two clamping readers. The character clean-up builds a new text instead, sorting each
 * cluster through the small predicates above it.
 */
#include "core/util/TextCleanup.h"

#include "core/util/Validity.h"

#include <QTextBoundaryFinder>

#include <array>
#include <climits>

namespace {

// HTML 4.01 Latin-1 entity names; position i stands for U+00A0 + i.
constexpr std::array<const char *, 96> kLatin1Entities = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",
    "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",
    "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave",
    "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",
    "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute",
    "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave",
    "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};

// One literal search and its replacement. Both must be null-terminated, since fromUtf16() passes
// no length.
struct ReplaceStep
{
    const char16_t *search;
    const char16_t *replacement;
};

// The order matters: "&amp;" is decoded before "&quot;", "&apos;", "&gt;" and "&lt;", so
// "&amp;lt;" ends as "<". A plain "&#8211;" becomes "-" in the first step; the last entry can only
// meet one uncovered by the "&#38;" or "&amp;" step, so "&amp;#8211;" ends as U+2013.
constexpr ReplaceStep kBodyTextSteps[] = {
    {u"&#8211;", u"-"},      {u"&#8212;", u"--"},     {u"&#8216;", u"'"},     {u"&#8217;", u"'"},
    {u"&#8218;", u","},      {u"&#8220;", u"\""},     {u"&#8221;", u"\""},    {u"&#8230;", u"..."},
    {u"&#8364;", u"\u20AC"}, {u"&#8482;", u"\u2122"}, {u"&#36;", u"$"},       {u"&#38;", u"&"},
    {u"&#160;", u" "},       {u"&amp;", u"&"},        {u"&quot;", u"\""},     {u"&apos;", u"'"},
    {u"&gt;", u">"},         {u"&lt;", u"<"},         {u"&#194;", u"\u00C2"}, {u"&#183;", u"\u00B7"},
    {u"&#226;", u"\u00E2"},  {u"&#8211;", u"\u2013"},
};

QString fromUtf16(const char16_t *text)
{
    return QString::fromUtf16(text);
}

// One replace step; an empty search text changes nothing.
void replaceStep(QString &text, const QString &search, const QString &replacement,
                 Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    if (!search.isEmpty())
        text.replace(search, replacement, cs);
}

// Only these six ASCII blanks count; unlike QChar::isSpace(), this does not accept a no-break
// space.
bool isSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
           c == QLatin1Char('\f') || c == QLatin1Char('\v');
}

// Reads the leading decimal of a text: leading blanks, an optional sign,
// digits up to the first non-digit; clamped to 32 bits.
long long readDecimal(const QString &body)
{
    qsizetype i = 0;
    while (i < body.size() && isSpace(body.at(i)))
        ++i;
    bool negative = false;
    if (i < body.size() && (body.at(i) == QLatin1Char('-') || body.at(i) == QLatin1Char('+'))) {
        negative = body.at(i) == QLatin1Char('-');
        ++i;
    }
    long long value = 0;
    // isDigit() accepts digits of other scripts too; the bound below 0x80 leaves "0" to "9", which
    // the subtraction of '0' relies on.
    for (; i < body.size() && body.at(i).isDigit() && body.at(i).unicode() < 0x80; ++i) {
        value = value * 10 + (body.at(i).unicode() - '0');
        // Parking the value one above INT_MAX keeps the next multiplication far inside 64 bits,
        // however many digits follow. It also lets the final clamp reach both ends: a long run of
        // digits gives INT_MAX, and with a minus sign INT_MIN.
        if (value > INT_MAX)
            value = qint64(INT_MAX) + 1;
    }
    value = negative ? -value : value;
    return std::clamp<long long>(value, INT_MIN, INT_MAX);
}

// Hexadecimal reading: leading blanks, an optional "0x", hex digits.
unsigned long long readHex(const QString &body)
{
    qsizetype i = 0;
    while (i < body.size() && isSpace(body.at(i)))
        ++i;
    if (i + 1 < body.size() && body.at(i) == QLatin1Char('0') &&
        (body.at(i + 1) == QLatin1Char('x') || body.at(i + 1) == QLatin1Char('X')))
        i += 2;
    unsigned long long value = 0;
    for (; i < body.size(); ++i) {
        const char16_t c = body.at(i).unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0)
            break;
        // "41" gives 4, then 4 * 16 + 1 = 65. The cap at UINT_MAX stops a long run of digits from
        // wrapping round to a small number.
        value = std::min<unsigned long long>((value << 4) | unsigned(digit), UINT_MAX);
    }
    return value;
}

// Replaces "&#...;" references in place, from left to right. The loop ends because each round
// either moves p on or shortens the text by at least two units: even "&#;" is three units replaced
// by one.
void decodeNumericReferences(QString &text)
{
    qsizetype p = 0;
    while (p < text.size()) {
        const qsizetype start = text.indexOf(QStringLiteral("&#"), p);
        const qsizetype end = text.indexOf(QLatin1Char(';'), p);
        // A ";" that lies before the next "&#" closes nothing, so p creeps forward until it has
        // passed that ";".
        if (start < 0 || end < 0 || start >= end) {
            ++p;
            continue;
        }
        // The body still includes the closing ";", at which both readers stop: "&#65;" gives the
        // body "65;" and the number 65.
        const QString body = text.mid(start + 2, end - start - 1);
        unsigned long long number = 0;
        if (body.startsWith(QLatin1Char('x')))
            number = readHex(body.mid(1));
        else
            number = static_cast<unsigned long long>(readDecimal(body));
        text.remove(start, end - start + 1);
        // One UTF-16 code unit: the number's low 16 bits.
        text.insert(start, QChar(char16_t(number & 0xFFFF)));
        p = start;
    }
}

// Hands fn each grapheme cluster with its start in code units, until fn returns false or the text
// ends. A cluster keeps a base character together with its combining marks, and the two halves of
// a surrogate pair together.
template <typename Fn> void forEachComposedSequence(const QString &text, Fn &&fn)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (start < text.size()) {
        finder.setPosition(start);
        qsizetype next = finder.toNextBoundary();
        // When the finder gives no usable boundary, such as -1, the walk takes a single unit, so
        // start always grows and the loop ends.
        if (next <= start || next > text.size())
            next = start + 1;
        if (!fn(start, text.mid(start, next - start)))
            return;
        start = next;
    }
}

} // namespace

namespace TextCleanup {

QString removeOccuranceOfStrings(const QString &text, const QStringList &strings)
{
    if (text.isNull())
        return {};
    QString result = text;
    // Each pass works on what the last one left: removing "b" and then "ac" from "abc" leaves
    // nothing.
    for (const QString &search : strings)
        replaceStep(result, search, QString());
    return result;
}

QString replaceOccuranceOfSpecialCharacters(const QString &text)
{
    if (text.isNull())
        return {};
    QString result = text;
    // Since "&amp;" goes first, a doubly encoded "&amp;lt;" becomes "&lt;" here and "<" in the
    // next step.
    replaceStep(result, QStringLiteral("&amp;"), QStringLiteral("&"), Qt::CaseInsensitive);
    replaceStep(result, QStringLiteral("&lt;"), QStringLiteral("<"), Qt::CaseInsensitive);
    replaceStep(result, QStringLiteral("&gt;"), QStringLiteral(">"), Qt::CaseInsensitive);
    replaceStep(result, QStringLiteral("&quot;"), QStringLiteral("\""), Qt::CaseInsensitive);
    replaceStep(result, QStringLiteral("&apos;"), QStringLiteral("'"), Qt::CaseInsensitive);
    return result;
}

QString kv_decodeHTMLCharacterEntities(const QString &text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    QString result = text;
    // Only references the original text holds are replaced, so a reference
    // that an earlier step produced stays as it is.
    auto replaceIfHeld = [&](const QString &reference, const QString &character) {
        // The test reads the original text, not the result: "&amp;lt;" gives "&lt;" and stops
        // there, because the original holds no "&lt;".
        if (text.contains(reference))
            replaceStep(result, reference, character);
    };
    // Names must match in case, since the table tells letters apart by it: "Agrave" at position 32
    // is U+00C0, "agrave" at position 64 is U+00E0.
    for (size_t i = 0; i < kLatin1Entities.size(); ++i) {
        replaceIfHeld(QLatin1Char('&') + QLatin1String(kLatin1Entities[i]) + QLatin1Char(';'),
                      QString(QChar(char16_t(0x00A0 + i))));
    }
    replaceIfHeld(QStringLiteral("&amp;"), QStringLiteral("&"));
    replaceIfHeld(QStringLiteral("&lt;"), QStringLiteral("<"));
    replaceIfHeld(QStringLiteral("&gt;"), QStringLiteral(">"));
    replaceIfHeld(QStringLiteral("&apos;"), QStringLiteral("'"));
    replaceIfHeld(QStringLiteral("&quot;"), QStringLiteral("\""));
    decodeNumericReferences(result);
    return result;
}

QString kv_encodeHTMLCharacterEntities(const QString &text)
{
    if (text.isNull())
        return {};
    QString result = text;
    // "&" has to be encoded first; otherwise the "&" of a fresh "&lt;" would be encoded again,
    // giving "&amp;lt;". Text that is already encoded does get encoded a second time.
    if (text.contains(QLatin1Char('&')))
        replaceStep(result, QStringLiteral("&"), QStringLiteral("&amp;"));
    if (text.contains(QLatin1Char('<')))
        replaceStep(result, QStringLiteral("<"), QStringLiteral("&lt;"));
    if (text.contains(QLatin1Char('>')))
        replaceStep(result, QStringLiteral(">"), QStringLiteral("&gt;"));
    return result;
}

bool isEmoji(const QString &text)
{
    if (text.isEmpty())
        return false;
    // Code points in this range take one unit, so the first unit decides. An emoji stored as a
    // surrogate pair starts with a unit from 0xD800 to 0xDBFF, below the range, and gives false.
    const char16_t unit = text.at(0).unicode();
    return unit >= 0xE000 && unit <= 0xF8FF;
}

bool isIncludingEmoji(const QString &text)
{
    bool found = false;
    forEachComposedSequence(text, [&](qsizetype, const QString &sequence) {
        // Returning false ends the walk at the first hit, so a later sequence cannot overwrite
        // found.
        found = isEmoji(sequence);
        return !found;
    });
    return found;
}

bool isMDashOrNDash(const QString &text)
{
    return text.compare(QString(QChar(char16_t(0x00E2))), Qt::CaseInsensitive) == 0;
}

bool nonPrintableChar(const QString &text)
{
    if (text.isEmpty())
        return false;
    const char16_t unit = text.at(0).unicode();
    return unit == 0x0080 || unit == 0x0093 || unit == 0x0094;
}

QString stringByRemovingInvalidCharacters(const QString &text)
{
    if (text.isNull())
        return {};
    QString result;
    result.reserve(text.size());
    forEachComposedSequence(text, [&](qsizetype location, const QString &sequence) {
        // The whole cluster becomes one blank, including any combining marks attached to the
        // private-use character.
        if (isEmoji(sequence)) {
            result.append(QLatin1Char(' '));
        } else if (isMDashOrNDash(sequence)) {
            // Control characters form clusters of their own, so the two units after U+00E2 are not
            // in this sequence and are looked up in the text. The walk still visits them
            // afterwards and drops them, so U+00E2 U+0080 U+0093 yields just U+2013.
            const char16_t second = Validity::characterAtIndexFailSafe(text, location + 1);
            const char16_t third = Validity::characterAtIndexFailSafe(text, location + 2);
            if (second == 0x0080 && third == 0x0093)
                result.append(QChar(char16_t(0x2013)));
            else if (second == 0x0080 && third == 0x0094)
                result.append(QChar(char16_t(0x2014)));
            else
                result.append(sequence);
        } else if (!nonPrintableChar(sequence)) {
            result.append(sequence);
        }
        return true;
    });
    return result;
}

QString removeSpecialHTMLCharactersFromBodyText(const QString &text)
{
    if (text.isNull())
        return {};
    QString result = text;
    // Matching is case-sensitive here, so "&AMP;" stays, while
    // replaceOccuranceOfSpecialCharacters() decodes it.
    for (const ReplaceStep &step : kBodyTextSteps)
        replaceStep(result, fromUtf16(step.search), fromUtf16(step.replacement));
    return result;
}

} // namespace TextCleanup
