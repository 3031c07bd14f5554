#pragma once

#include <QString>
#include <QStringList>

// Text clean-up helpers. Each returns a new text and leaves its argument
// unchanged; an absent (null) text gives an absent result or false.
// Lengths and positions count UTF-16 code units.
namespace TextCleanup {

// Removes every occurrence of each listed text, one literal pass per text in
// list order.
QString removeOccuranceOfStrings(const QString &text, const QStringList &strings);
// Decodes &amp; &lt; &gt; &quot; &apos; in that order, ignoring letter case.
QString replaceOccuranceOfSpecialCharacters(const QString &text);
// Decodes the HTML Latin-1 and XML entity references the text holds, then
// numeric references (&#65; and &#x41;). A text without "&" comes back as is.
QString kv_decodeHTMLCharacterEntities(const QString &text);
// Encodes "&", "<" and ">" only.
QString kv_encodeHTMLCharacterEntities(const QString &text);
// The first code unit lies in the Private Use Area U+E000..U+F8FF.
bool isEmoji(const QString &text);
// Some composed character sequence of the text starts with a private-use unit.
bool isIncludingEmoji(const QString &text);
// The text is the single character U+00E2 (or U+00C2), the first of the
// UTF-8 bytes of an en or em dash read one byte per character.
bool isMDashOrNDash(const QString &text);
// The first code unit is U+0080, U+0093 or U+0094.
bool nonPrintableChar(const QString &text);
// Private-use characters become a blank, mis-decoded en/em dashes are
// repaired and the stray U+0080/U+0093/U+0094 units dropped.
QString stringByRemovingInvalidCharacters(const QString &text);
// Fixed clean-up of typographic references in a body text.
QString removeSpecialHTMLCharactersFromBodyText(const QString &text);

} // namespace TextCleanup
