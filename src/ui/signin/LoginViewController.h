#pragma once

#include "core/ui/ScreenInterfaces.h"
#include "ui/shell/StandInScreen.h"

class QLineEdit;

// The sign-in screen (stand-in until the sign-in forms arrive), with the user
// name and password fields the automatic sign-in fills.
class LoginViewController : public StandInScreen, public IdentifiedScreen, public SignInForm
{
    Q_OBJECT
    Q_INTERFACES(IdentifiedScreen SignInForm)
public:
    explicit LoginViewController(QWidget *parent = nullptr);

    ScreenKind screenKind() const override { return ScreenKind::SignIn; }
    void showSignInInDisabledFields(const QString &userName, const QString &password) override;

    QLineEdit *textfieldUsername() const { return m_textfieldUsername; }
    QLineEdit *textfieldPassword() const { return m_textfieldPassword; }

private:
    QLineEdit *m_textfieldUsername;
    QLineEdit *m_textfieldPassword;
};
