#pragma once

#include "core/ui/ScreenInterfaces.h"
#include "ui/shell/StandInScreen.h"

class QLineEdit;
class QPushButton;
class QWidget;
class SsoSignInPanel;

// The sign-in screen (stand-in until the sign-in forms arrive): user name,
// password and a Sign-in button that starts the sign-in chain in mode 1. The
// automatic sign-in fills the same fields; a failed sign-in resets them. With
// "LoginWithDunmereSSOVisibility" on it also offers the partner's sign-on.
class LoginViewController : public StandInScreen, public IdentifiedScreen, public SignInForm, public SingleSignOnScreen
{
    Q_OBJECT
    Q_INTERFACES(IdentifiedScreen SignInForm SingleSignOnScreen)
public:
    explicit LoginViewController(QWidget *parent = nullptr);

    ScreenKind screenKind() const override { return ScreenKind::SignIn; }
    void showSignInInDisabledFields(const QString &userName, const QString &password) override;
    void updateUIOnLoginFailureWithCode(int code) override;

    // The partner's single sign-on (type 5).
    void onClickLoginWithSSOWithType(int type);
    void logInWithSSOData(const QVariantMap &data) override;
    void showPasswordFormWithUserName(const QString &userName) override;
    SsoSignInPanel *ssoSignInPanel() const { return m_ssoSignInPanel; }

    QLineEdit *textfieldUsername() const { return m_textfieldUsername; }
    QLineEdit *textfieldPassword() const { return m_textfieldPassword; }
    QPushButton *btnLogin() const { return m_btnLogin; }

public Q_SLOTS:
    // Starts the sign-in with the typed user name and password (mode 1).
    void btnLoginPressed();

protected:
    void viewDidLoad() override;

private:
    // The fields and the button, laid out under the screen's title.
    QWidget *makeLoginForm();
    // Fields and button usable or not (off while a sign-in runs).
    void setFormEnabled(bool enabled);
    // The button is usable when both fields hold text; dimmed when not.
    void updateLoginButton();
    void setLoginButtonDimmed(bool dimmed);

    SsoSignInPanel *m_ssoSignInPanel = nullptr;
    QLineEdit *m_textfieldUsername;
    QLineEdit *m_textfieldPassword;
    QPushButton *m_btnLogin;
};
