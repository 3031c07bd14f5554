#pragma once

#include <QUrl>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class LoginViewController;
class QFrame;
class QLineEdit;
class QPushButton;

// The single-sign-on form of the sign-in window: the partner Dunmere's user
// name and a Next button. The user check runs on the operations queue behind a
// loader that blocks the window's input; a partner user gets the partner's
// page (LoginWebVC) over the sign-in window.
class SsoSignInPanel : public QWidget
{
    Q_OBJECT
public:
    // Login type of the partner Dunmere's sign-on.
    static constexpr int kDunmereLoginType = 5;

    explicit SsoSignInPanel(LoginViewController *screen, QWidget *parent = nullptr);

    // The Next button: blanks only give "ID_ENTER_USERNAME_MSG"; else the user check.
    void onLoginWithDunmereSSOButtonTap();
    // Type 5 checks the typed user name (as typed) with the partner, online only.
    void onClickLoginWithSSOWithType(int type);
    // Online: loader, then the sign-in chain in mode 4 with the values of
    // "username" and "password"; offline: the offline alert only.
    void logInWithSSOData(const QVariantMap &data);

    QLineEdit *textfieldDunmereSSO() const { return m_textfieldDunmereSSO; }
    QPushButton *btnSubmitDunmereSSO() const { return m_btnSubmitDunmereSSO; }
    bool isChecking() const { return m_checking; }

    // Opens the partner's page (redirectUrl) over the screen, watching for its
    // return address (redirectUri); true when the page was opened. The web
    // layer installs it; without it nothing opens.
    using PartnerPageOpener =
        std::function<bool(LoginViewController *screen, const QUrl &redirectUrl, const QUrl &redirectUri)>;
    static void setPartnerPageOpener(PartnerPageOpener opener);

private:
    void showUserCheckOutcome(const QVariantMap &outcome);

    LoginViewController *m_screen;
    QFrame *m_boxDunmereSSO;
    QLineEdit *m_textfieldDunmereSSO;
    QPushButton *m_btnSubmitDunmereSSO;
    bool m_checking = false;
};
