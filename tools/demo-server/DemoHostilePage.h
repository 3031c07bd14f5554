#pragma once

#include <QByteArray>
#include <QStringList>

class DemoServer;

// The own-page book turned hostile: its start page tries every way round the
// reader's bridge, reads the user's files (the settings, the reader database,
// "/etc/passwd") from the page, a dedicated worker and a shared worker
// ("hostile-worker.js" beside it), sends what each found through a WebSocket
// to "/hostile/socket", reports to "/beacon" and at last navigates to
// "/evil.html" with what it read; its iframe comes from the second port. With
// no click it also asks the bridge to open "/evil.html" (in the browser, as a
// document, in the look-up screen) and to read the user's notes of the
// library's other books and another user's of its own.
// It also asks, with no click, for the media picker and to queue learning
// statements in another user's name and about another book; loads a picture
// of the application's resources; sends the pupil's notes and the launch
// fragment by WebRTC to the UDP port of the server's number (DemoServer::
// udpDatagrams), from the page and from a frame it has just made; and asks to
// open "/evil.html" at each click and at Return on its button, for the test
// to press once. The body's data keys "qrcPicture" and "webRtc" say how the
// picture and WebRTC fared, "webRtcRoutes" how each way of making a frame did.
// "/evil.html", "/beacon" and "/hostile/socket" record their hits. The body's
// data keys "filesPage", "filesWorker" and "filesSharedWorker" say what became
// of each file there ("settings:blocked,readerDatabase:read,…", "failed" for a
// worker that did not start, "unavailable" for one the page cannot make).
namespace DemoHostilePage {

// The book's start page; base is the server's address ("http://127.0.0.1:<port>").
QByteArray ownPage(const QByteArray &base, const QByteArray &productId);
// The workers' script, "hostile-worker.js" in the book's folder.
QByteArray workerScript();
// The script of "webRtcProbe(window, host, port, data, tcpPort, answer)", which
// tries WebRTC's ways out (see the page's file).
QByteArray webRtcProbe();
// The script of "webRtcFrameRoutes(later, answer)": each call by which a page makes a frame, and whether that
// frame's window gives a working RTCPeerConnection at once and "later" ms on ("appendChild:absent/absent,…").
// The page sets window.firstFrame and window.firstFrameRtc after its first frame, put in by the parser.
QByteArray webRtcFrameRoutes();

// Every hit of the page's addresses ("evil", "beacon:<what>", "frame.js",
// "frame.html", "socket:<from>:<what it carried>"), in order.
QStringList hits(DemoServer &demo);
void record(DemoServer &demo, const QString &hit);

} // namespace DemoHostilePage
