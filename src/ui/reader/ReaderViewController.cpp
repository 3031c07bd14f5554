#include "ui/reader/ReaderViewController.h"

#include "core/reader/ReaderSync.h"
#include "core/services/ReaderConfigurationServices.h"
#include "core/services/TincanOperations.h"
#include "core/state/DataFolders.h"
#include "core/state/LaunchContext.h"
#include "core/state/SessionState.h"
#include "core/ui/Browser.h"
#include "core/ui/DocumentOpener.h"
#include "core/ui/PresentationStack.h"
#include "core/ui/ReaderScreen.h"
#include "core/ui/UiLog.h"
#include "core/ui/UiServices.h"
#include "core/ui/UtilityLoaders.h"
#include "core/ui/UtilityScreens.h"
#include "core/ui/UtilityWebCache.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/SafePath.h"
#include "platform/HeapReserve.h"
#include "platform/MainQueue.h"
#include "ui/capture/BrowseMedia_VC.h"
#include "ui/common/FileChooser.h"
#include "ui/common/PageEndedMessage.h"
#include "ui/portal/OnlineFeaturesWebVC.h"
#include "ui/reader/ProductScheme.h"
#include "ui/reader/ReaderOpeningGate.h"
#include "ui/reader/ReaderWarmUp.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/MainStoryboard.h"
#include "ui/shell/MyCustomAnimator.h"
#include "ui/shell/Storyboard.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVariant>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>

#include <utility>

namespace {

ReaderViewController::FileChooser &fileChooser()
{
    static ReaderViewController::FileChooser chooser;
    return chooser;
}

// The local file an address names; empty for anything else.
QString localPath(const QUrl &url)
{
    return url.isLocalFile() ? QFileInfo(url.toLocalFile()).absoluteFilePath() : QString();
}

bool sameLocalPage(const QUrl &a, const QUrl &b)
{
    const QString path = localPath(a);
    return !path.isEmpty() && path == localPath(b);
}

// True when both addresses name the same page: the same local file, or the
// same file of a book served through the product scheme (query and fragment aside).
bool samePage(const QUrl &a, const QUrl &b)
{
    if (a.isLocalFile() || b.isLocalFile())
        return sameLocalPage(a, b);
    constexpr auto kPage = QUrl::RemoveQuery | QUrl::RemoveFragment;
    return a.scheme() == QLatin1String(ProductScheme::kScheme) && b.scheme() == a.scheme() && !a.host().isEmpty() &&
           a.adjusted(kPage) == b.adjusted(kPage);
}

// True when path is a file inside folder, both taken with their links followed.
bool isInside(const QString &path, const QString &folder)
{
    return ReaderRequestInterceptor::mayReadFile(QUrl::fromLocalFile(path), {folder});
}

// The page's address without its query and fragment (the engine's launch fragment carries the token).
QString pageForLog(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toDisplayString();
}

bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool isAbout(const QUrl &url, const char *page)
{
    return url.toString().compare(QLatin1String(page), Qt::CaseInsensitive) == 0;
}

// True when the page closed something of its own; pages without the function close the reader.
constexpr char kPageEscapeScript[] =
    "(function () { var reader = window.ostrelReader;"
    " return !!(reader && typeof reader.escape === 'function' && reader.escape() === true); })()";

} // namespace

// One opening's web engine objects: the page, its channel and its own profile.
// Shared by the screen and the replies still queued, so the page lives until
// the last of them has run; deleted on the main thread (the replies release
// their caller there).
struct ReaderWebSession
{
    QWebEngineProfile *profile = nullptr;
    ReaderRequestInterceptor *interceptor = nullptr;
    ReaderWebPage *page = nullptr;
    ReaderPageChannel *channel = nullptr;
    // A spare page: true once the engine's page it loads ahead is in (or when it loads none).
    bool standbyReady = true;

