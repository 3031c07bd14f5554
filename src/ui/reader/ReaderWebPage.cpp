/*
 * Confines a reader page in three places: scripts that run inside its documents, a filter on its
 * requests, and a page class that leaves decisions to a host. A navigation goes through
 * acceptNavigationRequest, which asks the host; what the page requests goes through
 * interceptRequest, which blocks by address or redirects a style sheet. The scripts cover the
 * WebRTC interfaces, which the filter cannot see at work. The host may go away before the page
 * does, so each handler fetches it anew and has an answer for its absence.
 */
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
    // The path stays in the log, so a blocked file can still be told from another; a text carried
    // in the query or behind the "#" is lost.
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

// A book's own page: a frame's first document (about:blank, its window the caller's to take at once) has
// WebRTC until the profile's script reaches it a task later, and so has every frame whose address the engine
// refuses. Every call that can make a frame takes it out of each same-origin frame's window before it returns,
// a frame put in with an address loading its first document at once (its load event held back) so that the
// page's code run inside the call (scripts, custom elements, mutation events) finds it gone; the parser's frames
// before the next script, the getters of a frame's window on the way. A frame's own document is refused when it
// is text (srcdoc) or a javascript: address. The originals are kept here, the wrappers fixed in place.
// Out of its reach (docs/architecture.md, "Reader pages"): a javascript: address given to a frame's location or to
// a link's target, whose text's scripts run before the profile's script; a frame's window polled in the task its
// own document arrives in; a frame with an address put in by HTML text while the page's custom element or mutation
// event runs inside that call.
constexpr char kFrameGuardScript[] = R"JS((function () {
  'use strict';
  // A book's own page only: the engine's page and its frames are files of ours, and its frames may be text.
  // A frame's first document (about:) belongs to its top page; one it cannot reach is a book's.
  var protocol = location.protocol;
  if (protocol === 'about:') {
    try { protocol = window.top.location.protocol; } catch (e) { protocol = 'dodizi-product:'; }
  }
  if (protocol === 'file:') return;
  var root = window;
  var text = String;
  var apply = Reflect.apply;
  var names = Object.getOwnPropertyNames;
  var describe = Object.getOwnPropertyDescriptor;
  var define = Object.defineProperty;
  var isRtc = RegExp.prototype.test.bind(/^(webkit)?RTC/);
  // As the address parser reads it: controls and spaces before, tabs and line ends anywhere.
  var isScriptUrl =
      RegExp.prototype.test.bind(new RegExp('^[\\0- ]*' + 'javascript'.split('').join('[\\t\\n\\r]*') + ':', 'i'));
  var split = String.prototype.split;
  var lower = String.prototype.toLowerCase;
  var slice = Array.prototype.slice;
  var seen = new WeakSet();
  var has = WeakSet.prototype.has;
  var add = WeakSet.prototype.add;
  var listen = EventTarget.prototype.addEventListener;
  var getAttribute = Element.prototype.getAttribute;
  var hasAttribute = Element.prototype.hasAttribute;
  var removeAttribute = Element.prototype.removeAttribute;
  var setAttribute = Element.prototype.setAttribute;
  var localName = describe(Element.prototype, 'localName').get;
  var frameElement = describe(window, 'frameElement').get;
  var write = Document.prototype.write;
  var join = Array.prototype.join;
  var nodeType = describe(Node.prototype, 'nodeType').get;
  var ownerOf = describe(Attr.prototype, 'ownerElement').get;
  var attrName = describe(Attr.prototype, 'name').get;
  var attrValue = describe(Attr.prototype, 'value').get;
  var writeln = Document.prototype.writeln;
  var scriptStart = /(?=<script)/i;
  var firstChild = describe(Element.prototype, 'firstElementChild').get;
  var fragmentFirst = describe(DocumentFragment.prototype, 'firstElementChild').get;
  var findAll = Element.prototype.querySelectorAll;
  var fragmentFindAll = DocumentFragment.prototype.querySelectorAll;
  var eventTarget = describe(Event.prototype, 'target').get;
  var stopEvent = Event.prototype.stopImmediatePropagation;
  var addresses = { __proto__: null, iframe: 'src', frame: 'src', object: 'data', embed: 'src' };
  var addressed = 'iframe[src],frame[src],object[data],embed[src]';
  var held = [];

  function isAttr(node) {
    return !!node && typeof node === 'object' && apply(nodeType, node, []) === 2;
  }
  function isFrame(element) {
    var name = apply(localName, element, []);
    return name === 'iframe' || name === 'frame';
  }
  // A document of its own in a frame (srcdoc, javascript:) is refused.
  function refused(element, name, value) {
    if (!element || typeof element !== 'object' || !isFrame(element)) return false;
    name = apply(lower, text(name), []);
    return name === 'srcdoc' || (name === 'src' && isScriptUrl(text(value)));
  }
  function scrub(element) {
    if (apply(hasAttribute, element, ['srcdoc'])) apply(removeAttribute, element, ['srcdoc']);
    if (isScriptUrl(text(apply(getAttribute, element, ['src'])))) apply(setAttribute, element, ['src', 'about:blank']);
  }
  function strip(win) {
    var list = names(win);
    for (var i = 0; i < list.length; ++i) {
      if (isRtc(list[i])) delete win[list[i]];
    }
  }
  function sweep(win) {
    for (var i = 0;; ++i) {
      var child = describe(win, i);
      if (!child) return;
      guard(child.value);
    }
  }
  function sweepAll() { sweep(root); }
  // A frame put in with an address would sit on a first document with WebRTC while the call runs on (its
  // scripts, custom elements, mutation events): put in without it, it loads that document at once, and
  // the load's sweep comes before any of them. Its own load event is held back; the address follows.
  function holdOne(element) {
    var key = addresses[apply(localName, element, [])];
    if (!key || !apply(hasAttribute, element, [key])) return;
    held[held.length] = { element: element, key: key, value: apply(getAttribute, element, [key]) };
    apply(removeAttribute, element, [key]);
  }
  function hold(args) {
    for (var i = 0; i < args.length; ++i) {
      var node = args[i];
      if (!node || typeof node !== 'object') continue;
      var type = apply(nodeType, node, []);
      var found = null;
      if (type === 1) {
        holdOne(node);
        if (apply(firstChild, node, [])) found = apply(findAll, node, [addressed]);
      } else if (type === 11 && apply(fragmentFirst, node, [])) {
        found = apply(fragmentFindAll, node, [addressed]);
      }
      for (var j = 0; found && j < found.length; ++j) holdOne(found[j]);
    }
  }
  function release(mark) {
    while (held.length > mark) {
      var one = held[held.length - 1];
      held.length -= 1;
      if (!refused(one.element, one.key, one.value)) apply(setAttribute, one.element, [one.key, one.value]);
    }
  }
  function loaded(event) {
    sweepAll();
    var target = apply(eventTarget, event, []);
    for (var i = 0; i < held.length; ++i) {
      if (held[i].element === target) apply(stopEvent, event, []);
    }
  }
  function guard(win) {
    var doc;
    try {
      doc = win.document;
    } catch (e) {
      return;
    }
    if (!apply(has, seen, [doc])) {
      apply(add, seen, [doc]);
      strip(win);
      var element = apply(frameElement, win, []);
      if (element) scrub(element);
      if (win !== root) wrapRealm(win);
      apply(listen, doc, ['load', loaded, true]);
    }
    sweep(win);
  }
  function fixed(target, key, value) {
    define(target, key, { value: value, writable: false, enumerable: true, configurable: false });
  }
  function method(proto, key, before, inserts) {
    var original = proto && proto[key];
    if (typeof original !== 'function') return;
    var wrapped = ({ [key]: function () {
      if (before && before(this, arguments)) return undefined;
      var mark = held.length;
      if (inserts) hold(arguments);
      try {
        return apply(original, this, arguments);
      } finally {
        release(mark);
        sweepAll();
      }
    } })[key];
    define(wrapped, 'length', { value: original.length });
    fixed(proto, key, wrapped);
  }
  function accessor(proto, key, setBefore, getAfter) {
    var old = proto && describe(proto, key);
    if (!old) return;
    var getter = old.get;
    var setter = old.set;
    var named = {
      get [key]() {
        var value = apply(getter, this, []);
        if (getAfter) sweepAll();
        return value;
      },
      set [key](value) {
        if (setBefore && setBefore(this, value)) return;
        try {
          apply(setter, this, [value]);
        } finally {
          sweepAll();
        }
      }
    };
    var made = describe(named, key);
    define(proto, key, { get: getAfter ? made.get : getter, set: setter ? made.set : undefined,
                         enumerable: old.enumerable, configurable: false });
  }
  function written(line) {
    return function (document, args) {
      var markup = apply(join, apply(slice, args, []), ['']);
      var pieces = apply(split, markup, [scriptStart]);
      for (var i = 0; i < pieces.length; ++i) {
        apply(line && i === pieces.length - 1 ? writeln : write, document, [pieces[i]]);
        sweepAll();
      }
      return true;
    };
  }
  function wrapRealm(win) {
    var node = win.Node && win.Node.prototype;
    var current = node && describe(node, 'appendChild');
    if (!current || !current.configurable) return;
    var each = function (proto, keys, before) {
      for (var i = 0; i < keys.length; ++i) method(proto, keys[i], before);
    };
    var accessors = function (names, key, setBefore, getAfter) {
      for (var i = 0; i < names.length; ++i) accessor(proto(names[i]), key, setBefore, getAfter);
    };
    var proto = function (name) { return win[name] && win[name].prototype; };
    var attribute = function (element, args) { return refused(element, args[0], args[1]); };
    var attributeNs = function (element, args) { return refused(element, args[1], args[2]); };
    var attributeNode = function (element, args) {
      return isAttr(args[0]) && refused(element, apply(attrName, args[0], []), apply(attrValue, args[0], []));
    };
    var attrSet = function (attr, value) {
      return isAttr(attr) && refused(apply(ownerOf, attr, []), apply(attrName, attr, []), value);
    };
    var inserting = function (proto, keys) {
      for (var i = 0; i < keys.length; ++i) method(proto, keys[i], null, true);
    };
    var childNode = ['before', 'after', 'replaceWith'];
    var parentNode = ['append', 'prepend', 'replaceChildren'];
    inserting(node, ['appendChild', 'insertBefore', 'replaceChild']);
    inserting(proto('Element'),
              ['insertAdjacentElement', 'before', 'after', 'replaceWith', 'append', 'prepend', 'replaceChildren']);
    method(proto('Element'), 'insertAdjacentHTML');
    each(proto('Element'), ['setAttribute', 'toggleAttribute'], attribute);
    method(proto('Element'), 'setAttributeNS', attributeNs);
    each(proto('Element'), ['setAttributeNode', 'setAttributeNodeNS'], attributeNode);
    inserting(proto('CharacterData'), childNode);
    inserting(proto('DocumentType'), childNode);
    inserting(proto('DocumentFragment'), parentNode);
    inserting(proto('Document'), parentNode);
    method(proto('Document'), 'execCommand');
    method(proto('Document'), 'write', written(false));
    method(proto('Document'), 'writeln', written(true));
    inserting(proto('Range'), ['insertNode', 'surroundContents']);
    accessor(proto('Element'), 'innerHTML');
    accessor(proto('Element'), 'outerHTML');
    accessor(proto('ShadowRoot'), 'innerHTML');
    accessor(proto('HTMLIFrameElement'), 'srcdoc', function () { return true; });
    accessors(['HTMLIFrameElement', 'HTMLFrameElement'], 'src', function (element, value) {
      return isScriptUrl(text(value));
    });
    accessor(proto('Attr'), 'value', attrSet);
    accessor(node, 'nodeValue', attrSet);
    accessor(node, 'textContent', attrSet);
    var framing = ['HTMLIFrameElement', 'HTMLFrameElement', 'HTMLObjectElement', 'HTMLEmbedElement'];
    accessors(framing, 'contentWindow', null, true);
    accessors(framing, 'contentDocument', null, true);
    for (var i = 0; i < framing.length; ++i) method(proto(framing[i]), 'getSVGDocument');
    var attach = proto('Element') && proto('Element').attachShadow;
    if (typeof attach === 'function') {
      fixed(proto('Element'), 'attachShadow', ({ attachShadow: function () {
        var shadow = apply(attach, this, arguments);
        apply(listen, shadow, ['load', loaded, true]);
        return shadow;
      } }).attachShadow);
    }
  }

  strip(root);
  wrapRealm(root);
  apply(add, seen, [root.document]);
  apply(listen, root.document, ['load', loaded, true]);
  if (root.document.readyState === 'loading') {
    var watch = new MutationObserver(sweepAll);
    watch.observe(root.document, { childList: true, subtree: true });
    apply(listen, root.document, ['DOMContentLoaded', function () { watch.disconnect(); sweepAll(); }]);
  }
  sweepAll();
})();
)JS";

} // namespace

