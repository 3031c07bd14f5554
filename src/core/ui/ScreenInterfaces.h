#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

// The interfaces through which the logic asks screens what it needs to know
// of them, instead of looking at their classes or children. Screens implement
// them and list them with Q_INTERFACES; the logic reaches them with
// qobject_cast on the screens of the presentation stack. Main queue only.

// The kinds of screen the logic tells apart (where a sign-out returns to,
// whether the library is on top). Screens of later areas add their kind here.
enum class ScreenKind {
    Other,
    FirstScene,
    SignIn,
    Library,
    Folder,
    ProductDetail,
};

// A screen that says which kind it is; a screen without it counts as Other.
class IdentifiedScreen
{
public:
    virtual ~IdentifiedScreen() = default;
    virtual ScreenKind screenKind() const = 0;
};

// The sign-in screen's form, as the automatic sign-in and the end of a
// failed sign-in use it.
class SignInForm
{
public:
    virtual ~SignInForm() = default;
    // Puts the user name and the password into the form's fields (the password
    // never shown) and disables both: a sign-in is running.
    virtual void showSignInInDisabledFields(const QString &userName, const QString &password) = 0;
    // A sign-in failed with this code: both fields usable again; for any code
    // but 111 (offline) the password emptied (for 3003 the user name too) and
    // the sign-in button dimmed and disabled; then the loader over the screen
    // stopped.
    virtual void updateUIOnLoginFailureWithCode(int code) = 0;
};

// The sign-in screen's part that a partner's web sign-in hands over to.
class SingleSignOnScreen
{
public:
    virtual ~SingleSignOnScreen() = default;
    // Online: runs the sign-in chain in mode 4 with the "username" and
    // "password" values (never shown); offline: the offline alert only.
    virtual void logInWithSSOData(const QVariantMap &data) = 0;
    // Switches to the password form with the user name in its field.
    virtual void showPasswordFormWithUserName(const QString &userName) = 0;
};

Q_DECLARE_INTERFACE(IdentifiedScreen, "dodizi.core.ui.IdentifiedScreen")
Q_DECLARE_INTERFACE(SingleSignOnScreen, "dodizi.core.ui.SingleSignOnScreen")
Q_DECLARE_INTERFACE(SignInForm, "dodizi.core.ui.SignInForm")

namespace ScreenInterfaces {

// The screen's kind; Other for none or a screen that does not say.
ScreenKind kindOf(QObject *screen);
// The kind of the screen on top of the presentation stack.
ScreenKind topScreenKind();
// The first sign-in form on the presentation stack (from the root up), or none.
SignInForm *signInForm();
// The sign-in screen nearest the top of the presentation stack that takes a
// single-sign-on hand-off, or none.
SingleSignOnScreen *singleSignOnScreen();

} // namespace ScreenInterfaces
