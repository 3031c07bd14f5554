/*
 * Checks a typed user name with the sign-on partner and, when the answer holds usable addresses,
 * has the partner's page opened. A tap passes the blank test, then the screen is disabled and the
 * request runs on the operations queue; the answer comes back through the main queue to
 * showUserCheckOutcome, which frees the screen again. m_checking covers that whole span and keeps
 * a second check from starting. logInWithSSOData is a separate entry that passes given credentials
 * to the sign-in chain.
 */
#include "ui/signin/SsoSignInPanel.h"

#include "core/services/DunmereSSO.h"
#include "core/services/SessionDependencies.h"
#include "core/services/UtilityNetwork.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/ui/KLAlert.h"
#include "core/ui/UtilityLoaders.h"
#include "core/util/LocalizedStrings.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"
#include "ui/signin/LoginViewController.h"
#include "ui/signin/SignInLook.h"
#include "ui/signin/SignInRules.h"

#include <QFrame>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

SsoSignInPanel::PartnerPageOpener &partnerPageOpener()
{
    // One opener serves all panels. It is empty until setPartnerPageOpener is called, and
    // showUserCheckOutcome tests for that.
    static SsoSignInPanel::PartnerPageOpener opener;
    return opener;
}

void alertUserNotPartnerUser()
{
    KLAlert::displayAlert(SessionState::shared().strAppName(), CustomLocalizedString("ID_USER_NOT_EXISTS_DUNMERE_SSO"),
                          CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
}

} // namespace

SsoSignInPanel::SsoSignInPanel(LoginViewController *screen, QWidget *parent)
    : QWidget(parent), m_screen(screen), m_textfieldDunmereSSO(new QLineEdit),
      m_btnSubmitDunmereSSO(new QPushButton(this))
{
    setObjectName(QStringLiteral("viewDunmereSSOForm"));
    m_textfieldDunmereSSO->setObjectName(QStringLiteral("textfieldDunmereSSO"));
    m_btnSubmitDunmereSSO->setObjectName(QStringLiteral("btnSubmitDunmereSSO"));
    // The field was created without a parent; fieldBox puts it in the box, which this panel owns.
    m_boxDunmereSSO =
        SignInLook::fieldBox(m_textfieldDunmereSSO, "ID_DUNMERESSO_PLACEHOLDER", QStringLiteral("boxDunmereSSO"), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(m_boxDunmereSSO);
    layout->addWidget(m_btnSubmitDunmereSSO);
    layout->addStretch();
    SignInLook::setButtonUsable(m_btnSubmitDunmereSSO, false);
    connect(m_btnSubmitDunmereSSO, &QPushButton::clicked, this, &SsoSignInPanel::onLoginWithDunmereSSOButtonTap);
}

void SsoSignInPanel::setPartnerPageOpener(PartnerPageOpener opener)
{
    partnerPageOpener() = std::move(opener);
}

void SsoSignInPanel::onLoginWithDunmereSSOButtonTap()
{
    if (m_checking)
        return;
    // Trimming serves this test only. Blanks around a real name stay in the text that is sent.
    if (SignInRules::trimmedOfBlanks(m_textfieldDunmereSSO->text()).isEmpty()) {
        KLAlert::displayAlert(SessionState::shared().strAppName(), CustomLocalizedString("ID_ENTER_USERNAME_MSG"),
                              CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
        return;
    }
    onClickLoginWithSSOWithType(kDunmereLoginType);
}

void SsoSignInPanel::onClickLoginWithSSOWithType(int type)
{
    // This comes before the type test, so offline the alert appears even for a type that would
    // otherwise be ignored.
    if (!Utility::checkInternetConnectivity()) {
        KLAlert::showNetworkErrorMessage();
        return;
    }
    if (type != kDunmereLoginType || m_checking)
        return;
    // Sent as typed; the service encodes it as one query value.
    const QString userName = m_textfieldDunmereSSO->text();
    m_checking = true;
    // The window takes no input while the partner answers (up to 30 seconds),
    // but keeps painting: the check runs on the operations queue.
    m_screen->setEnabled(false);
    Utility::startHSLoaderInView(m_screen);
    // The panel may be destroyed before the answer arrives. The guarded pointer then turns null
    // and the outcome is dropped.
    QPointer<SsoSignInPanel> panel(this);
    // The name was copied above because widgets may be read only on the main thread.
    Queues::shared().operationsQueue().async([panel, userName] {
        DunmereSSOService::isUserExistsInSystem(userName, [panel](const QVariantMap &outcome) {
            // The outcome touches widgets, so it is handed to the main queue, and the pointer is
            // tested only there.
            MainQueue::async([panel, outcome] {
                if (panel)
                    panel->showUserCheckOutcome(outcome);
            });
        });
    });
}

void SsoSignInPanel::showUserCheckOutcome(const QVariantMap &outcome)
{
    // The flag, the loader and the screen are reset before the answer is judged, so every way out
    // below leaves the window usable.
    m_checking = false;
    Utility::stopHSLoaderInView(m_screen);
    m_screen->setEnabled(true);
    // Any "Code" but 1 (a number or its text), or addresses that are not https
    // (plain http to loopback only where allowed): the user is told, no page.
    const std::optional<DunmereSSOService::SignInPage> page = DunmereSSOService::signInPage(outcome);
    // A missing opener ends in the same alert as a refused user name.
    if (!page || !partnerPageOpener()) {
        alertUserNotPartnerUser();
        return;
    }
    // The screen is notified only when the opener reports success; on false, nothing more happens
    // here.
    if (partnerPageOpener()(m_screen, page->redirectUrl, page->redirectUri))
        m_screen->partnerPageOpened();
}

void SsoSignInPanel::logInWithSSOData(const QVariantMap &data)
{
    if (!Utility::checkInternetConnectivity()) {
        KLAlert::showNetworkErrorMessage();
        return;
    }
    Utility::startHSLoaderInView(m_screen);
    // A key absent from data is passed on as an empty string, and no completion callback is given.
    sessionDependencies().loginWithUsername(data.value(QStringLiteral("username")).toString(),
                                            data.value(QStringLiteral("password")).toString(), 4, {});
}
