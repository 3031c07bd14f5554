#pragma once

#include <QPointer>
#include <QWebEnginePage>

#include <functional>

// The page of the portal and Help screens: each navigation is decided by the
// screen, a new window is this page, a file input gets one file, certificate
// errors are refused.
class PortalWebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    // Returns true to load the navigation.
    using NavigationDecider = std::function<bool(const QUrl &url, NavigationType type, bool isMainFrame)>;
    // Answers a file input; the default runs a modal chooser for one file.
    using FileChooser = std::function<QStringList()>;

    PortalWebPage(QWebEngineProfile *profile, QObject *parent);

    void setNavigationDecider(NavigationDecider decider) { m_decider = std::move(decider); }
    void setFileChooser(FileChooser chooser) { m_fileChooser = std::move(chooser); }

    // One file at most, whatever the page asks; nothing when cancelled.
    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                            const QStringList &acceptedMimeTypes) override;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    NavigationDecider m_decider;
    FileChooser m_fileChooser;
};