    // A profile of one opening alone, off the record, without a cache:
    // nothing of a book stays behind, and no other page shares its stores.
    // Its page has the reader's settings and no screen yet.
    static std::shared_ptr<ReaderWebSession> make()
    {
        auto session = std::make_shared<ReaderWebSession>();
        session->profile = new QWebEngineProfile;
        session->profile->setHttpCacheType(QWebEngineProfile::NoCache);
        session->interceptor = new ReaderRequestInterceptor(session->profile);
        session->profile->setUrlRequestInterceptor(session->interceptor);
        addReaderProfileScripts(session->profile);
        session->page = new ReaderWebPage(session->profile);
        QWebEngineSettings *settings = session->page->settings();
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        // Before any document: the bridge's scripts are put in at each document's creation.
        session->channel = new ReaderPageChannel(session->page, nullptr, nullptr);
        return session;
    }

    ~ReaderWebSession()
    {
        delete channel;
        delete page;
        delete profile;
    }
};

namespace {

// The next opening's session, made ahead of it: a page's process takes long
// to start, so the next book need not wait for it. Fresh, never shown, and
// given to one opening only. Released before the web engine goes.
class SpareSession : public QObject
{
public:
    using QObject::QObject;
    std::shared_ptr<ReaderWebSession> session;
};

// The first opening's window-size blocks, made in memory readied in one go: the web view's surfaces and, at
// every frame, the window's image copied for its composition. Without a graphics card all of them are made on
// the main thread, and each fresh page of them would be a fault of its own: 20-30 ms of the first opening's
// frames on a virtual machine. Later openings make theirs in the blocks the previous one freed.
void prepareWindowBuffers()
{
    static bool prepared = false;
    AppDelegate *delegate = AppDelegate::sharedDelegate();
    const QWidget *window = delegate ? delegate->mainWindow() : nullptr;
    if (prepared || !window)
        return;
    prepared = true;
    // About as many window images as the first opening holds at once.
    constexpr std::size_t kWindowImages = 8;
    const qreal ratio = window->devicePixelRatioF();
    const auto width = static_cast<std::size_t>(window->width() * ratio);
    const auto height = static_cast<std::size_t>(window->height() * ratio);
    if (!HeapReserve::ensure(kWindowImages * width * height * 4))
        qCInfo(lcUi) << "the window's buffers were not made ahead";
}

// The screens' content, where a book's reader-data pull puts its loader.
QObject *mainContent()
{
    ScreenPlatform *screens = UiServices::screens();
    return screens ? screens->mainContentView() : nullptr;
}

// The loader that dimmed the library while the book's reader data came: the fade-in has just started from its
// dimmed picture, so it goes in this same turn, before a frame could show it over that picture or show the
// library without it.
void takeDownMainLoader()
{
    QObject *content = mainContent();
    LoaderOverlayPlatform *loaders = UiServices::loaders();
    if (!content || !loaders)
        return;
    for (QObject *overlay : loaders->allHSLoadersForView(content))
        loaders->removeLoaderOverlay(overlay);
    // Told as every stop is (the synchronisation's finish check).
    Utility::stopHSLoaderInView(content);
}

// The loader that answers a press on a book (the reader-data pull's, which puts it up a moment later and finds
// it there), on screen now rather than at the next frame: what follows holds the main thread.
void putUpMainLoaderNow()
{
    QObject *content = mainContent();
    LoaderOverlayPlatform *loaders = UiServices::loaders();
    if (!content || !loaders)
        return;
    if (loaders->allHSLoadersForView(content).isEmpty())
        loaders->addLoaderOverlay(content, QString(), QString());
    for (QObject *overlay : loaders->allHSLoadersForView(content))
        if (auto *widget = qobject_cast<QWidget *>(overlay))
            widget->repaint();
}

QPointer<SpareSession> &spareSession()
{
    static QPointer<SpareSession> spare;
    return spare;
}

// Counts the sign-outs: a spare page asked for before one is not made after it.
int &signOutCount()
{
    static int signOuts = 0;
    return signOuts;
}

// The spare session, or a new one when none is ready.
std::shared_ptr<ReaderWebSession> takeSession()
{
    if (SpareSession *spare = spareSession(); spare && spare->session)
        return std::exchange(spare->session, nullptr);
    return ReaderWebSession::make();
}

// Runs the replies in the page's main world, only while its main frame still
// shows the launch page.
class ScreenPageCaller : public ReaderPageCaller
{
public:
    ScreenPageCaller(std::shared_ptr<ReaderWebSession> session, const QUrl &pageAddress)
        : m_session(std::move(session)), m_pageAddress(pageAddress)
    {
    }
    void runPageScript(const QString &script) override
    {
        QWebEnginePage *page = m_session->page;
        if (!samePage(page->url(), m_pageAddress)) {
            qCInfo(lcUi) << "reader reply dropped: the page is no longer the launch page";
            return;
        }
        page->runJavaScript(script, QWebEngineScript::MainWorld);
    }

private:
    std::shared_ptr<ReaderWebSession> m_session;
    QUrl m_pageAddress;
};

} // namespace

