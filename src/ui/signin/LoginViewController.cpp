#include "ui/signin/LoginViewController.h"

#include "ui/signin/SsoSignInPanel.h"

#include <QBoxLayout>
#include <QLineEdit>

LoginViewController::LoginViewController(QWidget *parent)
    : StandInScreen("ID_STARTUP_LOGIN_TITLE", "ID_STARTUP_LOGIN_PLACEHOLDER", parent),
      m_textfieldUsername(new QLineEdit(this)), m_textfieldPassword(new QLineEdit(this))
{
    setObjectName(QStringLiteral("LoginViewController"));
    m_textfieldUsername->setObjectName(QStringLiteral("textfieldUsername"));
    m_textfieldPassword->setObjectName(QStringLiteral("textfieldPassword"));
    // The password field never shows what it holds.
    m_textfieldPassword->setEchoMode(QLineEdit::Password);
    // The stand-in shows no form: the fields only carry what the automatic
    // sign-in puts into them (text, enabled state) until the sign-in forms come.
    m_textfieldUsername->hide();
    m_textfieldPassword->hide();
}

void LoginViewController::showSignInInDisabledFields(const QString &userName, const QString &password)
{
    m_textfieldUsername->setText(userName);
    m_textfieldUsername->setEnabled(false);
    m_textfieldPassword->setText(password);
    m_textfieldPassword->setEnabled(false);
}

void LoginViewController::viewDidLoad()
{
    StandInScreen::viewDidLoad();
    if (!SsoSignInPanel::isOffered())
        return;
    m_ssoSignInPanel = new SsoSignInPanel(this, this);
    if (auto *box = qobject_cast<QBoxLayout *>(layout()))
        box->insertWidget(box->count() - 1, m_ssoSignInPanel);
}

void LoginViewController::onClickLoginWithSSOWithType(int type)
{
    if (m_ssoSignInPanel)
        m_ssoSignInPanel->onClickLoginWithSSOWithType(type);
}

void LoginViewController::logInWithSSOData(const QVariantMap &data)
{
    // The hand-off comes only from the partner's page, which the panel opened.
    if (m_ssoSignInPanel)
        m_ssoSignInPanel->logInWithSSOData(data);
}

void LoginViewController::showPasswordFormWithUserName(const QString &userName)
{
    m_textfieldUsername->setText(userName);
    m_textfieldUsername->setEnabled(true);
    m_textfieldPassword->clear();
    m_textfieldPassword->setEnabled(true);
    m_textfieldPassword->setFocus();
}
