/*
 * Plays an audio or video product, or shows a web product, in one full screen with a back button.
 * viewDidLoad picks the mode from the launched product's type and builds either the player with
 * its controls or a web view on a profile of its own. In web mode the page asks the screen about
 * main frame navigations, and new windows are turned into navigations of the same page. Back
 * button, keys and the media error alert meet in back(), which tears down, dismisses and refreshes
 * the screen below. tearDown also runs from the destructor and does its work once.
 */
#include "ui/media/MiscProductLaunchViewController.h"

#include "core/services/TincanOperations.h"
#include "core/state/LaunchContext.h"
#include "core/state/SessionState.h"
#include "core/ui/Browser.h"
#include "core/ui/KLAlert.h"
#include "core/ui/PresentationStack.h"
#include "core/ui/UiLog.h"
#include "core/ui/UiServices.h"
#include "core/ui/UtilityScreens.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/ProductKind.h"
#include "ui/common/PageEndedMessage.h"
#include "ui/reader/ProductScheme.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QBoxLayout>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QStyle>
#include <QVideoWidget>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

// Starts with a space because it is appended directly to the engine's own user agent.
const QString kUserAgentSuffix = QStringLiteral(" mackelora");
const QString kRefusedAddress = QStringLiteral("admin/product/searchresult.htm#");
constexpr qint64 kSeekStepMs = 5000;

// Whole seconds, with the rest dropped, and minutes that are not split into hours: 65400 ms gives
// "1:05" and 3725000 ms gives "62:05".
QString timeText(qint64 milliseconds)
{
    const qint64 seconds = milliseconds / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// A new window's first address, handed to the screen; the page itself never shows.
class WindowCatcher : public QWebEnginePage
{
public:
    // Made a child of the screen so that the destructor finds it and deletes it before the
    // profile, should it still be waiting for its address.
    WindowCatcher(QWebEngineProfile *profile, MiscProductLaunchViewController *screen)
        : QWebEnginePage(profile, screen), m_screen(screen)
    {
    }

protected:
    // Refuses every navigation, so nothing loads in the catcher. The first main frame address goes
    // to the screen, and m_done keeps later ones from being handed over as well.
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        if (isMainFrame && !m_done) {
            m_done = true;
            if (m_screen)
                m_screen->openInPlace(url);
            // Deferred, because the page is still inside its own callback here.
            deleteLater();
        }
        return false;
    }

private:
    QPointer<MiscProductLaunchViewController> m_screen;
    bool m_done = false;
};

} // namespace

// The product's page: navigations decided by the screen, new windows caught.
class ProductWebPage : public QWebEnginePage
{
public:
    ProductWebPage(QWebEngineProfile *profile, MiscProductLaunchViewController *screen)
        : QWebEnginePage(profile, screen), m_screen(screen)
    {
    }

protected:
    // The refused address applies to all frames and comes first. Subframes are then judged by the
    // request interceptor's rule, with about:blank let through, while the main frame is left to
    // the screen.
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        if (url.toString().contains(kRefusedAddress))
            return false;
        if (!isMainFrame)
            return ProductRequestInterceptor::mayLoad(url) || url.toString() == QLatin1String("about:blank");
        return m_screen && m_screen->decideMainFrameNavigation(url);
    }
    QWebEnginePage *createWindow(WebWindowType) override
    {
        // The engine sends the new window's address to the page returned here; null means that no
        // window opens.
        return m_screen ? new WindowCatcher(profile(), m_screen) : nullptr;
    }

private:
    QPointer<MiscProductLaunchViewController> m_screen;
};

MiscProductLaunchViewController::MiscProductLaunchViewController(QWidget *parent) : ViewController(parent)
{
    setObjectName(QStringLiteral("MiscProductLaunchViewController"));
}

MiscProductLaunchViewController::~MiscProductLaunchViewController()
{
    // Runs while player, page and profile still exist, because it stops and clears them.
    tearDown();
    // The view, then every page made on the profile (the screen's page and
    // any new-window catcher are children of this screen), then the profile.
    delete m_webView;
    qDeleteAll(findChildren<QWebEnginePage *>(Qt::FindDirectChildrenOnly));
    // Qt WebEngine requires a profile to outlive its pages, which is why this is the last of the
    // three steps.
    delete m_profile;
}

