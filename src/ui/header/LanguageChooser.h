#pragma once

class QWidget;

// The change-language command: a small sheet offering English, French, German
// and Spanish; the choice is stored under "AppleLanguage" and used from the
// next start (the screens shown keep their language). Choosing another language
// than the one shown says so in an alert, in the language shown.
namespace LanguageChooser {

inline constexpr char kObjectName[] = "languageChooser";

// Opens the sheet over the window (none: a window of its own).
void open(QWidget *window);
// Stores the code when it is one of the offered four.
void storeLanguage(const QString &code);

} // namespace LanguageChooser
