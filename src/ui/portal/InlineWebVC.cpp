/*
 * Shows a web page in a white box over a dimmed backdrop, chiefly the bundled help page with the
 * user's values filled in. viewDidLoad builds the widgets, connects the page's signals, presents
 * the screen and then loads the help if launchWindowType asks for it, so that type has to be set
 * beforehand. Each navigation passes decideNavigation, and failed loads go to handleLoadFailure.
 * m_retryLoading and m_retriedThisLoad work together across loadStarted and handleLoadFailure to
 * limit a failing load to one retry.
 */
#include "ui/portal/InlineWebVC.h"

#include "core/services/UtilityNetwork.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsStore.h"
#include "core/ui/UtilityScreens.h"
#include "core/util/LocalizedStrings.h"
#include "platform/Bundle.h"
#include "ui/common/ViewDecoration.h"
#include "ui/common/WebScreenHeader.h"
#include "ui/portal/OnlineFeaturesWebVC.h"
#include "ui/portal/PortalRequests.h"
#include "ui/portal/PortalWebPage.h"

#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEngineView>

namespace {

constexpr QSize kBoxSize(720, 520);

} // namespace

InlineWebViewController::InlineWebViewController(QWidget *parent) : ViewController(parent)
{
    setObjectName(QStringLiteral("InlineWebViewController"));
}

void InlineWebViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    // A transparent button over the whole screen, so a click beside the box dismisses it. It is
    // created before the box and thus lies beneath it; the other order would cover the page and
    // take its clicks.
    m_btnDismiss = new QPushButton(this);
    m_btnDismiss->setObjectName(QStringLiteral("btnDismiss"));
    m_btnDismiss->setFlat(true);
    // Keeps keyboard focus off the invisible button.
    m_btnDismiss->setFocusPolicy(Qt::NoFocus);
    m_btnDismiss->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    connect(m_btnDismiss, &QPushButton::clicked, this, &InlineWebViewController::btnDismissClicked);
    m_boxContent = new QFrame(this);
    m_boxContent->setObjectName(QStringLiteral("boxContent"));
    m_boxContent->setStyleSheet(QStringLiteral("QFrame#boxContent { background: white; border-radius: 6px; }"));
    auto *layout = new QVBoxLayout(m_boxContent);
    layout->setContentsMargins(12, 8, 12, 12);
    auto *headerRow = new QHBoxLayout;
    m_labelHeader = new QLabel(m_boxContent);
    m_labelHeader->setObjectName(QStringLiteral("labelHeader"));
    m_labelHeader->setMinimumHeight(36);
    m_labelHeader->setStyleSheet(QStringLiteral("QLabel { color: rgb(70, 70, 70); font-family: 'SFUIText-Semibold'; "
                                                "font-size: 16px; background: transparent; }"));
    Utility::addBottomBorderOnView(m_labelHeader, QColor(224, 224, 224));
    auto *close = new QPushButton(QStringLiteral("✕"), m_boxContent);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setFlat(true);
    close->setToolTip(CustomLocalizedString("ID_LABEL_CLOSE"));
    connect(close, &QPushButton::clicked, this, &InlineWebViewController::btnDismissClicked);
    m_activityIndicator = makeActivityIndicator(m_boxContent);
    headerRow->addWidget(m_labelHeader, 1);
    headerRow->addWidget(m_activityIndicator);
    headerRow->addWidget(close);
    layout->addLayout(headerRow);
    m_webView = new QWebEngineView(m_boxContent);
    m_webView->setObjectName(QStringLiteral("webView"));
    // Uses the same web profile as the online features screen, so the two share its session data.
    m_page = new PortalWebPage(OnlineFeaturesViewController::portalProfile(), m_webView);
    m_webView->setPage(m_page);
    m_page->setNavigationDecider(
        [this](const QUrl &url, QWebEnginePage::NavigationType type, bool) { return decideNavigation(url, type); });
    layout->addWidget(m_webView, 1);

    connect(m_page, &QWebEnginePage::loadStarted, this, [this] {
        m_activityIndicator->hide();
        // A load the screen did not start itself gets its own retry.
        if (!m_retryLoading)
            m_retriedThisLoad = false;
        // Used up by one start. A retry arrives with the flag true, so m_retriedThisLoad stays set
        // and a second failure ends there; the next ordinary load finds it false and may retry
        // once itself.
        m_retryLoading = false;
    });
    connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
            m_activityIndicator->hide();
            // The web engine names a missing local file by its network error (file not found, -6).
            const bool missingFile =
                info.errorDomain() == QWebEngineLoadingInfo::InternalErrorDomain && info.errorCode() == -6;
            // A failed file address counts as missing whatever its error code. The address handed
            // on is the page's own, not the one in the loading info.
            handleLoadFailure(m_page->url().toString(), missingFile || info.url().isLocalFile());
        } else if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) {
            m_activityIndicator->hide();
        }
    });

    // The signals are connected by now, so the help page's start and any failure are noticed.
    Utility::presentViewController(this);
    if (m_launchWindowType == kHelpWindow)
        loadCustomerSupportHelp();
}

