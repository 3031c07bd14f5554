/*
 * Shows one portal feature, the privacy page or a caller's address in a web view, chosen by
 * m_featureType. viewDidLoad builds the header, view, page and profile, presents the screen and
 * calls loadWebViewContent, so the caller's properties must be set before it runs. A sign-in is
 * prepared on the main thread, gets its password on the operations queue and is posted on the main
 * thread again. The page asks decideNavigation before it loads an address. The close button,
 * Escape and a finished load of about:blank lead to resetVCData, where m_closed makes the clean-up
 * run once.
 */
#include "ui/portal/OnlineFeaturesWebVC.h"

#include "core/services/SavedCredentials.h"
#include "core/services/SessionDependencies.h"
#include "core/services/UtilityNetwork.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/ui/KLAlert.h"
#include "core/ui/PresentationStack.h"
#include "core/ui/UiLog.h"
#include "core/ui/UtilityScreens.h"
#include "core/util/LocalizedStrings.h"
#include "platform/Bundle.h"
#include "platform/MainQueue.h"
#include "ui/header/HeaderScenes.h"
#include "ui/portal/InlineWebVC.h"
#include "ui/portal/PortalRequests.h"
#include "ui/portal/PortalWebPage.h"
#include "ui/shell/MainStoryboard.h"

#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEngineHistory>
#include <QWebEngineHttpRequest>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

// The leading space parts the mark from the default user agent it is appended to in loadFinished.
const QString kUserAgentSuffix = QStringLiteral(" mackelora");

QPushButton *headerButton(const QString &objectName, const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; font-size: 13px; "
                                         "padding: 4px 10px; background: transparent; }"));
    return button;
}

// Gives an empty string when the file cannot be opened, so a caller cannot tell a missing file
// from an empty one.
QString bundleText(const char *name, const char *type)
{
    QFile file(Bundle::pathForResource(QString::fromLatin1(name), QString::fromLatin1(type)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

OnlineFeaturesViewController::OnlineFeaturesViewController(QWidget *parent) : ViewController(parent)
{
    setObjectName(QStringLiteral("OnlineFeaturesViewController"));
}

OnlineFeaturesViewController::~OnlineFeaturesViewController()
{
    // The page goes before its profile.
    delete m_webView;
    m_webView = nullptr;
    // The page is a child of the view and died with it, so its pointer is only cleared. The
    // profile was made without a parent and has to be deleted here.
    m_page = nullptr;
    delete m_profile;
}

void OnlineFeaturesViewController::install()
{
    // The scenes are registered as factories, and each call of one makes a new controller.
    MainStoryboard::registerScene(HeaderScenes::kOnlineFeatures, [] { return new OnlineFeaturesViewController; });
    MainStoryboard::registerScene(HeaderScenes::kInlineWeb, [] { return new InlineWebViewController; });
}

QWebEngineProfile *OnlineFeaturesViewController::portalProfile()
{
    // Off the record: what it holds lives in memory only and never mixes with the default profile.
    static QPointer<QWebEngineProfile> profile;
    // The QPointer turns null when the application object takes its child profile along, so a
    // stale pointer is not returned.
    if (!profile) {
        profile = new QWebEngineProfile(qApp);
        profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    }
    return profile;
}

void OnlineFeaturesViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The connections below use the buttons these two lambdas create, so both must have run by the
    // time add returns.
    m_header = WebScreenHeader::add(
        this, layout, QStringLiteral("boxHeader"), QStringLiteral("labelHeader"),
        [this](QFrame *box) {
            m_btnBackLogo = headerButton(QStringLiteral("btnBackLogo"), QStringLiteral("✕"), box);
            m_btnBackLogo->setToolTip(CustomLocalizedString("ID_LABEL_CLOSE"));
            m_btnBackNavigation = headerButton(QStringLiteral("btnBackNavigation"), QStringLiteral("‹"), box);
            m_btnForwardNavigation = headerButton(QStringLiteral("btnForwardNavigation"), QStringLiteral("›"), box);
            return QList<QWidget *>{m_btnBackLogo, m_btnBackNavigation, m_btnForwardNavigation};
        },
        [this](QFrame *box) {
            m_btnBrowser =
                headerButton(QStringLiteral("btnBrowser"), CustomLocalizedString("ID_LABEL_OPEN_IN_BROWSER"), box);
            m_btnHome = headerButton(QStringLiteral("btnHome"), CustomLocalizedString("ID_LABEL_HOME"), box);
            return QList<QWidget *>{m_btnBrowser, m_btnHome};
        });
    m_labelHeader = m_header.title;
    m_activityIndicator = m_header.activityIndicator;

    m_webView = new QWebEngineView(this);
    m_webView->setObjectName(QStringLiteral("webViewContent"));
    // Cookie deletion is asynchronous: on a shared profile a closed screen's clean-up could
    // still delete the cookie of a sign-in made right after it. A profile per opening cannot.
    m_profile = new QWebEngineProfile;
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    // Kept before anything is appended, as loadFinished rebuilds the user agent from it after each
    // load.
    m_defaultUserAgent = m_profile->httpUserAgent();
    m_page = new PortalWebPage(m_profile, m_webView);
    m_webView->setPage(m_page);
    // Set before the first load, because a page without a decider accepts every navigation.
    m_page->setNavigationDecider([this](const QUrl &url, QWebEnginePage::NavigationType type, bool isMainFrame) {
        return decideNavigation(url, type, isMainFrame);
    });
    layout->addWidget(m_webView, 1);

    connect(m_page, &QWebEnginePage::loadStarted, this, [this] { m_activityIndicator->show(); });
    // The success flag is dropped: a failed load must hide the activity indicator too.
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool) { loadFinished(); });
    connect(m_btnBackLogo, &QPushButton::clicked, this, &OnlineFeaturesViewController::resetVCData);
    connect(m_btnBackNavigation, &QPushButton::clicked, this, [this] {
        if (m_webView->history()->canGoBack())
            m_webView->back();
    });
    connect(m_btnForwardNavigation, &QPushButton::clicked, this, [this] {
        if (m_webView->history()->canGoForward())
            m_webView->forward();
    });
    connect(m_btnBrowser, &QPushButton::clicked, this, [this] {
        if (!Utility::checkInternetConnectivity()) {
            KLAlert::showNetworkErrorMessage();
            return;
        }
        // The sign-in address without the form, or the caller's address; never a local one.
        const QUrl address(m_launchPath);
        // postSignIn stores the address here for a portal feature; while the path is empty the
        // button does nothing.
        if (!m_launchPath.isEmpty() && Portal::mayOpenInBrowser(address))
            Utility::openSafariControllerWithURL(m_launchPath);
    });
    connect(m_btnHome, &QPushButton::clicked, this, [this] {
        if (!Utility::checkInternetConnectivity()) {
            KLAlert::showNetworkErrorMessage();
            return;
        }
        // Renewed before loading, so that a logout or unauthenticated address met on the way can
        // trigger one more sign-in.
        m_signInAgainAllowed = true;
        loadWebViewContent();
    });

    Utility::presentViewController(this);
    themeConfigurations();
    // Comes last, since it touches the arrows, the title label and the view, and its navigations
    // need the decider.
    loadWebViewContent();
}

