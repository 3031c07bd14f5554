/*
 * Carries calls from the reader page's scripts to the screen in three hops. The main-world script
 * puts a call on a DOM event as a JSON text, the relay in the isolated world parses it and adds
 * the address the document was created at, and the web channel invokes the method here, which
 * passes it to the host. Presses and link clicks start in the relay instead. Whatever arrives
 * while no live host is attached is dropped.
 */
#include "ui/reader/ReaderPageChannel.h"

#include "core/ui/UiLog.h"

#include <QFile>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace {

// The page's scripts see only this: a frozen "ostrelMac" whose one method
// posts the call as a JSON text on the document. Taken at document creation,
// before any script of the page, so the page cannot replace what it uses.
const char kMainWorldScript[] = R"JS((function () {
  'use strict';
  var dispatch = EventTarget.prototype.dispatchEvent;
  var Custom = CustomEvent;
  var stringify = JSON.stringify;
  var doc = document;
  function kept(value) {
    if (typeof value === 'string') return value;
    return value === null || value === undefined ? null : {};
  }
  var bridge = Object.create(null);
  Object.defineProperty(bridge, 'callbackFromOstrel', {
    value: function (name, data) {
      dispatch.call(doc, new Custom('ostrel-bridge-call', { detail: stringify([kept(name), kept(data)]) }));
    }
  });
  Object.freeze(bridge);
  Object.defineProperty(window, 'ostrelMac', { value: bridge, writable: false, configurable: false });
})();
)JS";

// The isolated world's relay: the document's address at its creation goes
// with every call, so a page that changes its address later is still known.
const char kRelayScript[] = R"JS((function () {
  'use strict';
  var createdAt = String(location.href);
  var queue = [];
  var target = null;
  // In order: a gesture's report goes before the calls its handlers make.
  function relay(send) {
    if (target) send();
    else queue.push(send);
  }
  document.addEventListener('ostrel-bridge-call', function (event) {
    if (typeof event.detail !== 'string') return;
    var call;
    try { call = JSON.parse(event.detail); } catch (e) { return; }
    if (!Array.isArray(call) || call.length !== 2) return;
    relay(function () { target.callbackFromOstrel(createdAt, call[0], call[1]); });
  });
  // The user's own presses (trusted events: no script of the page makes
  // one), seen before any listener of the page's: only they let the page
  // open something outside it, one thing each. So each press is reported
  // once, as it goes down: the main button or a key, not a held key's
  // repeats, nor the clicks that follow (a label's click is followed by its
  // control's, Return on a button by the button's click).
  function acted() {
    relay(function () { target.userActed(createdAt); });
  }
  window.addEventListener('pointerdown', function (event) {
    if (event.isTrusted && event.button === 0) acted();
  }, true);
  // A held key is one press. Under X11 its repeats may come as a release and
  // a press not marked as a repeat, both at once: a press of the key let go
  // less than heldGapMs before is the same press still held (no hand lets go
  // of a key and presses it again that fast).
  var heldGapMs = 25;
  var letGo = Object.create(null);
  window.addEventListener('keyup', function (event) {
    if (event.isTrusted) letGo[event.code] = event.timeStamp;
  }, true);
  window.addEventListener('keydown', function (event) {
    if (!event.isTrusted) return;
    var up = letGo[event.code];
    delete letGo[event.code];
    if (!event.repeat && !(up !== undefined && event.timeStamp - up < heldGapMs)) acted();
  }, true);
  // A link the user clicked in this frame (not one of a script: the event is
  // trusted) whose click the page did not cancel; one asking for another
  // window or frame is not reported, as it opens nothing here either.
  window.addEventListener('click', function (event) {
    if (!event.isTrusted || event.button !== 0 || event.ctrlKey || event.shiftKey || event.metaKey || event.altKey)
      return;
    var path = event.composedPath();
    var link = null;
    for (var i = 0; i < path.length && !link; ++i) {
      var name = path[i].localName;
      if ((name === 'a' || name === 'area') && path[i].hasAttribute('href')) link = path[i];
    }
    if (!link) return;
    var frame = (link.getAttribute('target') || '').toLowerCase();
    if (frame !== '' && frame !== '_self' && frame !== '_top') return;
    var address = String(link.href);
    setTimeout(function () {
      if (!event.defaultPrevented && target) target.linkClicked(address);
    }, 0);
  }, true);
  new QWebChannel(qt.webChannelTransport, function (channel) {
    target = channel.objects.ostrelMac;
    while (queue.length) queue.shift()();
  });
})();
)JS";

QString webChannelLibrary()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly)) {
        // Without the library the relay still runs but fails at new QWebChannel: its target stays
        // null, and what it queues is never sent.
        qCWarning(lcUi) << "the web channel script is missing: the reader page has no bridge";
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

QWebEngineScript script(const QString &name, const QString &source, quint32 world)
{
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(world);
    script.setRunsOnSubFrames(false);
    return script;
}

} // namespace

// The object has no parent: ReaderWebSession deletes it, before the page. The host may be null at
// first, for a page made ahead, until attachHost() names the screen.
ReaderPageChannel::ReaderPageChannel(QWebEnginePage *page, ReaderPageChannelHost *host, QObject *hostObject)
    : QObject(nullptr), m_page(page), m_host(host), m_hostObject(hostObject)
{
    auto *channel = new QWebChannel(this);
    // The relay looks this object up by this name in channel.objects; the bridge on the page's
    // window shares the name but is another object, in another world.
    channel->registerObject(QStringLiteral("ostrelMac"), this);
    page->setWebChannel(channel, QWebEngineScript::ApplicationWorld);
    QWebEngineScriptCollection &scripts = page->scripts();
    scripts.insert(
        script(QStringLiteral("ostrel-bridge"), QString::fromUtf8(kMainWorldScript), QWebEngineScript::MainWorld));
    // The library and the relay make one script, so QWebChannel is defined by the time the relay's
    // last lines use it.
    scripts.insert(script(QStringLiteral("ostrel-relay"), webChannelLibrary() + QString::fromUtf8(kRelayScript),
                          QWebEngineScript::ApplicationWorld));
}

ReaderPageChannel::~ReaderPageChannel()
{
    // The page may be gone already, which the guarded pointer shows. If it lives on, it must let
    // go of the channel, a child of this object that is deleted next.
    if (m_page)
        m_page->setWebChannel(nullptr, QWebEngineScript::ApplicationWorld);
}

// A page's call with "a" and undefined arrives as "a" and null; one with "a" and 5 arrives as "a"
// and an empty object.
void ReaderPageChannel::callbackFromOstrel(const QString &documentUrl, const QJsonValue &name, const QJsonValue &data)
{
    // m_host is a plain pointer that does not notice its screen's end; m_hostObject does, so both
    // are tested.
    if (m_hostObject && m_host)
        m_host->pageCommand(documentUrl, name, data);
}

// A key released at 1000 ms and pressed at 1010 counts as still held, since 10 is under heldGapMs
// (25), and no report comes; pressed at 1040 it is a new press.
void ReaderPageChannel::userActed(const QString &documentUrl)
{
    if (m_hostObject && m_host)
        m_host->userActed(documentUrl);
}

// The relay reports a link one turn after its click, when the page's handlers have had their
// chance to cancel it. Unlike calls and presses, a link clicked before the channel is up is not
// queued.
void ReaderPageChannel::linkClicked(const QString &address)
{
    if (m_hostObject && m_host)
        m_host->linkClicked(address);
}
