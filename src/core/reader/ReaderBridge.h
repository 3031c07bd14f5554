#pragma once

#include "core/reader/ReaderPageReply.h"
#include "core/util/Clock.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

class ReaderSpeech;

// What the bridge needs of the reader screen. Main thread only.
class ReaderBridgeHost
{
public:
    virtual ~ReaderBridgeHost() = default;
    // True while the main frame shows the reader engine's page (under the
    // data folder's "ostrel/"); false for a book's own start page, which never
    // gets the session token.
    virtual bool isEnginePage() const = 0;
    // "closeBrowser": the screen clears the launch flag, pushes the reader
    // data and then runs its close sequence.
    virtual void closeReader() = 0;
    // A look-up: the look-up screen over the reader, titled title, loading
    // the address the bridge built from the selected words (http(s) only).
    virtual void openLookUp(const QString &title, const QString &address) = 0;
    // A content note's document: an existing file inside the book's folder, of
    // a document or picture type; opened in the desktop's default application.
    virtual void openDocument(const QString &filePath) = 0;

    // "corvelAttachment": the media picker for one file of kind ("collaboration"),
    // window-modal on the main window. The chosen file goes back to
    // ReaderBridge::captureManagerToCollaborationAttach with responseFunction
    // unchanged; a cancel ends the command. Without a picker nothing happens.
    virtual void openFinderToChooseFile(const QString &kind, const QString &responseFunction);
    // The user whose attachment folder takes the copy: by default the
    // signed-in user of the settings.
    virtual QString attachmentUserName() const;
};

// The reader page's commands ("callbackFromOstrel"): one bridge per opened
// book, made by the reader screen with the book's product id. Commands are
// matched whole and without regard to letter case, in a fixed order; every
// answer is a page call queued on the main queue, never made inside the
// command. Database work runs on the reader database queue, the token check
// on the operations queue.
class ReaderBridge
{
public:
    // The host outlives the bridge; the page caller is shared with the replies
    // still queued.
    ReaderBridge(const QString &bookId, ReaderBridgeHost &host, std::shared_ptr<ReaderPageCaller> page);
    virtual ~ReaderBridge();
    ReaderBridge(const ReaderBridge &) = delete;
    ReaderBridge &operator=(const ReaderBridge &) = delete;

    // One page command: the name and the data as the page sent them. Data
    // are a text (a URL, a path or a JSON text) or null; a name that is not a
    // text, and data of another kind, do nothing. The screen hands on only
    // the main frame's calls while it shows the page of its launch address.
    void callbackFromOstrel(const QJsonValue &name, const QJsonValue &data);

    // A press of the user's own in the page's main frame (of the main pointer
    // button or a key, reported once by the relay the page cannot reach). For
    // kGestureWindow after it, one command may open something outside the
    // page ("contentNoteWebLink", "contentNoteDoc", a look-up, the media
    // picker of "corvelAttachment"), as a browser opens a window only on a
    // user's gesture; without one they are refused.
    void userActed();
    static constexpr std::chrono::milliseconds kGestureWindow{1000};

    // The screen's close, after it is dismissed: read-aloud stops (the page
    // still hears "stopSpeaker") and its core is dropped; answers of
    // attachments still uploading are dropped (their loader still goes).
    void readerWillClose();
    // The page's process ended: read-aloud stops, told to no page.
    void pageEnded();

    // The file the picker chose for "corvelAttachment" and the page function
    // it was given: size check, copy into the user's attachment folder,
    // loader, upload; the outcome goes to that page function. Main thread.
    void captureManagerToCollaborationAttach(const QString &path, const QString &responseFunction);

    // The annotation commands; each queues one task and returns. The object
    // must name the signed-in user ("userName") and this book ("content_id"):
    // otherwise nothing is stored, and a read is answered as finding nothing.
    void saveDataInProductsInfoTable(const QJsonObject &request);
    void updateDataInProductsInfoTable(const QJsonObject &request);
    // Answers the request's "responseFunction" with annotationsReply.
    void getDataFromProductsInfoTable(const QJsonObject &request);

