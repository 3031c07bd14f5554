#include "ui/signin/LoginWebVC.h"

#include "core/state/SessionState.h"
#include "core/ui/KLAlert.h"
#include "core/ui/UiLog.h"
#include "core/ui/UtilityScreens.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/ValueText.h"
#include "platform/MainQueue.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/MainStoryboard.h"
#include "ui/shell/MyCustomAnimator.h"
#include "ui/shell/Storyboard.h"
#include "ui/signin/LoginViewController.h"
#include "ui/signin/SignInLook.h"
#include "ui/signin/SsoSignInPanel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEngineCookieStore>
#include <QWebEngineHttpRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

// The profile of the partner's page open now, if any.
QPointer<QWebEngineProfile> openProfile;

const QString kUserAgentSuffix = QStringLiteral(" mackelora");

// An address as it may be logged: never its query (a sign-on code travels there).
QString loggable(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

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
    // Every navigation of every frame, server redirects included, gets one decision here.
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        return m_owner->decideNavigation(url);
    }

private:
    LoginWebVC *m_owner;
};

} // namespace

LoginWebVC::LoginWebVC(QWidget *parent) : ViewController(parent)
{
    setObjectName(QStringLiteral("LoginWebVC"));
}

LoginWebVC::~LoginWebVC()
{
    // The page goes first: a profile must outlive its pages.
    if (m_loginScreenWebView)
        delete m_loginScreenWebView->page();
}

void LoginWebVC::viewDidLoad()
{
    ViewController::viewDidLoad();
    SignInLook::paintScreenBackground(this);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("labelTitle"));
    m_title->setFont(SignInLook::font(QFont::Medium, 15));
    m_title->setStyleSheet(QStringLiteral("color: white;"));
    m_btnCancel = new QPushButton(this);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    SignInLook::styleButton(m_btnCancel, CustomLocalizedString("ID_BUTTON_CANCEL"), QColor(167, 185, 236),
                            QColor(51, 83, 173), SignInLook::font(QFont::Medium, 14));
    connect(m_btnCancel, &QPushButton::clicked, this, &LoginWebVC::onCancelButtonTap);
    m_otlLoaderView = new QProgressBar(this);
    m_otlLoaderView->setObjectName(QStringLiteral("otlLoaderView"));
    m_otlLoaderView->setRange(0, 0); // busy
    m_otlLoaderView->setTextVisible(false);
    m_otlLoaderView->setFixedSize(120, 6);
    m_otlLoaderView->hide();

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(14, 8, 14, 8);
    bar->addWidget(m_title);
    bar->addStretch();
    bar->addWidget(m_otlLoaderView);
    bar->addSpacing(12);
    bar->addWidget(m_btnCancel);

    m_loginScreenWebView = new QWebEngineView(this);
    m_loginScreenWebView->setObjectName(QStringLiteral("loginScreenWebView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(m_loginScreenWebView, 1);

    // Escape cancels wherever the focus is on the page, the web engine's own
    // input widget included, which takes every key before its parents see it.
    qApp->installEventFilter(this);

    m_loadTimer = new QTimer(this);
    m_loadTimer->setSingleShot(true);
    m_loadTimer->setInterval(kLoadTimeoutMs);
    connect(m_loadTimer, &QTimer::timeout, this, [this] {
        qCInfo(lcUi) << "sign-on page load timed out";
        m_loginScreenWebView->stop();
        loadEnded(false);
    });

    Utility::presentViewController(this);
    viewSetup();
}

bool LoginWebVC::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape &&
        watched->isWidgetType() && isVisible() && isAncestorOf(static_cast<QWidget *>(watched))) {
        onCancelButtonTap();
        return true;
    }
    return ViewController::eventFilter(watched, event);
}

void LoginWebVC::viewSetup()
{
    m_title->setText(SessionState::shared().strAppName());
    // A profile of its own, off the record (cookies and cache in memory only),
    // that goes with the page: each opening starts with empty web stores.
    m_profile = new QWebEngineProfile(this);
    m_defaultUserAgent = m_profile->httpUserAgent();
    openProfile = m_profile;
    auto *page = new LoginWebPage(m_profile, this);
    m_loginScreenWebView->setPage(page);
    connect(page, &QWebEnginePage::loadStarted, this, &LoginWebVC::loadStarted);
    connect(page, &QWebEnginePage::loadFinished, this, &LoginWebVC::loadEnded);
    loadSSOLoginPage();
}

QUrl LoginWebVC::strLoginPagePath() const
{
    return m_loginType == SsoSignInPanel::kDunmereLoginType ? m_redirectUrl : QUrl();
}

