#pragma once

#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>

class QWebEnginePage;

// What the channel asks of the reader screen. Main thread only.
class ReaderPageChannelHost
{
public:
    virtual ~ReaderPageChannelHost() = default;
    // A page command from the document created at documentUrl (the address
    // its main frame had before any of its own scripts ran).
    virtual void pageCommand(const QString &documentUrl, const QJsonValue &name, const QJsonValue &data) = 0;
    // The user pressed the main pointer button or a key in the document
    // created at documentUrl (reported once a press).
    virtual void userActed(const QString &documentUrl) = 0;
    // The user clicked a link of the main frame's document to address, and the
    // page let the click go on.
    virtual void linkClicked(const QString &address) = 0;
};

// The page's way to the application: "window.ostrelMac.callbackFromOstrel(name,
// data)" in the page's own scripts, relayed by a script of an isolated world
// (which the page cannot reach) over a web channel to this object. Only main
// frames get either script; calls made before the channel is up wait, in order.
// The relay also reports the user's presses of the main pointer button and of
// keys (once a press, as it goes down), and the links the user clicks: only the
// user's own (trusted events, which no script of the page can make) count.
class ReaderPageChannel : public QObject
{
    Q_OBJECT
public:
    // Puts both scripts on the page and the channel on the isolated world.
    ReaderPageChannel(QWebEnginePage *page, ReaderPageChannelHost *host, QObject *hostObject);
    ~ReaderPageChannel() override;
    // The screen that takes the calls (a page made ahead of its screen has none: its calls are dropped).
    void attachHost(ReaderPageChannelHost *host, QObject *hostObject)
    {
        m_host = host;
        m_hostObject = hostObject;
    }

    // The command as the relay hands it on: the name and the data keep their
    // kind (a text, null, or another kind as an empty object).
    Q_INVOKABLE void callbackFromOstrel(const QString &documentUrl, const QJsonValue &name, const QJsonValue &data);
    // The relay's report of a press of the user's.
    Q_INVOKABLE void userActed(const QString &documentUrl);
    // The relay's report of a link the user clicked.
    Q_INVOKABLE void linkClicked(const QString &address);

private:
    QPointer<QWebEnginePage> m_page;
    ReaderPageChannelHost *m_host;
    QPointer<QObject> m_hostObject;
};