void ReaderViewController::setFileChooser(FileChooser chooser)
{
    fileChooser() = std::move(chooser);
}

ReaderViewController::ReaderViewController(QWidget *parent) : ViewController(parent)
{
    setObjectName(QString::fromLatin1(kSceneIdentifier));
}

ReaderViewController::~ReaderViewController()
{
    qApp->removeEventFilter(this);
    // The bridge first (it names this screen as its host); the page may stay
    // for the replies still queued, without its view and without this screen.
    m_bridge.reset();
    if (m_session)
        m_session->page->detachHost();
    delete m_webView;
}

QWebEngineProfile *ReaderViewController::profile() const
{
    return m_session ? m_session->profile : nullptr;
}

void ReaderViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    // The colour of a page before its book's theme is in: the screen's frames before the page's first one.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QFrame(this);
    m_header = header;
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
    m_activityIndicator = new QProgressBar(header);
    m_activityIndicator->setObjectName(QStringLiteral("activityIndicatorReader"));
    m_activityIndicator->setRange(0, 0);
    m_activityIndicator->setTextVisible(false);
    m_activityIndicator->setFixedWidth(80);
    m_activityIndicator->hide();
    m_pageEndedMessage = makePageEndedMessage(CustomLocalizedString("ID_READER_PAGE_ENDED_MESSAGE"), header);
    m_pageEndedMessage->hide();
    m_btnClose = new QPushButton(CustomLocalizedString("ID_BUTTON_CLOSE"), header);
    m_btnClose->setObjectName(QStringLiteral("btnClose"));
    m_btnClose->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(m_title, 1);
    bar->addWidget(m_pageEndedMessage, 1);
    bar->addWidget(m_activityIndicator);
    bar->addWidget(m_btnClose);
    // The bar is laid out by hand (resizeEvent): above the page, where this room holds its place, or over the top
    // of the engine's page until page 1 is in, so that the screen's first frame already shows it.
    m_headerRoom = new QWidget(this);
    m_headerRoom->setFixedHeight(header->height());
    layout->addWidget(m_headerRoom);
    connect(m_btnClose, &QPushButton::clicked, this, &ReaderViewController::close);

    const bool spare = spareSession() && spareSession()->session;
    m_session = takeSession();
    qCInfo(lcUi) << "reader page made," << (spare ? "the spare one" : "a new one");
    m_session->page->attachHost(this, this);
    m_defaultUserAgent = m_session->profile->httpUserAgent();
    m_session->channel->attachHost(this, this);
    connect(m_session->page, &QWebEnginePage::loadFinished, this, [this](bool ok) { loadFinished(ok); });
    connect(m_session->page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                pageProcessEnded(status, exitCode);
            });
    // Other web work waits until page 1 is shown.
    ReaderOpeningGate::hold();
    connect(m_session->page, &ReaderWebPage::firstPageShown, this, [this] {
        // A page made ahead takes its book without a load of its own: no finished load comes, and page 1 is
        // logged here for every opening.
        if (!m_pageOneShown)
            qCInfo(lcUi).noquote() << "reader page 1 in" << pageForLog(m_session->page->url());
        stopLoadingIndicator();
        ReaderOpeningGate::release();
        m_pageOneShown = true;
        // The engine's page is in, with its own Close: wherever an earlier load had put the screen's bar.
        if (m_launchPage == LaunchPage::Engine && bridgeAnswers())
            setBar(Bar::Hidden);
    });

    m_webView = new ReaderWebView(this);
    m_webView->setObjectName(QStringLiteral("readerWebView"));
    m_webView->setPage(m_session->page);
    layout->addWidget(m_webView, 1);
    // The web view shows in the next turn of the event loop: its first set-up (a surface of the window's
    // size) and the screen's first frame are then two waits of the main thread, not one.
    m_webView->hide();
    QTimer::singleShot(0, m_webView, [view = m_webView] { view->show(); });

    // Escape is taken wherever the focus is, the web engine's own input widget
    // included, which takes every key before its parents see it.
    qApp->installEventFilter(this);

    Utility::presentViewController(this);
    m_bookId = LaunchContext::shared().launchBookID();
    m_launchPage = launchPageKind();
    m_pageAddress = m_launchPage == LaunchPage::BookOwn ? ownPageAddress() : m_ostrelLaunchURL;
    if (m_pageAddress.isEmpty())
        m_launchPage = LaunchPage::None;
    // The engine's page has a Close of its own: the screen's bar covers it only until page 1 is in.
    setBar(m_launchPage == LaunchPage::Engine ? Bar::OverPage : Bar::AbovePage);
    m_bridge =
        std::make_unique<ReaderBridge>(m_bookId, *this, std::make_shared<ScreenPageCaller>(m_session, m_pageAddress));

    // The other profiles' caches and cookies (none of this fresh one's) once page 1 is shown: emptying them
    // makes the engine's profiles and works their disks, which would slow the book's page.
    ReaderOpeningGate::whenReleased(qApp, [] { Utility::removeCacheDataFromWebView(); });
    if (!m_ostrelLaunchURL.isLocalFile()) {
        qCWarning(lcUi) << "reader launch address is not a local page";
        return;
    }
    if (m_launchPage == LaunchPage::None)
        qCWarning(lcUi) << "reader launch page is neither the engine's nor the book's own: nothing of it loads";
    m_readableFolders = readableFolders();
    m_session->interceptor->setReadableFolders(m_readableFolders);
    // Only the engine's page reads local files; a book's own page is served from its folder by the scheme.
    m_session->page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls,
                                              m_launchPage == LaunchPage::Engine);
    if (m_launchPage == LaunchPage::BookOwn) {
        const QString book = SafePath::safePathComponent(DataFolders::shared().productDownloadPath(), m_bookId);
        m_session->profile->installUrlSchemeHandler(ProductScheme::kScheme,
                                                    new ProductSchemeHandler(m_bookId, book, m_session->profile));
    }
    m_session->page->load(m_launchPage == LaunchPage::None ? m_ostrelLaunchURL : m_pageAddress);
    // Nothing moves on the bar while it lies over the engine's page: each step of the busy indicator repaints
    // the window, and every such frame is composed with the web view's on the main thread (in software without
    // a graphics card), taking the cores the page's script needs for page 1.
    if (m_bar != Bar::OverPage)
        m_activityIndicator->show();
}