    // The read's reply: {"annotations":{"object":…}} with the stored texts
    // inserted as they are (one alone, two or more as an array), or the
    // pretty-printed {"annotations":{"object":null,"code":"200"}} for none.
    static QString annotationsReply(const QStringList &texts);
    // The file a local content note names: the data trimmed and decoded once,
    // resolved (links followed) inside productFolder/bookId, an existing file
    // of a document or picture type; empty for anything else.
    static QString contentNotePath(const QString &productFolder, const QString &bookId, const QString &data);
    // The look-up address of kind ("google", "wikipedia", "define"): the
    // tenant's address for it in the reader configuration (readerConfig, as
    // stored), http or https, with the selected words appended, encoded. The
    // page's data are the words; data that begin with that address (as an
    // engine that builds the address itself sends them) give the words after
    // it. Empty without such an address or without words.
    static QString lookUpAddress(const QByteArray &readerConfig, const QString &tenantId, const QString &kind,
                                 const QString &data);

protected:
    // The read-aloud and attachment commands' entry points: "PlaySpeech" with
    // its request object, "StopSpeech", "corvelAttachment" (the picker opens
    // on a later turn of the main queue).
    virtual void playTTSWithString(const QJsonObject &command);
    // The parsed data: any JSON value, or none when they do not parse.
    virtual void stopTTSAudio(const std::optional<QJsonValue> &command);
    virtual void openAttachmentsPanelForCorvelWithData(const QJsonObject &command);

private:
    // True when the user acted in the page within kGestureWindow; the gesture
    // is used up either way. A refusal is logged.
    bool takeUserGesture(const QString &command);
    // True when the command's "userName" and "content_id" (each where given,
    // or always when required) name the signed-in user and this book; a
    // refusal is logged.
    bool namesThisReaderAndBook(const QJsonObject &command, const char *what, bool required) const;
    void openWebLink(const QString &data);
    void openLookUp(const QString &name, const QString &data);
    void openContentNote(const QString &data);
    void playSpeech(const QString &data);
    void validateToken(const QString &data);
    // "AddAnalyticsData" {"transactionID", "data"}: the statement is queued
    // for the push only when its id is the one given and it is the signed-in
    // user's about this book (isOwnStatement); otherwise refused and logged.
    // What is queued is the statement as read and checked (queuedForm),
    // written again as compact JSON.
    void addAnalyticsData(const QJsonObject &command);
    // The statement without what the page may not say: its "authority" and
    // its context's "instructor" and "team".
    static QJsonObject queuedForm(QJsonObject statement);
    // True when the statement's actor is the signed-in user (an "Agent" whose
    // account names the user, letter case aside, at the tenant where it names
    // one, and whose name where given is the user's too, with no other
    // identifier) and its object an "Activity" of this book: one whose id,
    // like each of its context's activities', names no other product.
    bool isOwnStatement(const QJsonObject &statement) const;
    // The tenant's id, or its server's address alone or followed by a path.
    static bool isTenantHomePage(const QString &homePage);
    // True when the activity id names a product other than this book.
    bool namesAnotherProduct(const QString &id) const;
    // The signed-in user's name (letter case aside), and the open book's id; never an empty one.
    static bool isSignedInUser(const QString &name);
    bool isOpenBook(const QString &id) const;
    // "saveLastPage" {"page": n} and "getLastPage" {"responseFunction"}: the
    // page where the signed-in user stopped in this book, answered as
    // {"page": n} or {"page": null}; one naming another user or book does
    // nothing.
    void saveLastPage(const QJsonObject &command);
    void getLastPage(const QJsonObject &command);

    QString m_bookId;
    ReaderBridgeHost &m_host;
    std::shared_ptr<ReaderPageCaller> m_page;
    std::unique_ptr<ReaderSpeech> m_speech;
    // Guards the picker task and attachment answers: gone with the bridge or
    // at the close.
    std::unique_ptr<QObject> m_alive;
    std::optional<Clock::SteadyTime> m_userActedAt;
};