void OnlineFeaturesViewController::themeConfigurations()
{
    m_header.applyTheme();
}

void OnlineFeaturesViewController::loadWebViewContent()
{
    // The arrows stay hidden: the header's close and home buttons are the way around.
    m_btnBackNavigation->hide();
    m_btnForwardNavigation->hide();
    switch (m_featureType) {
    case Portal::OnlineFeatureHomework:
    case Portal::OnlineFeatureAssessment:
    case Portal::OnlineFeatureAdmin:
    case Portal::OnlineFeatureAccounts:
        postSignIn();
        m_headerTitle = CustomLocalizedString(Portal::titleKeyOfFeature(m_featureType)).toUpper();
        break;
    case Portal::OnlineFeaturePrivacyPolicy:
        loadPrivacyPolicy();
        m_headerTitle = CustomLocalizedString(Portal::titleKeyOfFeature(m_featureType)).toUpper();
        break;
    // The title stays what the caller set through headerTitle, as this type has no title key.
    case Portal::OnlineFeatureMiscellaneous:
        launchMiscellaneousTypeFeature();
        break;
    // The initial value 3 of m_featureType ends here: nothing is loaded and only the title is
    // shown.
    default:
        break;
    }
    m_labelHeader->setText(m_headerTitle);
}

void OnlineFeaturesViewController::postSignIn()
{
    Portal::SignInValues values = Portal::currentSignInValues();
    // This first request has no password yet. Only its address is used: it shows early whether a
    // sign-in is possible and fills m_launchPath for the browser button.
    const std::optional<Portal::SignInRequest> request = Portal::signInRequest(m_featureType, m_launchID, values);
    if (!request) {
        qCWarning(lcUi) << "The portal has no valid sign-in address";
        return;
    }
    m_launchPath = request->url.toString(QUrl::FullyEncoded);
    // The worker gets copies of these values, because it runs off the main thread and must not
    // read members of a screen that may be gone.
    const int feature = m_featureType;
    const QString launchId = m_launchID;
    const bool singleSignOn = values.singleSignOn;
    // The keyring may need a moment: the password is read off the main thread and the form posted on it.
    Queues::shared().operationsQueue().async([screen = QPointer<OnlineFeaturesViewController>(this), values, feature,
                                              launchId, singleSignOn]() mutable {
        // A missing saved password becomes an empty field and the form is still posted. Single
        // sign-on users skip the keyring.
        if (!singleSignOn)
            values.password = SavedCredentials::password().value_or(QString());
        // Built again now that the password is known, since the body is encoded inside
        // signInRequest.
        const std::optional<Portal::SignInRequest> signIn = Portal::signInRequest(feature, launchId, values);
        MainQueue::async(QPointer<QObject>(screen.data()), [screen, signIn] {
            // The screen may have been destroyed, or closed and not yet destroyed, while the
            // password was read; in both cases nothing is posted.
            if (!screen || screen->m_closed || !signIn)
                return;
            QWebEngineHttpRequest post(signIn->url, QWebEngineHttpRequest::Post);
            // Tells the server to parse the body as form fields, the format that joinFields and
            // formValue produce.
            post.setHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/x-www-form-urlencoded"));
            post.setPostData(signIn->body);
            ++screen->m_signInCount;
            screen->m_webView->load(post);
        });
    });
}

