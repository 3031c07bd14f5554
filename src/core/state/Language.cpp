/*
 * Fills the list of offered languages and applies the chosen one. Both the start and a later
 * change go through setLanguage, so the settings and the selected table change together.
 */
#include "core/state/Language.h"

#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"

void Language::initializeLocalization()
{
    SettingsStore &settings = SettingsStore::shared();
    SharedDictionary &names = settings.dicLangaugeName();
    // Cleared first, so a repeated call leaves just these four entries.
    names.clear();
    names.setValue(QStringLiteral("en"), QStringLiteral("English"));
    names.setValue(QStringLiteral("fr"), QStringLiteral("French"));
    names.setValue(QStringLiteral("de"), QStringLiteral("German"));
    names.setValue(QStringLiteral("es"), QStringLiteral("Spanish"));

    const QString stored = settings.dicAppSettings().string(QString::fromLatin1(SettingsKeys::kAppleLanguage));
    // The default goes through setLanguage too, so a first start also stores "en".
    setLanguage(stored.isEmpty() ? QStringLiteral("en") : stored);
}

void Language::setLanguage(const QString &code)
{
    SettingsStore &settings = SettingsStore::shared();
    settings.dicAppSettings().setValue(QString::fromLatin1(SettingsKeys::kAppleLanguage), code);
    // A code the bundle has no table for keeps answering in English.
    LocalizedStrings::selectTable(code);
    settings.saveAppSettings();
}
