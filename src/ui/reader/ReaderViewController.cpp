#include "ui/reader/ReaderViewController.h"

#include "core/services/TincanOperations.h"
#include "core/state/LaunchContext.h"
#include "core/ui/PresentationStack.h"
#include "core/ui/ReaderScreen.h"
#include "core/ui/UiLog.h"
#include "core/ui/UiServices.h"
#include "core/ui/UtilityScreens.h"
#include "core/util/LocalizedStrings.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/MainStoryboard.h"
#include "ui/shell/MyCustomAnimator.h"
#include "ui/shell/Storyboard.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace {

// The reader loads local files only: no request leaves the machine.
class LocalFilesOnly : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (info.requestUrl().scheme() != QLatin1String("file"))
            info.block(true);
    }
};

} // namespace

class ReaderWebPage : public QWebEnginePage
{
public:
    ReaderWebPage(QWebEngineProfile *profile, ReaderViewController *screen)
        : QWebEnginePage(profile, screen), m_screen(screen)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        return isMainFrame && m_screen->decideNavigation(url);
    }
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int line,
                                  const QString &) override
    {
        if (level == ErrorMessageLevel)
            qCInfo(lcUi).noquote() << "reader page error, line" << line << message.left(200);
    }

private:
    ReaderViewController *m_screen;
};

ReaderViewController::ReaderViewController(QWidget *parent) : ViewController(parent)
{
    setObjectName(QString::fromLatin1(kSceneIdentifier));
}

ReaderViewController::~ReaderViewController()
{
    // The view and its page go before the profile.
    delete m_webView;
    delete m_page;
    delete m_profile;
}

void ReaderViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QFrame(this);
    header->setObjectName(QStringLiteral("boxReaderHeader"));
    header->setFixedHeight(44);
    header->setStyleSheet(
        QStringLiteral("QFrame#boxReaderHeader { background-color: rgb(51, 83, 173); border: none; }"
                       "QLabel { color: white; font-size: 16px; }"
                       "QPushButton { color: white; font-size: 15px; border: none; padding: 0 12px; }"));
    auto *bar = new QHBoxLayout(header);
    bar->setContentsMargins(8, 0, 8, 0);
    m_title = new QLabel(LaunchContext::shared().launchBookTitle(), header);
    m_title->setObjectName(QStringLiteral("labelTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_btnClose = new QPushButton(CustomLocalizedString("ID_BUTTON_CLOSE"), header);
    m_btnClose->setObjectName(QStringLiteral("btnClose"));
    m_btnClose->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(m_title, 1);
    bar->addWidget(m_btnClose);
    layout->addWidget(header);
    connect(m_btnClose, &QPushButton::clicked, this, &ReaderViewController::close);

    // A profile of its own, off the record, without a cache: nothing of a book
    // stays behind, and no other page shares its stores.
    m_profile = new QWebEngineProfile;
    m_profile->setHttpCacheType(QWebEngineProfile::NoCache);
    m_profile->setUrlRequestInterceptor(new LocalFilesOnly(m_profile));
    m_page = new ReaderWebPage(m_profile, this);
    QWebEngineSettings *settings = m_page->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    m_webView = new QWebEngineView(this);
    m_webView->setObjectName(QStringLiteral("readerWebView"));
    m_webView->setContextMenuPolicy(Qt::NoContextMenu);
    m_webView->setPage(m_page);
    layout->addWidget(m_webView, 1);

    // Escape closes wherever the focus is, the web engine's own input widget
    // included, which takes every key before its parents see it.
    qApp->installEventFilter(this);

    Utility::presentViewController(this);
    if (m_ostrelLaunchURL.isLocalFile())
        m_page->load(m_ostrelLaunchURL);
    else
        qCWarning(lcUi) << "reader launch address is not a local page";
}

bool ReaderViewController::decideNavigation(const QUrl &url) const
{
    const bool launchPage =
        url.isLocalFile() && url.adjusted(QUrl::RemoveFragment | QUrl::RemoveQuery) ==
                                 m_ostrelLaunchURL.adjusted(QUrl::RemoveFragment | QUrl::RemoveQuery);
    if (!launchPage)
        qCInfo(lcUi) << "reader navigation refused, scheme" << url.scheme();
    return launchPage;
}

bool ReaderViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape &&
        watched->isWidgetType() && isVisible() && (watched == this || isAncestorOf(static_cast<QWidget *>(watched)))) {
        close();
        return true;
    }
    return ViewController::eventFilter(watched, event);
}

void ReaderViewController::close()
{
    if (m_closed || !PresentationStack::shared().contains(this))
        return;
    m_closed = true;
    qApp->removeEventFilter(this);
    if (m_page)
        m_page->triggerAction(QWebEnginePage::Stop);
    // The time-spent record still sees the book's type: the context is emptied after it.
    if (TincanOperations *tincan = TincanOperations::sharedInstance())
        tincan->setTinCanForTimeSpentOnProduct();
    LaunchContext::shared().clearLaunchTexts();
    Utility::dismissViewController(this);
    QObject *below = PresentationStack::shared().top();
    if (ScreenPlatform *screens = UiServices::screens(); screens && below)
        screens->viewWillAppear(below);
}

void ReaderViewController::install()
{
    MainStoryboard::registerScene(kSceneIdentifier, [] { return new ReaderViewController; });
    ReaderScreen::setOpener([](const QUrl &launchUrl) {
        auto *presenter = qobject_cast<ViewController *>(PresentationStack::shared().top());
        if (!presenter)
            return false;
        AppDelegate *delegate = AppDelegate::sharedDelegate();
        Storyboard *storyboard = delegate ? delegate->mainStoryboard() : nullptr;
        ViewController *scene =
            storyboard ? storyboard->instantiateControllerWithIdentifier(QString::fromLatin1(kSceneIdentifier))
                       : new ReaderViewController;
        auto *reader = qobject_cast<ReaderViewController *>(scene);
        if (!reader) {
            delete scene;
            return false;
        }
        reader->setOstrelLaunchURL(launchUrl);
        presenter->presentViewController(reader, new MyCustomAnimator);
        reader->webView()->setFocus();
        return true;
    });
}
