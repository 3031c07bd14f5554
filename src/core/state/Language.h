#pragma once

#include "core/util/LocalizedStrings.h"

#include <QString>

// The selected language: the offered languages, the stored choice under
// "AppleLanguage" and the table it selects (see LocalizedStrings).
class Language
{
public:
    // Fills the offered languages and selects the stored one ("en" when none).
    static void initializeLocalization();
    // Stores the code under "AppleLanguage", selects its table, saves the settings.
    static void setLanguage(const QString &code);
    static QString getLocalizedString(const QString &key, const QString &alternate = {})
    {
        return LocalizedStrings::lookup(key, alternate);
    }
    // Code of the selected table, empty when none is selected.
    static QString selectedLanguage() { return LocalizedStrings::selectedCode(); }
};