// In the frame guard, "held" works as a stack: a wrapped call notes its length as the mark, hold()
// pushes the addresses it takes off, and release(mark) puts back only those above the mark. With 2
// held by an outer call and 1 added by a nested one, the nested call returns the list to 2. The
// release and the sweep sit in a finally block, so they also come when the original call throws.
void addReaderProfileScripts(QWebEngineProfile *profile)
{
    // Both with the profile, before its page's process starts: a script put in later reaches a process that
    // already runs by another way than its next load, and may come after that load's first document.
    const std::pair<const char *, const char *> scripts[] = {{"reader-no-webrtc", kNoWebRtcScript},
                                                             {"reader-own-page-frames", kFrameGuardScript}};
    // The guard remembers documents, not windows, in "seen": a frame that moves on to another
    // document is stripped again, while a known one only has its child frames walked. Wrappers are
    // defined as not configurable, and wrapRealm reads that on appendChild as the sign of a window
    // already wrapped, so any change to fixed() has to keep it.
    for (const auto &[name, source] : scripts) {
        QWebEngineScript script;
        script.setName(QString::fromLatin1(name));
        // Latin-1 is enough as long as both script texts stay plain ASCII; a wider character typed
        // into one of them would arrive garbled.
        script.setSourceCode(QString::fromLatin1(source));
        // Creation is the earliest point offered. At a later one the page's own scripts could
        // already have kept a reference to an interface, and deleting its name from the window
        // would not take that back.
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        // The page's scripts live in the main world. In an isolated world the deletions and
        // wrappers would change only that world's view of the window, and the page would keep its
        // own.
        script.setWorldId(QWebEngineScript::MainWorld);
        // Without this only the top document would get the scripts, and a frame's window has its
        // own set of interfaces and prototypes.
        script.setRunsOnSubFrames(true);
        profile->scripts()->insert(script);
    }
}

