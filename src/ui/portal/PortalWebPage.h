#pragma once

#include <QPointer>
#include <QWebEnginePage>

#include <functional>

// The page of the portal and Help screens: each navigation is decided by the
// screen, a new window is this page, a file input gets one file (chosen as in
// every other file dialog, FileChooser), certificate errors are refused.
class PortalWebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    // Returns true to load the navigation.
    using NavigationDecider = std::function<bool(const QUrl &url, NavigationType type, bool isMainFrame)>;

    PortalWebPage(QWebEngineProfile *profile, QObject *parent);

    void setNavigationDecider(NavigationDecider decider) { m_decider = std::move(decider); }

    // One file at most, whatever the page asks; nothing when cancelled.
    // Answered before it returns, as the web engine wants.
    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                            const QStringList &acceptedMimeTypes) override;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    NavigationDecider m_decider;
};
