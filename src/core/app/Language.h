#pragma once

#include <QString>

// The selected language and the one message lookup. String tables live in the
// bundle as "lproj/<code>.lproj/*.json" (message key to text), merged per
// language.
class Language
{
public:
    // Fills the offered languages and selects the stored one ("en" when none).
    static void initializeLocalization();
    // Stores the code under "AppleLanguage", selects its table, saves the settings.
    static void setLanguage(const QString &code);
    static QString getLocalizedString(const QString &key, const QString &alternate = {});
    // Code of the selected table, empty when none is selected.
    static QString selectedLanguage();
};

// Text of the key in the selected language; else the alternate when it is not
// empty; else the key itself. A code without a table of its own falls back to
// the English table, so settings keys formed from message texts stay stable.
QString CustomLocalizedString(const QString &key, const QString &alternate = {});
inline QString CustomLocalizedString(const char *key, const QString &alternate = {})
{
    return CustomLocalizedString(QString::fromLatin1(key), alternate);
}