QUrl ReaderViewController::ownPageAddress() const
{
    const QString book = SafePath::safePathComponent(DataFolders::shared().productDownloadPath(), m_bookId);
    const QString root = QFileInfo(book).canonicalFilePath();
    const QString page = QFileInfo(localPath(m_ostrelLaunchURL)).canonicalFilePath();
    if (root.isEmpty() || page.isEmpty() || ProductScheme::hostFor(m_bookId).isEmpty()) {
        qCWarning(lcUi) << "reader: the book's own page has no address of the book's scheme";
        return {};
    }
    QUrl address = ProductScheme::urlFor(m_bookId, QDir(root).relativeFilePath(page));
    address.setFragment(m_ostrelLaunchURL.fragment(QUrl::FullyEncoded), QUrl::StrictMode);
    return address;
}

ReaderViewController::LaunchPage ReaderViewController::launchPageKind() const
{
    const QString page = localPath(m_ostrelLaunchURL);
    if (page.isEmpty())
        return LaunchPage::None;
    const DataFolders &folders = DataFolders::shared();
    if (!folders.dataDownloadPath().isEmpty() && isInside(page, folders.dataDownloadPath() + QStringLiteral("/ostrel")))
        return LaunchPage::Engine;
    const QString book = SafePath::safePathComponent(folders.productDownloadPath(), m_bookId);
    if (!folders.productDownloadPath().isEmpty() && !book.isEmpty() && isInside(page, book))
        return LaunchPage::BookOwn;
    return LaunchPage::None;
}

