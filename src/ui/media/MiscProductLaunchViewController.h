#pragma once

#include "ui/common/WebScreenHeader.h"
#include "ui/shell/ProductPathScreen.h"
#include "ui/shell/ViewController.h"

#include <QPointer>

class QAudioOutput;
class QFrame;
class QLabel;
class QMediaPlayer;
class QProgressBar;
class QPushButton;
class QSlider;
class QVideoWidget;
class QWebEngineProfile;
class QWebEngineView;
class ProductSchemeHandler;
class ProductWebPage;

// The full-window screen of audio, video and HTML products. "audio" and
// "video" (exactly) play in a player with a control row (play/pause,
// position, volume; Space, Left/Right 5 s); every other type shows its start
// page in a web view on the screen's own off-the-record profile, served
// through the product scheme from the product's folder only; a page whose
// process ends gives way to a message. Escape and Alt+Left go back. Leaving stops the player, clears this screen's
// profile, ends the time-spent record and empties the launch context, once.
class MiscProductLaunchViewController : public ViewController, public ProductPathScreen
{
    Q_OBJECT
public:
    explicit MiscProductLaunchViewController(QWidget *parent = nullptr);
    ~MiscProductLaunchViewController() override;

    QString productPath() const override { return m_productPath; }
    void setProductPath(const QString &path) override { m_productPath = path; }

    // Closes the screen; the screen below appears again.
    Q_INVOKABLE void back();

    bool isMediaMode() const { return m_mediaMode; }
    QMediaPlayer *player() const { return m_player; }
    QVideoWidget *mediaPlayerView() const { return m_videoWidget; }
    QWebEngineView *webView() const { return m_webView; }
    QWebEngineProfile *profile() const { return m_profile; }
    QLabel *labelLibraryHeaderTitle() const { return m_labelTitle; }
    QPushButton *btnBackLogoDodizi() const { return m_btnBack; }
    QPushButton *btnPlayPause() const { return m_btnPlayPause; }
    QSlider *sliderPosition() const { return m_sliderPosition; }
    QSlider *sliderVolume() const { return m_sliderVolume; }
    QProgressBar *activityIndicator() const { return m_activityIndicator; }
    // The user agent the web view's profile sends.
    QString userAgent() const;

    // The product page's ways out, by the rules of the screen: true when the
    // page's main frame may go to the address.
    bool decideMainFrameNavigation(const QUrl &url);
    // A page's new window: its address opens in place under the same rules.
    void openInPlace(const QUrl &url);

protected:
    void viewDidLoad() override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void loadMediaPlayer();
    void loadWebView();
    void themeCustomizations();
    void showMediaError();
    void togglePlayback();
    void seekBy(qint64 milliseconds);
    void seekTo(qint64 position);
    void webLoadFinished();
    void pageProcessEnded(int status, int exitCode);
    // Empties this screen's profile: its cache and cookies, nothing else.
    void resetVCData();
    void tearDown();

    QString m_productPath;
    QString m_productId;
    bool m_mediaMode = false;
    bool m_errorShown = false;
    bool m_tornDown = false;
    bool m_userAgentSet = false;

    WebScreenHeader m_header;
    QPushButton *m_btnBack = nullptr;
    QLabel *m_labelTitle = nullptr;
    QProgressBar *m_activityIndicator = nullptr;

    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_audioOutput = nullptr;
    QVideoWidget *m_videoWidget = nullptr;
    QWidget *m_controls = nullptr;
    QPushButton *m_btnPlayPause = nullptr;
    QSlider *m_sliderPosition = nullptr;
    QLabel *m_labelTime = nullptr;
    QSlider *m_sliderVolume = nullptr;

    QWebEngineProfile *m_profile = nullptr;
    QWebEngineView *m_webView = nullptr;
    ProductWebPage *m_page = nullptr;
    ProductSchemeHandler *m_schemeHandler = nullptr;
    QLabel *m_pageEndedMessage = nullptr;
};
