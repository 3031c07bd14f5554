#include "ui/signin/LoginViewController.h"

#include "core/services/SSOLoginData.h"
#include "core/services/ServiceResponseCode.h"
#include "core/services/SessionDependencies.h"
#include "core/services/TokenServices.h"
#include "core/state/Language.h"
#include "core/ui/UtilityLoaders.h"
#include "ui/signin/SsoSignInPanel.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int kFormWidth = 280;
constexpr qreal kDimmedOpacity = 0.5;

} // namespace

LoginViewController::LoginViewController(QWidget *parent)
    : StandInScreen("ID_STARTUP_LOGIN_TITLE", "ID_STARTUP_LOGIN_PLACEHOLDER", parent),
      m_textfieldUsername(new QLineEdit(this)), m_textfieldPassword(new QLineEdit(this)),
      m_btnLogin(new QPushButton(this))
{
    setObjectName(QStringLiteral("LoginViewController"));
    m_textfieldUsername->setObjectName(QStringLiteral("textfieldUsername"));
    m_textfieldPassword->setObjectName(QStringLiteral("textfieldPassword"));
    m_btnLogin->setObjectName(QStringLiteral("btnLogin"));
    // The password field never shows what it holds.
    m_textfieldPassword->setEchoMode(QLineEdit::Password);
    m_btnLogin->setGraphicsEffect(new QGraphicsOpacityEffect(m_btnLogin));
    connect(m_textfieldUsername, &QLineEdit::textChanged, this, &LoginViewController::updateLoginButton);
    connect(m_textfieldPassword, &QLineEdit::textChanged, this, &LoginViewController::updateLoginButton);
    connect(m_textfieldPassword, &QLineEdit::returnPressed, this, &LoginViewController::btnLoginPressed);
    connect(m_btnLogin, &QPushButton::clicked, this, &LoginViewController::btnLoginPressed);
    updateLoginButton();
}

void LoginViewController::viewDidLoad()
{
    StandInScreen::viewDidLoad();
    // Under the title and text, above the closing stretch.
    auto *screenLayout = qobject_cast<QBoxLayout *>(layout());
    if (screenLayout)
        screenLayout->insertWidget(screenLayout->count() - 1, makeLoginForm(), 0, Qt::AlignHCenter);
    if (screenLayout && SsoSignInPanel::isOffered()) {
        m_ssoSignInPanel = new SsoSignInPanel(this, this);
        screenLayout->insertWidget(screenLayout->count() - 1, m_ssoSignInPanel);
    }
    m_textfieldUsername->setFocus();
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
    m_textfieldPassword->clear();
    setFormEnabled(true);
    m_textfieldPassword->setFocus();
}

QWidget *LoginViewController::makeLoginForm()
{
    auto *form = new QWidget(this);
    form->setObjectName(QStringLiteral("loginForm"));
    form->setFixedWidth(kFormWidth);
    auto *column = new QVBoxLayout(form);
    m_textfieldUsername->setPlaceholderText(CustomLocalizedString("ID_LOGIN_USERNAME_PLACEHOLDER"));
    m_textfieldPassword->setPlaceholderText(CustomLocalizedString("ID_LOGIN_PASSWORD_PLACEHOLDER"));
    m_btnLogin->setText(CustomLocalizedString("ID_LOGIN_BUTTON_TITLE"));
    m_btnLogin->setDefault(true);
    column->addWidget(m_textfieldUsername);
    column->addWidget(m_textfieldPassword);
    column->addWidget(m_btnLogin);
    return form;
}

void LoginViewController::showSignInInDisabledFields(const QString &userName, const QString &password)
{
    m_textfieldUsername->setText(userName);
    m_textfieldPassword->setText(password);
    setFormEnabled(false);
}

void LoginViewController::btnLoginPressed()
{
    const QString userName = m_textfieldUsername->text().trimmed();
    const QString password = m_textfieldPassword->text();
    if (!m_btnLogin->isEnabled() || userName.isEmpty() || password.isEmpty())
        return;
    // A sign-in by user name and password ends any single-sign-on session.
    SSOLoginData::sharedInstance()->clearAllSSOData();
    setFormEnabled(false);
    Utility::startHSLoaderInView(this);
    sessionDependencies().loginWithUsername(userName, password, UserLoginActionSignIn, {});
}

void LoginViewController::updateUIOnLoginFailureWithCode(int code)
{
    m_textfieldUsername->setEnabled(true);
    m_textfieldPassword->setEnabled(true);
    if (code == ServiceResponseCodeOffline) {
        // Offline: what was typed stays, so the same sign-in can be tried again.
        updateLoginButton();
    } else {
        m_textfieldPassword->clear();
        if (code == 3003)
            m_textfieldUsername->clear();
        m_btnLogin->setEnabled(false);
        setLoginButtonDimmed(true);
    }
    Utility::stopHSLoaderInView(this);
}

void LoginViewController::setFormEnabled(bool enabled)
{
    m_textfieldUsername->setEnabled(enabled);
    m_textfieldPassword->setEnabled(enabled);
    if (enabled)
        updateLoginButton();
    else
        m_btnLogin->setEnabled(false);
}

void LoginViewController::updateLoginButton()
{
    const bool usable = !m_textfieldUsername->text().trimmed().isEmpty() && !m_textfieldPassword->text().isEmpty();
    m_btnLogin->setEnabled(usable);
    setLoginButtonDimmed(!usable);
}

void LoginViewController::setLoginButtonDimmed(bool dimmed)
{
    if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_btnLogin->graphicsEffect()))
        effect->setOpacity(dimmed ? kDimmedOpacity : 1.0);
}
