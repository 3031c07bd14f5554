#pragma once

#include <QObject>
#include <QString>

#include <functional>

// A collaboration attachment from the reader: the chosen file is checked
// against the size limit, copied into the user's attachment folder under a
// time-stamped name, uploaded (UploadAttachmentServices) under a loader over
// the main window, and the outcome goes to the page function as JSON text.
// Main thread.
namespace CollaborationAttachment {

inline constexpr qint64 kMaxAttachmentBytes = 10485760;

// Calls the page function with its one argument (the reader's checked reply
// function).
using PageReply = std::function<void(const QString &function, const QString &argument)>;

struct Request
{
    QString filePath;         // the file the user chose
    QString responseFunction; // the page function to answer
    QString bookId;           // the open book's product id
    QString userName;         // the signed-in user
};

enum class Started {
    Uploading,  // copied; the loader is up and the upload runs
    TooLarge,   // over the limit or unreadable: the size alert, no answer
    CopyFailed, // logged only: no loader, no alert, no answer
};

// The answer reaches reply only while screen (the reader that started the
// upload) still exists; the loader goes in any case.
Started attach(QObject *screen, const Request &request, PageReply reply);

// A user name or product id as one file-name component: "%", "/", "\",
// control characters and a leading "." are written as %XX.
QString safeComponent(const QString &name);
// DataFolders' user data path + "/" + the user's safe component; empty when
// that would not lie directly in it.
QString attachmentFolder(const QString &userName);

// The page's answer: the reply written as indented JSON ("{}" for none), or
// the failure object.
QString answerText(bool failed, const QVariant &reply);

} // namespace CollaborationAttachment