QStringList ReaderViewController::readableFolders() const
{
    const DataFolders &folders = DataFolders::shared();
    const QString book = SafePath::safePathComponent(folders.productDownloadPath(), m_bookId);
    switch (m_launchPage) {
    case LaunchPage::BookOwn:
        // Served through the scheme from its folder: no local file at all.
        return {};
    case LaunchPage::Engine:
        return {folders.dataDownloadPath() + QStringLiteral("/ostrel"), book, folders.readerThemesDownloadPath(),
                QFileInfo(ReaderConfigurationServices::readerConfigFilePath()).path(), folders.corvelDownloadPath()};
    case LaunchPage::None:
        break;
    }
    return {};
}

bool ReaderViewController::bridgeAnswers() const
{
    return m_launchPage != LaunchPage::None && m_session && !m_pageEnded &&
           samePage(m_session->page->url(), m_pageAddress);
}

bool ReaderViewController::fromLaunchDocument(const QString &documentUrl) const
{
    // The document must have been made at the launch address, and the main
    // frame must still show it: a page navigated to, or one that changed its
    // address since, gets nothing.
    return m_bridge && bridgeAnswers() && samePage(QUrl(documentUrl), m_pageAddress);
}

void ReaderViewController::pageCommand(const QString &documentUrl, const QJsonValue &name, const QJsonValue &data)
{
    if (!fromLaunchDocument(documentUrl)) {
        qCInfo(lcUi) << "reader page command dropped: not the launch page";
        return;
    }
    m_bridge->callbackFromOstrel(name, data);
}

void ReaderViewController::userActed(const QString &documentUrl)
{
    if (fromLaunchDocument(documentUrl))
        m_bridge->userActed();
}

bool ReaderViewController::isEnginePage() const
{
    return m_launchPage == LaunchPage::Engine && bridgeAnswers();
}

bool ReaderViewController::decideNavigation(const QUrl &url, bool isMainFrame)
{
    if (url.isLocalFile()) {
        if (ReaderRequestInterceptor::mayReadFile(url, m_readableFolders))
            return true;
        qCInfo(lcUi) << "reader navigation to a local file refused: outside the page's folders";
        return false;
    }
    // A book's own page gets no frame of its own text: its document would have WebRTC a task long.
    if (isAbout(url, "about:blank") ||
        (!isMainFrame && m_launchPage == LaunchPage::Engine && isAbout(url, "about:srcdoc")))
        return true;
    // The book's own files, through its scheme (its handler serves nothing else).
    if (url.scheme() == QLatin1String(ProductScheme::kScheme) && m_launchPage == LaunchPage::BookOwn &&
        url.host().compare(ProductScheme::hostFor(m_bookId), Qt::CaseInsensitive) == 0)
        return true;
    // A web address never loads here; a link the user clicked opens in the
    // browser from its click, so what comes this way was a script's.
    if (isWebAddress(url))
        qCInfo(lcUi) << "reader navigation to a web address refused: not started by the user";
    else
        qCInfo(lcUi) << "reader navigation refused, scheme" << url.scheme().toLower();
    return false;
}