// m_productPath must be set before this runs, since both loaders read it; with no such file they
// end in the media error or an empty page.
void MiscProductLaunchViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Run by the header while it is being built; it must have set m_btnBack before the connection
    // further down uses it.
    const auto backButton = [this](QFrame *box) {
        m_btnBack = new QPushButton(QStringLiteral("‹"), box);
        m_btnBack->setObjectName(QStringLiteral("btnBackLogoDodizi"));
        m_btnBack->setFlat(true);
        m_btnBack->setFocusPolicy(Qt::NoFocus);
        m_btnBack->setToolTip(CustomLocalizedString("ID_BUTTON_TITLE_BACK"));
        return QList<QWidget *>{m_btnBack};
    };
    m_header = WebScreenHeader::add(this, layout, QStringLiteral("boxProductlaunchHeader"),
                                    QStringLiteral("labelLibraryHeaderTitle"), backButton);
    m_labelTitle = m_header.title;
    // Shows a title as it is written, even if it contains something that looks like rich text.
    m_labelTitle->setTextFormat(Qt::PlainText);
    m_activityIndicator = m_header.activityIndicator;
    connect(m_btnBack, &QPushButton::clicked, this, &MiscProductLaunchViewController::back);

    for (const QKeySequence &keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::ALT | Qt::Key_Left)}) {
        auto *shortcut = new QShortcut(keys, this);
        // Lets the keys work while a child such as the web view has the focus.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &MiscProductLaunchViewController::back);
    }

    // Puts the screen on the presentation stack, which back() checks before it does anything.
    Utility::presentViewController(this);
    m_productId = LaunchContext::shared().launchBookID();
    m_mediaMode = isAudioOrVideo(productKindOf(LaunchContext::shared().launchedProductType()));
    if (m_mediaMode)
        loadMediaPlayer();
    else
        loadWebView();
    themeCustomizations();
}

void MiscProductLaunchViewController::keyPressEvent(QKeyEvent *event)
{
    // The same keys as the shortcuts, for key presses that reach the screen itself.
    const int key = event->key();
    // Alt+Left is tested before the plain arrows, so in media mode it leaves the screen and does
    // not seek.
    if (key == Qt::Key_Escape || (key == Qt::Key_Left && event->modifiers() == Qt::AltModifier)) {
        event->accept();
        back();
    } else if (m_player && key == Qt::Key_Space) {
        event->accept();
        togglePlayback();
    } else if (m_player && (key == Qt::Key_Left || key == Qt::Key_Right)) {
        event->accept();
        seekBy(key == Qt::Key_Left ? -kSeekStepMs : kSeekStepMs);
    } else {
        ViewController::keyPressEvent(event);
    }
}

void MiscProductLaunchViewController::themeCustomizations()
{
    m_header.applyTheme(
        QStringLiteral("QPushButton { color: white; font-size: 24px; border: none; padding: 0 10px; }"));
    // Read while the launch context is still filled; tearDown empties it.
    m_labelTitle->setText(LaunchContext::shared().launchBookTitle());
}

