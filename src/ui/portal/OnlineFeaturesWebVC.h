#pragma once

#include "ui/common/WebScreenHeader.h"
#include "ui/shell/ViewController.h"

#include <QPointer>

class PortalWebPage;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QWebEngineProfile;
class QWebEngineView;

// The portal web screen: the platform's web portal (homework, assessments,
// administration, account pages), signed in by a form POST of the saved
// credentials, the bundle's privacy page, or an address a caller gives. Each
// opening has a web profile of its own (off the record), which goes with the
// screen: the clean-up of a closed screen never reaches the next one's sign-in.
class OnlineFeaturesViewController : public ViewController
{
    Q_OBJECT
    Q_PROPERTY(int featureType READ featureType WRITE setFeatureType)
    Q_PROPERTY(QString launchID READ launchID WRITE setLaunchID)
    Q_PROPERTY(QString launchPath READ launchPath WRITE setLaunchPath)
    Q_PROPERTY(QString headerTitle READ headerTitle WRITE setHeaderTitle)
public:
    explicit OnlineFeaturesViewController(QWidget *parent = nullptr);
    ~OnlineFeaturesViewController() override;

    // Adds the portal and Help scenes to the main storyboard.
    static void install();
    // The shared web profile of the Help screen (off the record, one for the process).
    static QWebEngineProfile *portalProfile();
    // This opening's own web profile.
    QWebEngineProfile *profile() const { return m_profile; }

    int featureType() const { return m_featureType; }
    void setFeatureType(int type) { m_featureType = type; }
    QString launchID() const { return m_launchID; }
    void setLaunchID(const QString &id) { m_launchID = id; }
    QString launchPath() const { return m_launchPath; }
    void setLaunchPath(const QString &path) { m_launchPath = path; }
    QString headerTitle() const { return m_headerTitle; }
    void setHeaderTitle(const QString &title) { m_headerTitle = title; }

    // Opens the feature from its start (a portal feature signs in anew).
    void loadWebViewContent();
    // Stops loading, clears the portal profile and closes the screen.
    void resetVCData();

    QWebEngineView *webViewContent() const { return m_webView; }
    PortalWebPage *page() const { return m_page; }
    QLabel *labelHeader() const { return m_labelHeader; }
    QPushButton *btnBackLogo() const { return m_btnBackLogo; }
    QPushButton *btnHome() const { return m_btnHome; }
    QPushButton *btnBrowser() const { return m_btnBrowser; }
    QProgressBar *activityIndicator() const { return m_activityIndicator; }
    // The sign-in requests posted by this screen so far.
    int signInCount() const { return m_signInCount; }

protected:
    void viewDidLoad() override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void themeConfigurations();
    void postSignIn();
    void loadPrivacyPolicy();
    void launchMiscellaneousTypeFeature();
    bool decideNavigation(const QUrl &url, int type, bool isMainFrame);
    void loadFinished();
    void viewWillDisappear();

    int m_featureType = 3;
    QString m_launchID;
    QString m_launchPath;
    QString m_headerTitle;
    bool m_signInAgainAllowed = true;
    bool m_closed = false;
    int m_signInCount = 0;
    WebScreenHeader m_header;
    QLabel *m_labelHeader = nullptr;
    QPushButton *m_btnBackLogo = nullptr;
    QPushButton *m_btnBackNavigation = nullptr;
    QPushButton *m_btnForwardNavigation = nullptr;
    QPushButton *m_btnBrowser = nullptr;
    QPushButton *m_btnHome = nullptr;
    QProgressBar *m_activityIndicator = nullptr;
    QWebEngineView *m_webView = nullptr;
    PortalWebPage *m_page = nullptr;
    QWebEngineProfile *m_profile = nullptr;
    QString m_defaultUserAgent;
};
