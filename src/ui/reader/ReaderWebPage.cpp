#include "ui/reader/ReaderWebPage.h"

#include "core/ui/UiLog.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QMenu>
#include <QRandomGenerator>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestInfo>

namespace {

// An address for the log: no user, query or fragment (the engine's launch
// fragment carries the token).
QString loggable(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toDisplayString();
}

// Every interface of WebRTC ("RTCPeerConnection", "webkitRTCPeerConnection", "RTCDataChannel" …) off the
// document's window.
constexpr char kNoWebRtcScript[] = R"JS((function () {
  'use strict';
  var names = Object.getOwnPropertyNames(window);
  for (var i = 0; i < names.length; ++i) {
    if (/^(webkit)?RTC/.test(names[i])) delete window[names[i]];
  }
})();
)JS";

} // namespace

void addReaderProfileScripts(QWebEngineProfile *profile)
{
    QWebEngineScript script;
    script.setName(QStringLiteral("reader-no-webrtc"));
    script.setSourceCode(QString::fromLatin1(kNoWebRtcScript));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    profile->scripts()->insert(script);
}

std::optional<QUrl> ReaderRequestInterceptor::styleSheetAddress(const QUrl &url, quint32 random)
{
    // The ending of the whole text's last component, query and fragment included.
    const QString text = url.toString(QUrl::FullyEncoded);
    const QString last = text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || last.mid(dot + 1).compare(QLatin1String("css"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return QUrl(text + QStringLiteral("?v=%1").arg(random & 15u), QUrl::StrictMode);
}

bool ReaderRequestInterceptor::mayReadFile(const QUrl &url, const QStringList &folders)
{
    if (!url.isLocalFile())
        return false;
    const QString file = QFileInfo(url.toLocalFile()).canonicalFilePath();
    if (file.isEmpty())
        return false;
    for (const QString &folder : folders) {
        const QString root = folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath();
        if (!root.isEmpty() && file.startsWith(QString(root + QLatin1Char('/'))))
            return true;
    }
    return false;
}

bool ReaderRequestInterceptor::isNetworkAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ws") ||
           scheme == QLatin1String("wss");
}

void ReaderRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    if (info.requestUrl().isLocalFile() && !mayReadFile(info.requestUrl(), m_folders.get())) {
        qCInfo(lcUi).noquote() << "reader file request blocked, outside the page's folders:"
                               << loggable(info.requestUrl());
        info.block(true);
        return;
    }
    if (isNetworkAddress(info.requestUrl())) {
        qCInfo(lcUi).noquote() << "reader network request blocked:" << loggable(info.requestUrl());
        info.block(true);
        return;
    }
    if (info.requestUrl().scheme().compare(QLatin1String("qrc"), Qt::CaseInsensitive) == 0) {
        qCInfo(lcUi).noquote() << "reader request for the application's resources blocked:"
                               << loggable(info.requestUrl());
        info.block(true);
        return;
    }
    if (const std::optional<QUrl> address =
            styleSheetAddress(info.requestUrl(), QRandomGenerator::global()->generate()))
        info.redirect(*address);
}

ReaderWebPage::ReaderWebPage(QWebEngineProfile *profile) : QWebEnginePage(profile) {}

bool ReaderWebPage::acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame)
{
    qCInfo(lcUi).noquote() << "reader navigation" << (isMainFrame ? "main frame" : "subframe") << loggable(url);
    ReaderWebPageHost *screen = host();
    if (!screen)
        return isMainFrame && !m_standby.isEmpty() && url == m_standby;
    return screen->decideNavigation(url, isMainFrame);
}

QWebEnginePage *ReaderWebPage::createWindow(WebWindowType)
{
    qCInfo(lcUi) << "reader page asked for a new window: none made";
    if (ReaderWebPageHost *screen = host())
        screen->stopLoadingIndicator();
    return nullptr;
}

void ReaderWebPage::javaScriptAlert(const QUrl &, const QString &message)
{
    // Never shown: a page's alert returns at once.
    if (ReaderWebPageHost *screen = host())
        screen->stopLoadingIndicator();
    qCInfo(lcUi).noquote() << "reader page alert:" << message.left(200);
}

void ReaderWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int line,
                                             const QString &)
{
    if (level == ErrorMessageLevel)
        qCInfo(lcUi).noquote() << "reader page error, line" << line << message.left(200);
    else if (level == InfoMessageLevel && message == QLatin1String("reader:first-page"))
        Q_EMIT firstPageShown();
}

QStringList ReaderWebPage::chooseFiles(FileSelectionMode, const QStringList &oldFiles, const QStringList &)
{
    ReaderWebPageHost *screen = host();
    if (!screen)
        return oldFiles;
    screen->stopLoadingIndicator();
    const QString file = screen->chooseFile();
    // On cancel the control keeps what it had.
    return file.isEmpty() ? oldFiles : QStringList{file};
}

void ReaderWebView::removeReload(QMenu *menu)
{
    for (QAction *action : menu->actions()) {
        QString title = action->text();
        title.remove(QLatin1Char('&'));
        if (title.compare(QLatin1String("Reload"), Qt::CaseInsensitive) == 0)
            menu->removeAction(action);
    }
}

void ReaderWebView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    if (!menu)
        return;
    if (page())
        menu->removeAction(page()->action(QWebEnginePage::Reload));
    removeReload(menu);
    menu->setAttribute(Qt::WA_DeleteOnClose, true);
    menu->popup(event->globalPos());
}