void MiscProductLaunchViewController::loadMediaPlayer()
{
    auto *box = qobject_cast<QVBoxLayout *>(layout());
    m_videoWidget = new QVideoWidget(this);
    m_videoWidget->setObjectName(QStringLiteral("mediaPlayerView"));
    m_videoWidget->setStyleSheet(QStringLiteral("background: black;"));
    box->addWidget(m_videoWidget, 1);

    m_controls = new QWidget(this);
    m_controls->setObjectName(QStringLiteral("mediaControls"));
    auto *row = new QHBoxLayout(m_controls);
    row->setContentsMargins(12, 6, 12, 6);
    m_btnPlayPause = new QPushButton(m_controls);
    m_btnPlayPause->setObjectName(QStringLiteral("btnPlayPause"));
    // The controls take no focus, so Space and the arrow keys stay with the screen's shortcuts and
    // do not press a button or move a slider.
    m_btnPlayPause->setFocusPolicy(Qt::NoFocus);
    m_btnPlayPause->setFixedWidth(44);
    m_sliderPosition = new QSlider(Qt::Horizontal, m_controls);
    m_sliderPosition->setObjectName(QStringLiteral("sliderPosition"));
    m_sliderPosition->setFocusPolicy(Qt::NoFocus);
    m_labelTime = new QLabel(timeText(0), m_controls);
    m_labelTime->setObjectName(QStringLiteral("labelTime"));
    m_sliderVolume = new QSlider(Qt::Horizontal, m_controls);
    m_sliderVolume->setObjectName(QStringLiteral("sliderVolume"));
    m_sliderVolume->setFocusPolicy(Qt::NoFocus);
    m_sliderVolume->setRange(0, 100);
    // Matches the full volume a new QAudioOutput starts with, so nothing has to be sent to it
    // before the connection below exists.
    m_sliderVolume->setValue(100);
    m_sliderVolume->setFixedWidth(100);
    row->addWidget(m_btnPlayPause);
    row->addWidget(m_sliderPosition, 1);
    row->addWidget(m_labelTime);
    // The style's own volume icon: a loudspeaker character is missing from many fonts.
    auto *volumeIcon = new QLabel(m_controls);
    volumeIcon->setPixmap(style()->standardIcon(QStyle::SP_MediaVolume).pixmap(16, 16));
    row->addWidget(volumeIcon);
    row->addWidget(m_sliderVolume);
    box->addWidget(m_controls);

    m_player = new QMediaPlayer(this);
    m_audioOutput = new QAudioOutput(this);
    // With no sound device the FFmpeg player writes its sound to a device that is not there and crashes: a video
    // plays in silence instead, and sound alone says it cannot be played.
    if (!QMediaDevices::audioOutputs().isEmpty())
        m_player->setAudioOutput(m_audioOutput);
    else
        qCWarning(lcUi) << "No sound device: the player has no sound";
    m_player->setVideoOutput(m_videoWidget);

    const auto showState = [this] {
        const bool playing = m_player->playbackState() == QMediaPlayer::PlayingState;
        m_btnPlayPause->setText(playing ? QStringLiteral("❚❚") : QStringLiteral("▶"));
    };
    // Called once by hand, as the signal comes only with a change and the button would have no
    // label until then.
    showState();
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, showState);
    connect(m_btnPlayPause, &QPushButton::clicked, this, &MiscProductLaunchViewController::togglePlayback);
    connect(m_player, &QMediaPlayer::durationChanged, this,
            [this](qint64 duration) { m_sliderPosition->setRange(0, int(duration)); });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        // While the user drags the handle, playback must not pull it back; the time label keeps
        // running.
        if (!m_sliderPosition->isSliderDown())
            m_sliderPosition->setValue(int(position));
        m_labelTime->setText(timeText(position) + QStringLiteral(" / ") + timeText(m_player->duration()));
    });
    // sliderMoved fires for the user's dragging and not for setValue, so the updates from
    // positionChanged do not come back as seeks.
    connect(m_sliderPosition, &QSlider::sliderMoved, m_player, [this](int value) { seekTo(value); });
    // Turns 0 to 100 into the output's 0.0 to 1.0: 40 becomes 0.4.
    connect(m_sliderVolume, &QSlider::valueChanged, m_audioOutput,
            [this](int value) { m_audioOutput->setVolume(float(value) / 100.0F); });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        // A bad file can report both this status and an error; m_errorShown keeps that to a single
        // alert.
        if (status == QMediaPlayer::InvalidMedia) {
            showMediaError();
        } else if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) {
            m_activityIndicator->hide();
            // Sound alone with no device to play it on would stand still at its start.
            if (!m_player->audioOutput() && !m_player->hasVideo() && !m_errorShown) {
                qCWarning(lcUi) << "The audio cannot be played without a sound device";
                showMediaError();
            }
        }
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &text) {
        qCWarning(lcUi).noquote() << "The media could not be played:" << int(error) << text;
        showMediaError();
    });

    auto *space = new QShortcut(QKeySequence(Qt::Key_Space), this);
    space->setContext(Qt::WidgetWithChildrenShortcut);
    connect(space, &QShortcut::activated, this, &MiscProductLaunchViewController::togglePlayback);
    auto *left = new QShortcut(QKeySequence(Qt::Key_Left), this);
    left->setContext(Qt::WidgetWithChildrenShortcut);
    connect(left, &QShortcut::activated, this, [this] { seekBy(-kSeekStepMs); });
    auto *right = new QShortcut(QKeySequence(Qt::Key_Right), this);
    right->setContext(Qt::WidgetWithChildrenShortcut);
    connect(right, &QShortcut::activated, this, [this] { seekBy(kSeekStepMs); });

    // Checked after the controls and connections are in place, so the screen behind the alert is
    // complete; the player is given no source.
    if (!QFileInfo(m_productPath).isFile()) {
        qCWarning(lcUi) << "The media file is missing";
        showMediaError();
        return;
    }
    m_activityIndicator->show();
    m_player->setSource(QUrl::fromLocalFile(m_productPath));
    m_player->play();
}