void ReaderViewController::linkClicked(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    // Local links load in place (or not) as navigations.
    if (m_closing || !isWebAddress(url))
        return;
    Browser::openUrl(url);
}

QString ReaderViewController::chooseFile()
{
    if (fileChooser())
        return fileChooser()(this);
    return ::FileChooser::chooseExistingFileNow(this, SessionState::shared().strAppName(), {});
}

void ReaderViewController::stopLoadingIndicator()
{
    if (m_activityIndicator)
        m_activityIndicator->hide();
}

void ReaderViewController::loadFinished(bool ok)
{
    if (!m_session)
        return;
    // Without the engine's page in place, the screen's own Close is the way out; a load that succeeds after one
    // that gave way puts the bar back over the page until page 1 is in.
    if (m_launchPage == LaunchPage::Engine && !m_pageEnded) {
        if (!ok || !bridgeAnswers())
            setBar(Bar::AbovePage);
        else
            setBar(m_pageOneShown ? Bar::Hidden : Bar::OverPage);
    }
    const QUrl shown = m_session->page->url();
    qCInfo(lcUi).noquote() << "reader load finished" << pageForLog(shown);
    // Only the engine's page announces its first page.
    if (!ok || m_launchPage != LaunchPage::Engine)
        ReaderOpeningGate::release();
    // From the profile's own default each time: never doubled.
    m_session->profile->setHttpUserAgent(m_defaultUserAgent + QLatin1String(kUserAgentSuffix));
    stopLoadingIndicator();
    if (isAbout(shown, "about:blank"))
        resetVCData();
}

void ReaderViewController::pageProcessEnded(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode)
{
    qCWarning(lcUi) << "reader page's process ended, status" << int(status) << "exit code" << exitCode;
    if (m_closing || m_pageEnded)
        return;
    m_pageEnded = true;
    // Nothing but the Close would stop a voice reading the page aloud.
    if (m_bridge)
        m_bridge->pageEnded();
    // Page 1 never comes now.
    stopLoadingIndicator();
    ReaderOpeningGate::release();
    m_title->hide();
    m_pageEndedMessage->show();
    setBar(Bar::AbovePage);
    // The page's input widget goes with its process, and the keyboard with it: the screen takes the keyboard so
    // that Escape still reaches it.
    setFocus(Qt::OtherFocusReason);
}

void ReaderViewController::setBar(Bar bar)
{
    m_bar = bar;
    m_headerRoom->setVisible(bar == Bar::AbovePage);
    m_header->setGeometry(0, 0, width(), m_headerRoom->height());
    m_header->setVisible(bar != Bar::Hidden);
    m_header->raise();
}

void ReaderViewController::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    if (m_header)
        m_header->setGeometry(0, 0, width(), m_headerRoom->height());
}

bool ReaderViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape &&
        watched->isWidgetType() && isVisible() && PresentationStack::shared().top() == this &&
        (watched == this || isAncestorOf(static_cast<QWidget *>(watched)))) {
        escapePressed();
        return true;
    }
    return ViewController::eventFilter(watched, event);
}

void ReaderViewController::escapePressed()
{
    if (!m_session || !bridgeAnswers()) {
        close();
        return;
    }
    // The page is asked first: an open note editor or selection toolbar of its
    // own closes (as Cancel), and the reader closes only when it had none.
    const QPointer<ReaderViewController> screen(this);
    m_session->page->runJavaScript(QString::fromLatin1(kPageEscapeScript), QWebEngineScript::MainWorld,
                                   [screen](const QVariant &handled) {
                                       if (screen && !screen->m_closing && !handled.toBool())
                                           screen->close();
                                   });
}

