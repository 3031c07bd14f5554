#pragma once

#include "ui/shell/ViewController.h"

#include <QUrl>

class QLabel;
class QPushButton;
class QWebEngineProfile;
class QWebEngineView;
class ReaderWebPage;

// Stand-in until the reader: the least reader screen, no bridge to the page.
// The book reader screen, the storyboard scene "ReaderViewController": the
// reader engine's page (or a book's own page) at its launch address, in a web
// view on the screen's own off-the-record profile that loads file: addresses
// only and never leaves the launch page. Close (or Escape) takes it away.
class ReaderViewController : public ViewController
{
    Q_OBJECT
public:
    static constexpr char kSceneIdentifier[] = "ReaderViewController";

    explicit ReaderViewController(QWidget *parent = nullptr);
    ~ReaderViewController() override;

    // Set before the screen is presented; loaded when it loads.
    void setOstrelLaunchURL(const QUrl &url) { m_ostrelLaunchURL = url; }
    QUrl ostrelLaunchURL() const { return m_ostrelLaunchURL; }

    QWebEngineView *webView() const { return m_webView; }
    QWebEngineProfile *profile() const { return m_profile; }
    QPushButton *closeButton() const { return m_btnClose; }

    // True when the page's main frame may go to the address: the launch page only.
    bool decideNavigation(const QUrl &url) const;

    // Registers the scene and the logic's opener of the reader (called by the
    // web layer's start-up).
    static void install();

public Q_SLOTS:
    void close();

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QUrl m_ostrelLaunchURL;
    bool m_closed = false;
    QLabel *m_title = nullptr;
    QPushButton *m_btnClose = nullptr;
    QWebEngineProfile *m_profile = nullptr;
    QWebEngineView *m_webView = nullptr;
    ReaderWebPage *m_page = nullptr;
};