void LoginWebVC::loadSSOLoginPage()
{
    const QUrl address = strLoginPagePath();
    if (!address.isValid() || address.isEmpty()) {
        // Nothing to show: the user is told as for a user without single sign-on.
        qCInfo(lcUi) << "sign-on page has no address";
        MainQueue::async(this, [this] {
            KLAlert::displayAlert(SessionState::shared().strAppName(),
                                  CustomLocalizedString("ID_USER_NOT_EXISTS_DUNMERE_SSO"),
                                  CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
            dismissView();
        });
        return;
    }
    QWebEngineHttpRequest request(address);
    // Fresh from the partner, never from a cache.
    request.setHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-cache"));
    m_loginScreenWebView->load(request);
}

void LoginWebVC::loadStarted()
{
    qCInfo(lcUi) << "sign-on page load started" << loggable(m_loginScreenWebView->url());
    m_otlLoaderView->show();
    m_loadTimer->start();
}

void LoginWebVC::loadEnded(bool ok)
{
    qCInfo(lcUi) << "sign-on page load ended" << ok << loggable(m_loginScreenWebView->url());
    m_loadTimer->stop();
    // The loader hides on every end of a load, failed or not.
    m_otlLoaderView->hide();
    if (ok && m_profile) {
        // Set afresh each time, so the mark is never added twice.
        m_profile->setHttpUserAgent(m_defaultUserAgent + kUserAgentSuffix);
    }
}

QString LoginWebVC::currentUserAgent() const
{
    return m_profile ? m_profile->httpUserAgent() : QString();
}

void LoginWebVC::setLoginVCRef(LoginViewController *screen)
{
    m_loginVCRef = screen;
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
    MainStoryboard::registerScene(MainStoryboard::kLoginWebScene, [] { return new LoginWebVC; });
    SsoSignInPanel::setPartnerPageOpener([](LoginViewController *screen, const QUrl &redirectUrl,
                                            const QUrl &redirectUri) {
        AppDelegate *delegate = AppDelegate::sharedDelegate();
        Storyboard *storyboard = delegate ? delegate->mainStoryboard() : nullptr;
        ViewController *scene =
            storyboard
                ? storyboard->instantiateControllerWithIdentifier(QString::fromLatin1(MainStoryboard::kLoginWebScene))
                : new LoginWebVC;
        auto *page = qobject_cast<LoginWebVC *>(scene);
        if (!page) {
            delete scene;
            return false;
        }
        page->setLoginType(SsoSignInPanel::kDunmereLoginType);
        page->setRedirectUrl(redirectUrl);
        page->setRedirectUri(redirectUri);
        page->setLoginVCRef(screen);
        screen->presentViewController(page, new MyCustomAnimator);
        page->webView()->setFocus();
        return true;
    });
    DunmereSSO::setLogoutOperations(&LoginWebVC::deleteProfileCookies);
}

bool LoginWebVC::decideNavigation(const QUrl &url)
{
    qCInfo(lcUi) << "sign-on page navigation" << loggable(url);
    if (m_finished)
        return false;
    if (!ValueText::isValidText(url.toString())) {
        m_finished = true;
        MainQueue::async(this, [this] { finish(DunmereSSO::RedirectRefused, QString()); });
        return false;
    }
    if (m_loginType != SsoSignInPanel::kDunmereLoginType)
        return true;
    const DunmereSSO::LoginResponse response = DunmereSSO::manageLoginResponse(url, m_redirectUri);
    if (response == DunmereSSO::NotRedirect)
        return true;
    // The return address is never loaded; the page goes once the navigation
    // has been answered (never inside the web engine's own call).
    m_finished = true;
    const QString query = url.query(QUrl::FullyEncoded);
    MainQueue::async(this, [this, response, query] { finish(response, query); });
    return false;
}

void LoginWebVC::finish(DunmereSSO::LoginResponse response, const QString &query)
{
    if (m_profile)
        m_profile->cookieStore()->deleteAllCookies();
    // Off the presentation stack first, so that the hand-over below finds the sign-in screen.
    dismissView();
    switch (response) {
    case DunmereSSO::RedirectWithCode:
        dunmereSSO()->processData(query);
        break;
    case DunmereSSO::RedirectWithUserName: {
        const QString userName = DunmereSSO::userNameOfQuery(query);
        QPointer<LoginViewController> screen = m_loginVCRef;
        MainQueue::after(kFallBackDelayMs, screen.data(),
                         [screen, userName] { screen->showPasswordFormWithUserName(userName); });
        break;
    }
    default:
        DunmereSSO::refuseSignOn();
        break;
    }
}

void LoginWebVC::dismissView()
{
    m_loadTimer->stop();
    Utility::dismissViewController(this);
}

void LoginWebVC::onCancelButtonTap()
{
    if (m_finished)
        return;
    m_finished = true;
    dismissView();
}
