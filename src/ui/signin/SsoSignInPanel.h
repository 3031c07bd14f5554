#pragma once

#include <QUrl>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class QLineEdit;
class QPushButton;

// The partner single sign-on part of the sign-in screen: a user name field and
// a button. The user check runs on the operations queue behind a loader; a
// partner user gets the partner's sign-in page over the screen.
class SsoSignInPanel : public QWidget
{
    Q_OBJECT
public:
    // Login type of the partner Dunmere's sign-on.
    static constexpr int kDunmereLoginType = 5;

    // screen: the sign-in screen, host of the loader and of the partner's page.
    explicit SsoSignInPanel(QWidget *screen, QWidget *parent = nullptr);

    // Type 5 checks the typed user name with the partner (online only).
    void onClickLoginWithSSOWithType(int type);
    // Online: loader, then the sign-in chain in mode 4 with the values of
    // "username" and "password"; offline: the offline alert only.
    void logInWithSSOData(const QVariantMap &data);

    QLineEdit *textfieldSSOUsername() const { return m_textfieldSSOUsername; }
    QPushButton *btnLoginWithSSO() const { return m_btnLoginWithSSO; }

    // Opens the partner's page (redirectUrl) over the screen, watching for
    // its return address (redirectUri). The web layer installs it; without
    // it nothing opens.
    using PartnerPageOpener = std::function<void(QWidget *screen, const QUrl &redirectUrl, const QUrl &redirectUri)>;
    static void setPartnerPageOpener(PartnerPageOpener opener);

    // True when the start-up configuration shows the partner's sign-on.
    static bool isOffered();

private:
    void showUserCheckOutcome(const QVariantMap &outcome);

    QWidget *m_screen;
    QLineEdit *m_textfieldSSOUsername;
    QPushButton *m_btnLoginWithSSO;
};