void OnlineFeaturesViewController::loadPrivacyPolicy()
{
    // setHtml turns the text into a data: address, which decideNavigation lets pass. The base
    // address resolves relative links in the page.
    m_webView->setHtml(bundleText("privacy-policy", "html"), QUrl(QStringLiteral("qrc:/bundle/")));
    // scriptLanguage returns one of four fixed codes, so no free text from the settings gets into
    // the script below. With "fr" the tag's content reads "language = fr".
    const QString language = Portal::scriptLanguage(
        SettingsStore::shared().dicAppSettings().string(QString::fromLatin1(SettingsKeys::kAppleLanguage)));
    // setHtml returns before the page is parsed, and the script needs a head element to append to,
    // hence the delay.
    MainQueue::after(200, this, [screen = QPointer<OnlineFeaturesViewController>(this), language] {
        if (!screen)
            return;
        screen->m_page->runJavaScript(
            QStringLiteral("var meta = document.createElement('meta'); meta.setAttribute( 'name', 'viewport' ); "
                           "meta.setAttribute( 'content', 'language = %1' ); "
                           "document.getElementsByTagName('head')[0].appendChild(meta)")
                .arg(language));
    });
}

void OnlineFeaturesViewController::launchMiscellaneousTypeFeature()
{
    // An address that is not http or https gives no value, and the view stays as it was.
    if (const std::optional<QUrl> address = Portal::miscellaneousAddress(m_launchPath))
        m_webView->load(*address);
}

// Answers the page's question before a load: true lets the engine go on, false cancels the
// navigation and leaves the current page in place. Portal::decideNavigation holds the rules; this
// method carries out their side effects.
bool OnlineFeaturesViewController::decideNavigation(const QUrl &url, int type, bool)
{
    const bool linkClicked = type == QWebEnginePage::NavigationTypeLinkClicked;
    // The privacy page's own HTML, set by the screen.
    if (url.scheme() == QLatin1String("data") && !linkClicked)
        return true;
    switch (Portal::decideNavigation(url, linkClicked, m_featureType, m_signInAgainAllowed)) {
    case Portal::Navigation::Load:
        return true;
    case Portal::Navigation::OpenInBrowser:
        Utility::openSafariControllerWithURL(url.toString(QUrl::FullyEncoded));
        return false;
    case Portal::Navigation::SignInAgain:
        // Once per opening and per Home press; after that the portal's page is shown.
        m_signInAgainAllowed = false;
        // Queued so that this answer reaches the engine first; loading here would start a
        // navigation while another is still being decided.
        MainQueue::async(this, [this] { loadWebViewContent(); });
        return false;
    case Portal::Navigation::Refuse:
        return false;
    }
    return false;
}

void OnlineFeaturesViewController::loadFinished()
{
    const QUrl mainFrame = m_page->url();
    // From the first finished load on; set afresh each time, so the mark is never added twice.
    m_profile->setHttpUserAgent(m_defaultUserAgent + kUserAgentSuffix);
    m_activityIndicator->hide();
    // A page can close the screen by going to about:blank.
    if (mainFrame.toString().compare(QLatin1String("about:blank"), Qt::CaseInsensitive) == 0)
        resetVCData();
}

void OnlineFeaturesViewController::resetVCData()
{
    if (m_closed)
        return;
    // Set before the clean-up, so a loadFinished or a second key press arriving meanwhile stops at
    // the check above, and the refresh and dismissal are not repeated.
    m_closed = true;
    viewWillDisappear();
    Utility::dismissViewController(this);
    // Read after the dismissal, when the screen underneath is the one wanted, so that it can
    // update itself. If the top is not a ViewController, the cast gives null and the call is
    // skipped.
    if (auto *top = qobject_cast<ViewController *>(PresentationStack::shared().top()))
        top->viewWillAppear();
}

void OnlineFeaturesViewController::viewWillDisappear()
{
    // Work done in these two features can change the counts, so they are asked for again; the
    // callback is optional and checked before the call.
    if (m_featureType == Portal::OnlineFeatureHomework || m_featureType == Portal::OnlineFeatureAssessment) {
        if (const auto &refresh = sessionDependencies().getAssessmentHomeworkCount)
            refresh();
    }
    // Stopped first, so that a load in progress does not go on to store cookies after the
    // deletion.
    m_webView->stop();
    // Only this opening's profile is cleared (and it goes with the screen); the default profile keeps its cookies.
    m_profile->cookieStore()->deleteAllCookies();
    m_profile->clearHttpCache();
}

void OnlineFeaturesViewController::keyPressEvent(QKeyEvent *event)
{
    // Escape acts like the close button and is not passed on to the base class.
    if (event->key() == Qt::Key_Escape) {
        resetVCData();
        return;
    }
    ViewController::keyPressEvent(event);
}