void ReaderViewController::closeReader()
{
    if (m_closing || !PresentationStack::shared().contains(this))
        return;
    m_closing = true;
    qApp->removeEventFilter(this);
    // The push's completion may come on another queue: the rest of the close
    // goes to the main queue, whatever the push's outcome.
    const QPointer<QObject> screen(this);
    qCInfo(lcUi) << "reader data push started";
    ReaderSync::shared().pushReaderData([screen] {
        qCInfo(lcUi) << "reader data push ended";
        MainQueue::async(screen, [screen] {
            if (ScreenPlatform *screens = UiServices::screens())
                Utility::stopHSLoaderInView(screens->mainContentView());
            if (auto *reader = qobject_cast<ReaderViewController *>(screen.data()))
                reader->closeBrowser();
        });
    });
}

void ReaderViewController::closeBrowser()
{
    if (m_session)
        m_session->page->triggerAction(QWebEnginePage::Stop);
    // The time-spent record still sees the book's type: the context is emptied after it.
    if (TincanOperations *tincan = TincanOperations::sharedInstance())
        tincan->setTinCanForTimeSpentOnProduct();
    Utility::stopHSLoaderInView(this);
    LaunchContext::shared().clearLaunchTexts();
    leaveStack();
    stopReadAloud();
}

void ReaderViewController::stopReadAloud()
{
    if (m_bridge)
        m_bridge->readerWillClose();
    m_bridge.reset();
}

void ReaderViewController::resetVCData()
{
    if (m_closing)
        return;
    m_closing = true;
    qApp->removeEventFilter(this);
    Utility::removeCacheDataFromWebView();
    leaveStack();
}

void ReaderViewController::leaveStack()
{
    ReaderOpeningGate::release();
    Utility::dismissViewController(this);
    QObject *below = PresentationStack::shared().top();
    if (ScreenPlatform *screens = UiServices::screens(); screens && below)
        screens->viewWillAppear(below);
    // Another book is likely next: its session gets ready once this screen has faded out, so that making
    // a page does not hold up the close's frames; not for a user who signed out meanwhile.
    QTimer::singleShot(MyCustomAnimator::DismissalMs, qApp, [user = signOutCount()] {
        if (user == signOutCount())
            prepareNextOpening();
    });
}

bool ReaderViewController::nextOpeningReady()
{
    const SpareSession *spare = spareSession();
    return spare && spare->session && spare->session->page->renderProcessPid() != 0 && spare->session->standbyReady;
}

void ReaderViewController::prepareNextOpening()
{
    SpareSession *spare = spareSession();
    if (spare && spare->session)
        return;
    if (!spare) {
        spare = new SpareSession(qApp);
        spareSession() = spare;
        connect(qApp, &QCoreApplication::aboutToQuit, spare, [spare] { spare->session.reset(); });
    }
    spare->session = ReaderWebSession::make();
    // Registered after the web engine's own clean-up, hence run before it
    // (a program that ends without its event loop gets no aboutToQuit).
    static bool dropAtExit = false;
    if (!std::exchange(dropAtExit, true))
        qAddPostRoutine([] {
            if (SpareSession *left = spareSession())
                left->session.reset();
        });
    // The page's process starts now. The engine's page loads too, without a book: it starts when the
    // opening gives it its launch parameters in the address's fragment, without loading again.
    const QString engineFolder = DataFolders::shared().dataDownloadPath().isEmpty()
                                     ? QString()
                                     : DataFolders::shared().dataDownloadPath() + QStringLiteral("/ostrel");
    const QString enginePage = engineFolder + QStringLiteral("/web/build/index.html");
    if (engineFolder.isEmpty() || !QFileInfo(enginePage).isFile()) {
        spare->session->page->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld);
        return;
    }
    const QUrl standby = QUrl::fromLocalFile(enginePage);
    ReaderWebSession *session = spare->session.get();
    session->standbyReady = false;
    session->interceptor->setReadableFolders({engineFolder});
    session->page->setStandbyAddress(standby);
    // The page goes before its session: the connection never outlives it.
    connect(session->page, &QWebEnginePage::loadFinished, session->page, [session](bool ok) {
        if (!ok)
            qCInfo(lcUi) << "the reader's engine page did not load ahead; the opening loads it";
        session->standbyReady = true;
    });
    session->page->load(standby);
}