// With random 37 the number is 37 & 15 = 5, so "book.css" becomes "book.css?v=5". That result ends
// in "css?v=5", which is not "css", so passing it in again gives none: a redirected request is not
// redirected a second time. For the same reason "book.css?x=1" goes out as it came.
std::optional<QUrl> ReaderRequestInterceptor::styleSheetAddress(const QUrl &url, quint32 random)
{
    // The ending of the whole text's last component, query and fragment included.
    const QString text = url.toString(QUrl::FullyEncoded);
    // Without a slash lastIndexOf gives -1, and the +1 makes it start at 0, the whole text. The
    // last slash may lie in the query: "a.css?p=/b" leaves "b", which has no ending.
    const QString last = text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    // The dot is required, so a component that is just "css" does not count as a style sheet.
    if (dot < 0 || last.mid(dot + 1).compare(QLatin1String("css"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // The text was taken fully encoded above, so it can be read back strictly, without the
    // parser's own corrections altering the address.
    return QUrl(text + QStringLiteral("?v=%1").arg(random & 15u), QUrl::StrictMode);
}

// Both sides are compared as canonical paths, with links and ".." resolved, so neither a link
// inside a folder nor a path climbing out of it passes for a file within. The paths are resolved
// at each call and nothing is kept between calls. An empty list of folders gives false.
bool ReaderRequestInterceptor::mayReadFile(const QUrl &url, const QStringList &folders)
{
    if (!url.isLocalFile())
        return false;
    const QString file = QFileInfo(url.toLocalFile()).canonicalFilePath();
    // The canonical path is empty when the file does not exist, so a missing file is refused here
    // and does not reach the comparison.
    if (file.isEmpty())
        return false;
    for (const QString &folder : folders) {
        // An empty entry, or a folder that does not exist, leaves root empty and is skipped.
        // Compared all the same, an empty root would become "/" and match every absolute path.
        const QString root = folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath();
        // The slash keeps the match to whole folder names: "/books/12" admits "/books/12/a.html"
        // but not "/books/123/a.html". The folder's own path does not match either, only what lies
        // below it.
        if (!root.isEmpty() && file.startsWith(QString(root + QLatin1Char('/'))))
            return true;
    }
    return false;
}

// An address without a scheme gives an empty string here and counts as not of the network.
bool ReaderRequestInterceptor::isNetworkAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ws") ||
           scheme == QLatin1String("wss");
}

// Every refusal returns at once, so the redirect at the end is reached only by a request that
// passed all three checks. A new rule that blocks belongs before it.
void ReaderRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    // The folders are read anew for each request, so a list set later counts from the next request
    // on. Other schemes skip this check and are judged by the ones below.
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
    // isLocalFile is true for the file scheme alone, so a resource address passes the folder check
    // above and needs its own refusal.
    if (info.requestUrl().scheme().compare(QLatin1String("qrc"), Qt::CaseInsensitive) == 0) {
        qCInfo(lcUi).noquote() << "reader request for the application's resources blocked:"
                               << loggable(info.requestUrl());
        info.block(true);
        return;
    }
    // What arrives here is a permitted file or an address of a scheme not named above, such as
    // data:. Most of them get no new address and go out unchanged.
    if (const std::optional<QUrl> address =
            styleSheetAddress(info.requestUrl(), QRandomGenerator::global()->generate()))
        info.redirect(*address);
}

// The profile is given as the profile and not as a parent: the page has no QObject parent, so
// whoever makes it has to delete it, and before the profile, which must outlive its pages.
ReaderWebPage::ReaderWebPage(QWebEngineProfile *profile) : QWebEnginePage(profile) {}

// With a host the answer is the host's alone, and the standby address plays no part. Attaching a
// host also clears that address, so a page whose host has gone afterwards refuses everything until
// setStandbyAddress is called again.
bool ReaderWebPage::acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame)
{
    // Logged before the decision, so refused navigations show up too; the line does not say which
    // way the answer went.
    qCInfo(lcUi).noquote() << "reader navigation" << (isMainFrame ? "main frame" : "subframe") << loggable(url);
    ReaderWebPageHost *screen = host();
    if (!screen)
        return isMainFrame && !m_standby.isEmpty() && url == m_standby;
    // The standby address is compared as a whole, query and fragment included, and for the main
    // frame only: the same page with another fragment, or the same address in a sub-frame, is
    // refused while there is no host.
    return screen->decideNavigation(url, isMainFrame);
}

