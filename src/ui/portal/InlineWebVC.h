#pragma once

#include "ui/shell/ViewController.h"

class PortalWebPage;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QWebEngineView;

// The Help screen: over the dimmed screen below, a white box with a title, a
// close button and the bundle's Help page filled with the user's values;
// followed links open in the browser.
class InlineWebViewController : public ViewController
{
    Q_OBJECT
    Q_PROPERTY(int launchWindowType READ launchWindowType WRITE setLaunchWindowType)
public:
    static constexpr int kHelpWindow = 1;

    explicit InlineWebViewController(QWidget *parent = nullptr);

    int launchWindowType() const { return m_launchWindowType; }
    void setLaunchWindowType(int type) { m_launchWindowType = type; }

    void btnDismissClicked();
    QWebEngineView *webView() const { return m_webView; }
    PortalWebPage *page() const { return m_page; }
    QLabel *labelHeader() const { return m_labelHeader; }
    QProgressBar *activityIndicator() const { return m_activityIndicator; }
    // Retries made after missing-file failures.
    int retryCount() const { return m_retryCount; }

    // A load failed: a missing file address is tried once more through the
    // tenant's scheme prefix (one retry per load).
    void handleLoadFailure(const QString &mainFrameAddress, bool missingFile);

protected:
    void viewDidLoad() override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void loadCustomerSupportHelp();
    bool decideNavigation(const QUrl &url, int type);

    int m_launchWindowType = 0;
    bool m_retriedThisLoad = false;
    bool m_retryLoading = false;
    int m_retryCount = 0;
    QPushButton *m_btnDismiss = nullptr;
    QFrame *m_boxContent = nullptr;
    QLabel *m_labelHeader = nullptr;
    QProgressBar *m_activityIndicator = nullptr;
    QWebEngineView *m_webView = nullptr;
    PortalWebPage *m_page = nullptr;
};
