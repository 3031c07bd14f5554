#pragma once

#include <QString>

// The string tables of the bundle ("lproj/<code>.lproj/*.json", message key to
// text, merged per language) and the one message lookup. Which language is
// selected, and where that choice is stored, is Language's (core/state).
namespace LocalizedStrings {

// Loads the table of the code; a code without a table of its own selects the
// English table, so that every caller (and every settings key) still gets a
// stable text.
void selectTable(const QString &code);
// Code of the selected table, empty when none is selected.
QString selectedCode();
// Text of the key in the selected table; else the alternate when it is not
// empty; else the key itself.
QString lookup(const QString &key, const QString &alternate = {});

} // namespace LocalizedStrings

// Text of the key in the selected language; else the alternate when it is not
// empty; else the key itself. A code without a table of its own falls back to
// the English table, so settings keys formed from message texts stay stable.
QString CustomLocalizedString(const QString &key, const QString &alternate = {});
inline QString CustomLocalizedString(const char *key, const QString &alternate = {})
{
    return CustomLocalizedString(QString::fromLatin1(key), alternate);
}