void MiscProductLaunchViewController::showMediaError()
{
    // Allows one alert per screen, and none for errors that arrive while or after the player is
    // being stopped.
    if (m_errorShown || m_tornDown)
        return;
    m_errorShown = true;
    m_activityIndicator->hide();
    // The alert can outlive the screen, so its answer checks that the screen is still there before
    // going back.
    QPointer<MiscProductLaunchViewController> self(this);
    KLAlert::displayAlert(SessionState::shared().strAppName(), CustomLocalizedString("ID_VIDEO_PREVIEW_ERROR_MSG"),
                          CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"), QString(), [self](int) {
                              if (self)
                                  self->back();
                          });
}

void MiscProductLaunchViewController::togglePlayback()
{
    if (!m_player)
        return;
    // Anything but playing leads to play(), so the same button resumes a paused file and starts an
    // ended one again.
    if (m_player->playbackState() == QMediaPlayer::PlayingState)
        m_player->pause();
    else
        m_player->play();
}

void MiscProductLaunchViewController::seekBy(qint64 milliseconds)
{
    if (!m_player)
        return;
    const qint64 duration = m_player->duration();
    // Keeps the target inside the file. With a duration of 12000, a step of 5000 from 9000 gives
    // 14000 and is cut to 12000; a step back from 3000 gives -2000 and becomes 0. A duration of 0
    // is not known yet and sets no upper bound.
    qint64 target = std::max<qint64>(0, m_player->position() + milliseconds);
    if (duration > 0)
        target = std::min(target, duration);
    // A second step at the end while the first one's seek runs would restart the ended player past its end.
    if (target == m_player->position())
        return;
    seekTo(target);
}

// Needs an existing player: seekBy tests for one, and the slider that calls this is created along
// with it.
void MiscProductLaunchViewController::seekTo(qint64 position)
{
    // Qt 6.4's FFmpeg player, asked to seek while it plays in the last moment of a file (its reader already at the
    // end), plays one frame from the new place and stands still there, showing that it plays. Paused, it seeks
    // cleanly, and plays on from there.
    if (m_player->playbackState() != QMediaPlayer::PlayingState) {
        m_player->setPosition(position);
        return;
    }
    m_player->pause();
    m_player->setPosition(position);
    m_player->play();
}

void MiscProductLaunchViewController::loadWebView()
{
    // A profile without a name is off the record: cookies stay in memory, apart from those of
    // other profiles. Interceptor and scheme handler are given to it as their owner and must be in
    // place before the first load.
    m_profile = new QWebEngineProfile;
    m_profile->setHttpCacheType(QWebEngineProfile::NoCache);
    m_profile->setUrlRequestInterceptor(new ProductRequestInterceptor(m_profile));
    const QFileInfo start(m_productPath);
    const QString folder = start.absolutePath();
    // Gets the start page's folder, the place the product's own addresses are served from.
    m_schemeHandler = new ProductSchemeHandler(m_productId, folder, m_profile);
    m_profile->installUrlSchemeHandler(ProductScheme::kScheme, m_schemeHandler);

    m_webView = new QWebEngineView(this);
    m_webView->setObjectName(QStringLiteral("webView"));
    m_webView->setContextMenuPolicy(Qt::NoContextMenu);
    m_page = new ProductWebPage(m_profile, this);
    // The page has to be set explicitly, since the view would otherwise make one on the default
    // profile.
    m_webView->setPage(m_page);
    qobject_cast<QVBoxLayout *>(layout())->addWidget(m_webView, 1);
    connect(m_page, &QWebEnginePage::loadStarted, this, [this] { m_activityIndicator->show(); });
    // The result is ignored, so a failed load hides the indicator too.
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool) { webLoadFinished(); });
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                pageProcessEnded(int(status), exitCode);
            });

    m_activityIndicator->show();
    if (!start.isFile()) {
        // No start page: an empty screen, as the header says which product it is.
        qCWarning(lcUi) << "The start page of the product is missing";
        m_activityIndicator->hide();
        return;
    }
    // Builds an address from the product id and the file name alone; the id's host is what later
    // navigations are compared with.
    m_page->load(ProductScheme::urlFor(m_productId, start.fileName()));
}

