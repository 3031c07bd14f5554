#pragma once

#include "platform/SharedValue.h"

#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <functional>
#include <optional>

class QMenu;

// The reader's request rules. A local file loads only from the folders the
// opening named (a book's page is hostile: without this it could read any file
// of the user, the settings and the reader database included); until folders
// are named, none loads. No reader page reaches the network: every http,
// https, ws and wss request is refused (the engine's page asks the server
// through the bridge; a link the user clicks opens in the browser). Nothing of
// the application's compiled-in resources (qrc:) loads either. These rules
// see what pages and their dedicated workers ask for, not a shared worker's
// WebSockets or local reads: shared workers are switched off (WebEngineSwitches),
// nor WebRTC's traffic: see addReaderProfileScripts.
// Every request whose address text ends in ".css" (any case; a query behind it
// belongs to the ending) goes out with "?v=" and a number from 0 to 15, so no
// stale sheet is ever used.
class ReaderRequestInterceptor : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    // The address to ask for instead, with the number random & 15; none when
    // the request goes out as it came.
    static std::optional<QUrl> styleSheetAddress(const QUrl &url, quint32 random);
    // True when url is a local file inside one of the folders, links followed.
    static bool mayReadFile(const QUrl &url, const QStringList &folders);
    // True for an address of the network (http, https, ws, wss; any case).
    static bool isNetworkAddress(const QUrl &url);
    // The folders whose files the page may load, set before its first load.
    void setReadableFolders(const QStringList &folders) { m_folders.set(folders); }
    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

private:
    SharedValue<QStringList> m_folders;
};

// Puts in every document of the profile's pages, each frame's, before any script of the page: WebRTC's
// interfaces taken out. With them a page sends what it holds to any address, in an ICE check's user name, a
// TURN server's user name or a STUN server's name looked up, none of it a request the rules above see. This
// comes a task after each document arrives: a script can reach a frame's first document before. On a book's own
// page the calls that make a frame take WebRTC out of it before they return, and a frame's document of its own
// text (srcdoc) or of a javascript: address is refused (see the script for what stays open); the engine's page
// is left as it is. UDP is off for every page of the engine (WebEngineSwitches), TCP is not.
void addReaderProfileScripts(QWebEngineProfile *profile);

// What the reader page asks of the screen, besides the bridge.
class ReaderWebPageHost
{
public:
    virtual ~ReaderWebPageHost() = default;
    // A navigation of the main frame or of a sub-frame: true lets it load.
    virtual bool decideNavigation(const QUrl &url, bool isMainFrame) = 0;
    // One file of the page's file control; empty on cancel.
    virtual QString chooseFile() = 0;
    // The loading indicator stops (a finished load, a failure, an alert, a
    // refused window, the file chooser).
    virtual void stopLoadingIndicator() = 0;
};

// The page of the reader web view: no new windows, alerts only logged, one
// file at a time. It can outlive its screen (replies queued before the screen
// went away still reach it), so it asks the host through a guard. Without a
// host nothing loads but its standby address.
class ReaderWebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    // Made without a screen (possibly ahead of it); the screen attaches itself.
    explicit ReaderWebPage(QWebEngineProfile *profile);
    // The screen the page serves.
    void attachHost(ReaderWebPageHost *host, QObject *hostObject)
    {
        m_host = host;
        m_hostObject = hostObject;
        m_standby = QUrl();
    }
    // The one address a page without a screen loads: the engine's own page, made ahead of its opening.
    void setStandbyAddress(const QUrl &url) { m_standby = url; }
    // Drops the host: the page decides alone from then on (nothing loads).
    void detachHost() { m_host = nullptr; }

Q_SIGNALS:
    // The engine's console line "reader:first-page": page 1 is in place (for
    // those who measure the opening).
    void firstPageShown();

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    void javaScriptAlert(const QUrl &securityOrigin, const QString &message) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int line,
                                  const QString &source) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                            const QStringList &acceptedMimeTypes) override;

private:
    ReaderWebPageHost *host() const { return m_hostObject ? m_host : nullptr; }

    ReaderWebPageHost *m_host = nullptr;
    QPointer<QObject> m_hostObject;
    QUrl m_standby;
};

// The reader's web view: the engine's context menu without "Reload".
class ReaderWebView : public QWebEngineView
{
    Q_OBJECT
public:
    using QWebEngineView::QWebEngineView;
    // Takes every action titled "Reload" (any case, mnemonic aside) out of the menu.
    static void removeReload(QMenu *menu);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
};
