#include "ui/signin/LoginWebVC.h"

#include "platform/MainQueue.h"
#include "ui/signin/SsoSignInPanel.h"

#include <QEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

// The profile of the partner's page open now, if any.
QPointer<QWebEngineProfile> openProfile;

class LoginWebPage : public QWebEnginePage
{
public:
    LoginWebPage(QWebEngineProfile *profile, LoginWebVC *owner) : QWebEnginePage(profile, owner), m_owner(owner)
    {
        // A page whose certificate does not verify is never shown.
        connect(this, &QWebEnginePage::certificateError, this, [](const QWebEngineCertificateError &error) {
            QWebEngineCertificateError refused = error;
            refused.rejectCertificate();
        });
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        return m_owner->decideNavigation(url);
    }

private:
    LoginWebVC *m_owner;
};

// Keeps the overlay the size of the screen it covers.
class CoverScreen : public QObject
{
public:
    CoverScreen(QWidget *overlay, QWidget *screen) : QObject(overlay), m_overlay(overlay)
    {
        screen->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            m_overlay->setGeometry(static_cast<QWidget *>(watched)->rect());
        return false;
    }

private:
    QWidget *m_overlay;
};

} // namespace

LoginWebVC::LoginWebVC(const QUrl &redirectUrl, const QUrl &redirectUri, QWidget *screen)
    : QWidget(screen), m_redirectUri(redirectUri), m_webView(new QWebEngineView(this))
{
    setObjectName(QStringLiteral("LoginWebVC"));
    m_webView->setObjectName(QStringLiteral("loginWebView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_webView);
    // A profile of its own, off the record (cookies and cache in memory only),
    // that goes with the page: nothing of the partner's session outlives it.
    auto *profile = new QWebEngineProfile(this);
    profile->setHttpUserAgent(profile->httpUserAgent() + QStringLiteral(" mackelora"));
    openProfile = profile;
    m_webView->setPage(new LoginWebPage(profile, this));
    setAutoFillBackground(true);
    if (screen) {
        setGeometry(screen->rect());
        new CoverScreen(this, screen);
    }
    m_webView->load(redirectUrl);
}

LoginWebVC::~LoginWebVC()
{
    // The page goes first: a profile must outlive its pages.
    delete m_webView->page();
}

DunmereSSO *LoginWebVC::dunmereSSO()
{
    if (!m_dunmereSSO)
        m_dunmereSSO = std::make_unique<DunmereSSO>();
    return m_dunmereSSO.get();
}

void LoginWebVC::deleteProfileCookies()
{
    MainQueue::async([] {
        if (openProfile)
            openProfile->cookieStore()->deleteAllCookies();
    });
}

void LoginWebVC::install()
{
    SsoSignInPanel::setPartnerPageOpener([](QWidget *screen, const QUrl &redirectUrl, const QUrl &redirectUri) {
        auto *page = new LoginWebVC(redirectUrl, redirectUri, screen);
        page->show();
        page->raise();
        page->m_webView->setFocus();
    });
    DunmereSSO::setLogoutOperations(&LoginWebVC::deleteProfileCookies);
}

bool LoginWebVC::decideNavigation(const QUrl &url)
{
    if (m_finished)
        return false;
    const DunmereSSO::LoginResponse response = DunmereSSO::manageLoginResponse(url, m_redirectUri);
    if (response == DunmereSSO::NotRedirect)
        return true;
    // The return address is never loaded; the page goes once the navigation
    // has been answered (never inside the web engine's own call).
    m_finished = true;
    hide();
    const QString query = url.query(QUrl::FullyEncoded);
    MainQueue::async(this, [this, response, query] { finish(response, query); });
    return false;
}

void LoginWebVC::finish(DunmereSSO::LoginResponse response, const QString &query)
{
    switch (response) {
    case DunmereSSO::RedirectWithCode:
        dunmereSSO()->processData(query);
        break;
    case DunmereSSO::RedirectWithUserName: {
        const QString userName = DunmereSSO::userNameOfQuery(query);
        MainQueue::after(500, [userName] { DunmereSSO::showPasswordFormWithUserName(userName); });
        break;
    }
    default:
        DunmereSSO::refuseSignOn();
        break;
    }
    deleteLater();
}