void ReaderViewController::openLookUp(const QString &title, const QString &address)
{
    AppDelegate *delegate = AppDelegate::sharedDelegate();
    Storyboard *storyboard = delegate ? delegate->mainStoryboard() : nullptr;
    ViewController *scene =
        storyboard ? storyboard->instantiateControllerWithIdentifier(QStringLiteral("OnlineFeaturesViewController"))
                   : new OnlineFeaturesViewController;
    auto *lookUp = qobject_cast<OnlineFeaturesViewController *>(scene);
    if (!lookUp) {
        delete scene;
        return;
    }
    lookUp->setLaunchPath(address);
    lookUp->setHeaderTitle(title);
    lookUp->setFeatureType(0);
    presentViewController(lookUp, new MyCustomAnimator);
}

void ReaderViewController::openDocument(const QString &filePath)
{
    if (!DocumentOpener::openFile(filePath))
        qCInfo(lcUi) << "content note document not opened";
}

void ReaderViewController::openFinderToChooseFile(const QString &kind, const QString &responseFunction)
{
    // A fresh picker each time: an earlier one's windows and delegate go with it.
    BrowseMedia_VC::releaseSharedInstance();
    const std::shared_ptr<BrowseMedia_VC> picker = BrowseMedia_VC::sharedInstance();
    picker->setDelegate(this);
    picker->setResponseFunction(responseFunction);
    picker->openFinderToChooseFile(kind);
}

void ReaderViewController::captureManagerToCollaborationAttach(const QString &path, const QString &responseFunction)
{
    if (!m_bridge || m_closing) {
        qCInfo(lcUi) << "attachment dropped: the reader is closing";
        return;
    }
    m_bridge->captureManagerToCollaborationAttach(path, responseFunction);
}

void ReaderViewController::install()
{
    // A book's own page is served through it (registered by main() before the engine starts; a no-op then).
    ProductScheme::registerScheme();
    MainStoryboard::registerScene(kSceneIdentifier, [] { return new ReaderViewController; });
    // The pull before an opening: the page gets ready and other web work waits for the book.
    ReaderScreen::setPreparer([] {
        // Without a page made ahead, making one holds the main thread (the web engine's start, the first time):
        // the press is answered before it.
        if (!spareSession() || !spareSession()->session)
            putUpMainLoaderNow();
        ReaderOpeningGate::hold();
        prepareWindowBuffers();
        prepareNextOpening();
    });
    // After a resumed start or a sign-in, the library's idle time starts the web engine and readies the first
    // opening's page, so that the first opening is as quick as the next ones. Never when an opening (or an
    // earlier warm-up) since the last sign-out readied it already.
    ReaderScreen::setWarmer([] {
        ReaderWarmUp::whenInputRests([] {
            if (spareSession())
                return;
            qCInfo(lcUi) << "reader page readied ahead while the window rests";
            prepareWindowBuffers();
            prepareNextOpening();
        });
    });
    // The page readied ahead, or a warm-up still waiting, was the signed-out user's: the next sign-in readies
    // its own.
    ReaderScreen::setReleaser([] {
        ReaderWarmUp::cancelWaiting();
        ++signOutCount();
        if (SpareSession *spare = spareSession()) {
            qCInfo(lcUi) << "reader page readied ahead dropped at the sign-out";
            delete spare;
        }
    });
    ReaderScreen::setOpener([](const QUrl &launchUrl) {
        qCInfo(lcUi) << "reader launch";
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
        takeDownMainLoader();
        return true;
    });
}
