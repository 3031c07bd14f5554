#include "ui/signin/SsoSignInPanel.h"

#include "core/services/DunmereSSO.h"
#include "core/services/SessionDependencies.h"
#include "core/services/UtilityNetwork.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/ui/KLAlert.h"
#include "core/ui/UtilityLoaders.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/ValueText.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {

SsoSignInPanel::PartnerPageOpener &partnerPageOpener()
{
    static SsoSignInPanel::PartnerPageOpener opener;
    return opener;
}

} // namespace

SsoSignInPanel::SsoSignInPanel(QWidget *screen, QWidget *parent)
    : QWidget(parent), m_screen(screen), m_textfieldSSOUsername(new QLineEdit(this)),
      m_btnLoginWithSSO(new QPushButton(CustomLocalizedString("ID_LOGIN_WITH_DUNMERE_SSO"), this))
{
    setObjectName(QStringLiteral("SsoSignInPanel"));
    m_textfieldSSOUsername->setObjectName(QStringLiteral("textfieldSSOUsername"));
    m_textfieldSSOUsername->setPlaceholderText(CustomLocalizedString("ID_DUNMERE_SSO_USERNAME_PLACEHOLDER"));
    m_btnLoginWithSSO->setObjectName(QStringLiteral("btnLoginWithSSO"));
    auto *layout = new QHBoxLayout(this);
    layout->addStretch();
    layout->addWidget(m_textfieldSSOUsername);
    layout->addWidget(m_btnLoginWithSSO);
    layout->addStretch();
    m_textfieldSSOUsername->setMinimumWidth(240);
    connect(m_btnLoginWithSSO, &QPushButton::clicked, this, [this] { onClickLoginWithSSOWithType(kDunmereLoginType); });
    connect(m_textfieldSSOUsername, &QLineEdit::returnPressed, this,
            [this] { onClickLoginWithSSOWithType(kDunmereLoginType); });
}

bool SsoSignInPanel::isOffered()
{
    return ValueText::truth(SessionState::shared().strLoginWithDunmereSSOVisibility());
}

void SsoSignInPanel::setPartnerPageOpener(PartnerPageOpener opener)
{
    partnerPageOpener() = std::move(opener);
}

void SsoSignInPanel::onClickLoginWithSSOWithType(int type)
{
    if (type != kDunmereLoginType)
        return;
    if (!Utility::checkInternetConnectivity()) {
        KLAlert::showNetworkErrorMessage();
        return;
    }
    const QString userName = m_textfieldSSOUsername->text();
    m_btnLoginWithSSO->setEnabled(false);
    Utility::startHSLoaderInView(m_screen);
    // The check may wait 30 seconds for the configuration host: never on the main queue.
    QPointer<SsoSignInPanel> panel(this);
    Queues::shared().operationsQueue().async([panel, userName] {
        DunmereSSOService::isUserExistsInSystem(userName, [panel](const QVariantMap &outcome) {
            MainQueue::async([panel, outcome] {
                if (panel)
                    panel->showUserCheckOutcome(outcome);
            });
        });
    });
}

void SsoSignInPanel::showUserCheckOutcome(const QVariantMap &outcome)
{
    Utility::stopHSLoaderInView(m_screen);
    m_btnLoginWithSSO->setEnabled(true);
    const std::optional<DunmereSSOService::SignInPage> page = DunmereSSOService::signInPage(outcome);
    if (!page || !partnerPageOpener()) {
        KLAlert::displayAlert(SessionState::shared().strAppName(),
                              CustomLocalizedString("ID_USER_NOT_EXISTS_DUNMERE_SSO"),
                              CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
        return;
    }
    partnerPageOpener()(m_screen, page->redirectUrl, page->redirectUri);
}

void SsoSignInPanel::logInWithSSOData(const QVariantMap &data)
{
    if (!Utility::checkInternetConnectivity()) {
        KLAlert::showNetworkErrorMessage();
        return;
    }
    Utility::startHSLoaderInView(m_screen);
    sessionDependencies().loginWithUsername(data.value(QStringLiteral("username")).toString(),
                                            data.value(QStringLiteral("password")).toString(), 4, {});
}