// A null page tells the engine that no window was made, so the request ends here and its address
// is not passed on to the host.
QWebEnginePage *ReaderWebPage::createWindow(WebWindowType)
{
    qCInfo(lcUi) << "reader page asked for a new window: none made";
    // The click that asked for the window may have started the indicator, and with no window no
    // load would follow to stop it.
    if (ReaderWebPageHost *screen = host())
        screen->stopLoadingIndicator();
    return nullptr;
}

// The base class would open a message box and hold the page's script until it is closed; it is
// deliberately not called here.
void ReaderWebPage::javaScriptAlert(const QUrl &, const QString &message)
{
    // Never shown: a page's alert returns at once.
    if (ReaderWebPageHost *screen = host())
        screen->stopLoadingIndicator();
    // The text is the page's and may be of any length, so the log takes its first 200 characters.
    qCInfo(lcUi).noquote() << "reader page alert:" << message.left(200);
}

// The console doubles as a channel from the engine's page: one exact text at info level becomes
// firstPageShown. Both level and text must match, so changing either on the page's side silences
// the signal. Errors are logged, and all other messages are dropped.
void ReaderWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int line,
                                             const QString &)
{
    if (level == ErrorMessageLevel)
        qCInfo(lcUi).noquote() << "reader page error, line" << line << message.left(200);
    else if (level == InfoMessageLevel && message == QLatin1String("reader:first-page"))
        Q_EMIT firstPageShown();
}

