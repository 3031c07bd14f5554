#pragma once

#include <QString>

// The sign-in window's rules that do not depend on its widgets: which form is
// offered, how long a typed value may be and when a form's button is usable.
namespace SignInRules {

enum class Form { Company, SingleSignOn, Password };

// The longest user name and password, in UTF-16 units.
inline constexpr int kUserNameLimit = 60;
inline constexpr int kPasswordLimit = 30;

// What decides the form when the window is about to appear.
struct FormChoice
{
    QString embeddedAppId;            // the build's tenant application id
    QString singleSignOnSwitch;       // "LoginWithDunmereSSOVisibility"
    bool singleSignOnRefused = false; // the single sign-on sent this user to the password form
    bool appUpdating = false;         // a sign-out for an update, then an automatic sign-in
    bool knownUser = false;           // a user name (or, for type 5, a sign-on code) is held
};
Form chooseForm(const FormChoice &choice);

// The text cut to its first limit units; a cut that would split a surrogate
// pair keeps one unit fewer, so no half character is left.
QString cutToUnits(const QString &text, int limit);
// Whitespace and line breaks removed at both ends.
QString trimmed(const QString &text);
// Spaces and tabs removed at both ends (line breaks kept).
QString trimmedOfBlanks(const QString &text);
// Spaces and tabs first, then line breaks, at both ends (the forgotten-password name).
QString trimmedBlanksThenLineBreaks(const QString &text);

// The password form's button: the edited field holds text and so does the other one.
bool passwordFormButtonUsable(const QString &editedText, const QString &otherText);

} // namespace SignInRules