// Decides by elimination: the refused address is out, the product's own scheme passes for this
// product's host and no other, and about:blank passes. For http and https the answer is also no,
// but the address is handed to Browser, so the product stays on screen.
bool MiscProductLaunchViewController::decideMainFrameNavigation(const QUrl &url)
{
    if (url.toString().contains(kRefusedAddress))
        return false;
    if (url.scheme() == QLatin1String(ProductScheme::kScheme))
        return url.host().compare(ProductScheme::hostFor(m_productId), Qt::CaseInsensitive) == 0;
    if (url.toString() == QLatin1String("about:blank"))
        return true;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        Browser::openUrl(url);
    else
        qCInfo(lcUi) << "Product page navigation refused, scheme" << url.scheme();
    return false;
}

// Puts a caught window's address through the same decision. A product page replaces the current
// one, while a web address has already gone to Browser and is not loaded here.
void MiscProductLaunchViewController::openInPlace(const QUrl &url)
{
    if (m_page && decideMainFrameNavigation(url))
        m_page->load(url);
}

void MiscProductLaunchViewController::webLoadFinished()
{
    m_activityIndicator->hide();
    // The suffix is added once, after the first load has finished; without the flag each load
    // would append it again. The first load therefore still carries the engine's plain user agent.
    if (!m_userAgentSet) {
        m_userAgentSet = true;
        m_profile->setHttpUserAgent(m_profile->httpUserAgent() + kUserAgentSuffix);
    }
    // A page that ends up at about:blank is taken as a reset, and the cookies and cache go with
    // it.
    if (m_page->url().toString().compare(QLatin1String("about:blank"), Qt::CaseInsensitive) == 0)
        resetVCData();
}

void MiscProductLaunchViewController::pageProcessEnded(int status, int exitCode)
{
    qCWarning(lcUi) << "The product page's process ended, status" << status << "exit code" << exitCode;
    // The log line above is written in any case; the message appears once, and not while the
    // screen is closing.
    if (m_tornDown || m_pageEndedMessage)
        return;
    // The page is blank now and answers nothing: the user is told in its place.
    m_activityIndicator->hide();
    m_pageEndedMessage = makePageEndedMessage(CustomLocalizedString("ID_PRODUCT_PAGE_ENDED_MESSAGE"), this);
    m_pageEndedMessage->setWordWrap(true);
    m_pageEndedMessage->setAlignment(Qt::AlignCenter);
    m_pageEndedMessage->setContentsMargins(40, 0, 40, 0);
    // Hidden rather than deleted, as the destructor still deletes the view; the message takes over
    // its stretch in the layout.
    m_webView->hide();
    qobject_cast<QVBoxLayout *>(layout())->addWidget(m_pageEndedMessage, 1);
    // The page's input widget went with its process, and the keyboard with it: the screen takes the keyboard so
    // that Escape still reaches it.
    setFocus(Qt::OtherFocusReason);
}

// Empty when there is no profile, as in media mode.
QString MiscProductLaunchViewController::userAgent() const
{
    return m_profile ? m_profile->httpUserAgent() : QString();
}

// Without a profile there is nothing to clear, which lets tearDown call this in both modes.
void MiscProductLaunchViewController::resetVCData()
{
    if (!m_profile)
        return;
    m_profile->clearHttpCache();
    m_profile->cookieStore()->deleteAllCookies();
}

void MiscProductLaunchViewController::tearDown()
{
    if (m_tornDown)
        return;
    // Set before the stops below, because they can fire signals, and showMediaError and
    // pageProcessEnded use this flag to ignore them.
    m_tornDown = true;
    resetVCData();
    if (m_page)
        m_page->triggerAction(QWebEnginePage::Stop);
    if (m_player) {
        m_player->stop();
        // An empty source makes the player let go of the file, which stopping alone does not.
        m_player->setSource(QUrl());
    }
    // The time-spent record still sees the product's type: the context is emptied after it.
    if (TincanOperations *tincan = TincanOperations::sharedInstance())
        tincan->setTinCanForTimeSpentOnProduct();
    LaunchContext::shared().clearLaunchTexts();
}

void MiscProductLaunchViewController::back()
{
    // A second press, or an alert answered after Escape, finds the screen off the stack and must
    // not dismiss or refresh another one.
    if (!PresentationStack::shared().contains(this))
        return;
    tearDown();
    Utility::dismissViewController(this);
    // After the dismissal the top of the stack is the screen that was underneath; it is told to
    // appear so that it can refresh itself, with the launch context already emptied.
    if (ScreenPlatform *screens = UiServices::screens())
        screens->viewWillAppear(PresentationStack::shared().top());
}