// The mode is ignored: even a control that accepts several files gets a list of one. Without a
// host no chooser opens and the control keeps its files, as on cancel.
QStringList ReaderWebPage::chooseFiles(FileSelectionMode, const QStringList &oldFiles, const QStringList &)
{
    ReaderWebPageHost *screen = host();
    if (!screen)
        return oldFiles;
    // Stopped before the chooser is asked for, so that the indicator does not go on turning while
    // the user picks a file.
    screen->stopLoadingIndicator();
    const QString file = screen->chooseFile();
    // On cancel the control keeps what it had.
    return file.isEmpty() ? oldFiles : QStringList{file};
}

// Works on the title, so it also catches an action that is not the page's own Reload. The "&" of a
// mnemonic is removed before comparing: "&Reload" and "reload" go, "Reload image" stays.
void ReaderWebView::removeReload(QMenu *menu)
{
    // actions() returns a list of its own, so taking an action out of the menu does not disturb
    // the loop. The action itself is not deleted, since removeAction only detaches it from the
    // menu.
    for (QAction *action : menu->actions()) {
        QString title = action->text();
        title.remove(QLatin1Char('&'));
        if (title.compare(QLatin1String("Reload"), Qt::CaseInsensitive) == 0)
            menu->removeAction(action);
    }
}

// The menu is made afresh for each event, and it is this method's to dispose of.
void ReaderWebView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    if (!menu)
        return;
    // The page's own action is removed by identity, which works whatever language its title is in;
    // the search by title that follows compares with the English word only.
    if (page())
        menu->removeAction(page()->action(QWebEnginePage::Reload));
    removeReload(menu);
    // popup() returns while the menu is still open, so it cannot be deleted at the end of this
    // method; the attribute has it deleted once it closes. Without it each right click would leave
    // one more menu behind until the view goes.
    menu->setAttribute(Qt::WA_DeleteOnClose, true);
    menu->popup(event->globalPos());
}
