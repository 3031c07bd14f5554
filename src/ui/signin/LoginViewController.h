#pragma once

#include "core/ui/ScreenInterfaces.h"
#include "ui/shell/StandInScreen.h"

class QLineEdit;
class SsoSignInPanel;

// The sign-in screen (stand-in until the sign-in forms arrive), with the user
// name and password fields the automatic sign-in fills.
class LoginViewController : public StandInScreen, public IdentifiedScreen, public SignInForm, public SingleSignOnScreen
{
    Q_OBJECT
    Q_INTERFACES(IdentifiedScreen SignInForm SingleSignOnScreen)
public:
    explicit LoginViewController(QWidget *parent = nullptr);

    ScreenKind screenKind() const override { return ScreenKind::SignIn; }
    void showSignInInDisabledFields(const QString &userName, const QString &password) override;

    // The partner's single sign-on (shown when "LoginWithDunmereSSOVisibility" is on).
    void onClickLoginWithSSOWithType(int type);
    void logInWithSSOData(const QVariantMap &data) override;
    void showPasswordFormWithUserName(const QString &userName) override;
    SsoSignInPanel *ssoSignInPanel() const { return m_ssoSignInPanel; }

    QLineEdit *textfieldUsername() const { return m_textfieldUsername; }
    QLineEdit *textfieldPassword() const { return m_textfieldPassword; }

protected:
    void viewDidLoad() override;

private:
    SsoSignInPanel *m_ssoSignInPanel = nullptr;
    QLineEdit *m_textfieldUsername;
    QLineEdit *m_textfieldPassword;
};
