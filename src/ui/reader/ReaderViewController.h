#pragma once

#include "core/reader/ReaderBridge.h"
#include "ui/capture/CaptureManagerDelegate.h"
#include "ui/reader/ReaderPageChannel.h"
#include "ui/reader/ReaderWebPage.h"
#include "ui/shell/ViewController.h"

#include <QUrl>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QWebEngineProfile;
class QWebEngineView;
struct ReaderWebSession;

// The book reader screen, the storyboard scene "ReaderViewController": the
// reader engine's page at its launch address, or a book's own page served
// through the product scheme from the book's folder (never as a local file),
// in a web view on an off-the-record profile of its own for each opening. The
// page reaches the application through "window.ostrelMac" (ReaderPageChannel)
// and the bridge (ReaderBridge), which answers only while the main frame shows
// the document loaded from the page's address. Close, Escape and the page's
// "closeBrowser" close it after the reader data are pushed (Escape only once the
// page has nothing of its own open to close); a main-frame load
// of "about:blank" resets and dismisses it at once.
class ReaderViewController : public ViewController,
                             public ReaderBridgeHost,
                             public ReaderWebPageHost,
                             public ReaderPageChannelHost,
                             public CaptureManagerDelegate
{
    Q_OBJECT
public:
    static constexpr char kSceneIdentifier[] = "ReaderViewController";
    // Appended to the profile's user agent after every finished load.
    static constexpr char kUserAgentSuffix[] = " mackelora";

    // Where the page's file control gets its one file: a path, empty on cancel.
    using FileChooser = std::function<QString(QWidget *parent)>;
    // Replaces the application's file dialog, which opens where every other
    // file dialog of the run opens (a test's chooser); none restores it.
    static void setFileChooser(FileChooser chooser);

    explicit ReaderViewController(QWidget *parent = nullptr);
    ~ReaderViewController() override;

    // Set before the screen is presented; loaded when it loads.
    void setOstrelLaunchURL(const QUrl &url) { m_ostrelLaunchURL = url; }
    QUrl ostrelLaunchURL() const { return m_ostrelLaunchURL; }

    QWebEngineView *webView() const { return m_webView; }
    QWebEngineProfile *profile() const;
    // The screen's Close, in its bar; the bar is hidden while the engine's
    // page (with its own Close) is shown, and comes back with a message when
    // the page's process ends.
    QPushButton *closeButton() const { return m_btnClose; }
    QProgressBar *activityIndicator() const { return m_activityIndicator; }
    // The bridge of this opening; none once the screen has closed.
    ReaderBridge *bridge() const { return m_bridge.get(); }
    // True while the bridge may answer: the launch page is the engine's page
    // or the book's own start page, and the main frame shows it.
    bool bridgeAnswers() const;

    // Registers the scene and the logic's opener of the reader (called by the
    // web layer's start-up).
    static void install();
    // Makes the next opening's profile and page now, starts the page's
    // process and loads the engine's page without a book, unless they are
    // ready already: an opening on the engine's page then only gives it its
    // launch parameters (the fragment), with no load of its own. Each opening
    // still has a fresh profile and page of its own.
    static void prepareNextOpening();
    // True while the next opening's page is made, its process runs and the
    // engine's page, loaded ahead without a book, is in.
    static bool nextOpeningReady();

    // ReaderWebPageHost: local files of the page's folders, the book's own
    // files through its scheme (a book's own page) and "about:blank" load; a
    // web address never loads, and goes nowhere: only a link the user clicks
    // opens in the browser (linkClicked).
    bool decideNavigation(const QUrl &url, bool isMainFrame) override;
    QString chooseFile() override;
    void stopLoadingIndicator() override;

    // ReaderBridgeHost
    bool isEnginePage() const override;
    // The close: the launch flag cleared, the reader data pushed (the
    // synchronisation's hook), then on the main queue closeBrowser. Runs once.
    void closeReader() override;
    void openLookUp(const QString &title, const QString &address) override;
    void openDocument(const QString &filePath) override;
    // "corvelAttachment": a fresh media picker, this screen its delegate, the
    // choice of one file of kind (window-modal on the main window).
    void openFinderToChooseFile(const QString &kind, const QString &responseFunction) override;

    // CaptureManagerDelegate: the chosen file goes to the bridge with the page
    // function the picker kept; dropped once the close has begun.
    void captureManagerToCollaborationAttach(const QString &path, const QString &responseFunction) override;

    // ReaderPageChannelHost
    void pageCommand(const QString &documentUrl, const QJsonValue &name, const QJsonValue &data) override;
    // The user's click or key press in the launch page lets the bridge open one thing.
    void userActed(const QString &documentUrl) override;
    // A web address opens in the browser; any other is left to the navigation.
    void linkClicked(const QString &address) override;

public Q_SLOTS:
    // Close and Escape: the same sequence as the page's "closeBrowser".
    void close() { closeReader(); }

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class LaunchPage { None, Engine, BookOwn };
    // Where the screen's bar is: above the page, over the top of the engine's page while it comes, or hidden.
    enum class Bar { AbovePage, OverPage, Hidden };
    void setBar(Bar bar);
    LaunchPage launchPageKind() const;
    // True while the bridge is there and answers, and the call comes from the
    // document made at the page's address.
    bool fromLaunchDocument(const QString &documentUrl) const;
    // The folders whose local files the page may load: the engine's, the
    // book's, the themes', the reader configuration's and Corvel's for the
    // engine; none for another page (a book's own page reads its book through
    // the scheme).
    QStringList readableFolders() const;
    // The book's own page as the scheme serves it from the book's folder, with
    // the launch fragment; empty when it has none.
    QUrl ownPageAddress() const;
    void loadFinished(bool ok);
    // The page's process ended (a crash, killed, out of memory): the page is
    // blank and answers nothing; the bar's Close and Escape close at once.
    void pageProcessEnded(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode);
    // Escape: the page's own editor or toolbar first, then the reader.
    void escapePressed();
    // The end of the close: the time-spent record, the screen dismissed, read-aloud stopped.
    void closeBrowser();
    // The "about:blank" route: caches emptied, dismissed; nothing synchronised or recorded.
    void resetVCData();
    // Read-aloud stops (the page still hears it) and the bridge goes: the last step of the close.
    void stopReadAloud();
    void leaveStack();

    QUrl m_ostrelLaunchURL;
    // What the page loads: the launch address for the engine's page; for a
    // book's own page, its address of the product scheme.
    QUrl m_pageAddress;
    QStringList m_readableFolders;
    QString m_bookId;
    LaunchPage m_launchPage = LaunchPage::None;
    bool m_closing = false;
    bool m_pageEnded = false;
    QString m_defaultUserAgent;
    // The screen's bar (title, loading indicator, Close): hidden once the
    // engine's page, which has its own, shows page 1.
    QWidget *m_header = nullptr;
    QWidget *m_headerRoom = nullptr;
    Bar m_bar = Bar::AbovePage;
    bool m_pageOneShown = false;
    QLabel *m_title = nullptr;
    QLabel *m_pageEndedMessage = nullptr;
    QPushButton *m_btnClose = nullptr;
    QProgressBar *m_activityIndicator = nullptr;
    QWebEngineView *m_webView = nullptr;
    std::shared_ptr<ReaderWebSession> m_session;
    std::unique_ptr<ReaderBridge> m_bridge;
};