void InlineWebViewController::loadCustomerSupportHelp()
{
    m_labelHeader->setText(CustomLocalizedString("ID_OPTION_HELP"));
    // If the page cannot be opened, the title stays above an empty box and no indicator is shown.
    QFile file(Bundle::pathForResource(QStringLiteral("support-page"), QStringLiteral("html")));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const SharedDictionary &settings = SettingsStore::shared().dicAppSettings();
    const QString page = Portal::helpPage(QString::fromUtf8(file.readAll()),
                                          settings.string(CustomLocalizedString("ID_USERDETAIL_USER_NAME")),
                                          settings.string(CustomLocalizedString("ID_USERDETAIL_FIRST_NAME")),
                                          settings.string(CustomLocalizedString("ID_USERDETAIL_LAST_NAME")));
    // Relative references resolve inside the bundle's resources, which live in the program.
    m_webView->setHtml(page, QUrl(QStringLiteral("qrc:/bundle/")));
    m_activityIndicator->show();
}

// Returns whether the web view itself may follow the address. A clicked link gets false even when
// the browser takes it, so the help page stays in place.
bool InlineWebViewController::decideNavigation(const QUrl &url, int type)
{
    if (type == QWebEnginePage::NavigationTypeLinkClicked) {
        // A followed link opens in the browser, only as a web or mail address.
        if (Portal::mayOpenInBrowser(url))
            Utility::openSafariControllerWithURL(url.toString(QUrl::FullyEncoded));
        return false;
    }
    // Other navigations, such as the first load or a retry, pass unless they use the file scheme;
    // the bundle's qrc addresses are not file addresses.
    return !url.isLocalFile();
}

void InlineWebViewController::handleLoadFailure(const QString &mainFrameAddress, bool missingFile)
{
    m_activityIndicator->hide();
    // Other kinds of failure, and a second failure of the same load, end with the indicator
    // hidden.
    if (!missingFile || m_retriedThisLoad)
        return;
    const std::optional<QUrl> retry =
        Portal::helpRetryAddress(mainFrameAddress, SessionState::shared().domainProtocolType());
    // With no address to try, the flags and the counter stay as they were.
    if (!retry)
        return;
    // Both flags are set before load, because the loadStarted handler reads them. The counter runs
    // on for the life of the screen and is not reset with each load.
    m_retriedThisLoad = true;
    m_retryLoading = true;
    ++m_retryCount;
    m_webView->load(*retry);
    m_activityIndicator->show();
}

void InlineWebViewController::btnDismissClicked()
{
    Utility::dismissViewController(this);
}

void InlineWebViewController::paintEvent(QPaintEvent *event)
{
    ViewController::paintEvent(event);
    QPainter painter(this);
    // Black at 153 of 255, that is 60 percent, dims what lies below; the box is a child widget and
    // is drawn on top.
    painter.fillRect(rect(), QColor(0, 0, 0, 153));
}

void InlineWebViewController::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    // A resize can come before viewDidLoad has built the widgets. The backdrop button is created
    // before the box, so this one check covers both.
    if (!m_boxContent)
        return;
    m_btnDismiss->setGeometry(rect());
    // Leaves at least 20 on each side. In a window of 600 by 800 the box becomes 560 by 520 and is
    // placed at (20, 140).
    const QSize box = kBoxSize.boundedTo(size() - QSize(40, 40));
    m_boxContent->setGeometry((width() - box.width()) / 2, (height() - box.height()) / 2, box.width(), box.height());
}

void InlineWebViewController::keyPressEvent(QKeyEvent *event)
{
    // Escape takes the same way out as the close button and the backdrop; other keys go on to the
    // base class.
    if (event->key() == Qt::Key_Escape) {
        btnDismissClicked();
        return;
    }
    ViewController::keyPressEvent(event);
}
