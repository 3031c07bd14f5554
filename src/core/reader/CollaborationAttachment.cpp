/*
 * Takes a chosen file through checking, copying and upload, then turns the service's result into
 * the JSON text given to the page. attach runs the steps in order and returns before the answer is
 * known, unless a check or the copy stops it first. The upload works on the copy, not on the
 * user's file, and a copy that fails part-way is deleted. User names and book ids pass through
 * safeComponent before they become part of a path.
 */
#include "core/reader/CollaborationAttachment.h"

#include "core/services/UploadAttachmentServices.h"
#include "core/state/DataFolders.h"
#include "core/state/SessionState.h"
#include "core/ui/KLAlert.h"
#include "core/ui/UiServices.h"
#include "core/ui/UtilityLoaders.h"
#include "core/util/Clock.h"
#include "core/util/Device.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/SafePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcAttachments, "dodizi.reader.attachments")

namespace {

// Looked up afresh for both the start and the stop of the loader; null when no screen platform is
// set.
QObject *loaderHost()
{
    ScreenPlatform *screens = UiServices::screens();
    return screens ? screens->mainContentView() : nullptr;
}

void showSizeAlert()
{
    // The 10 is written out separately from kMaxAttachmentBytes (10 * 1024 * 1024 = 10485760), so
    // the two must change together.
    KLAlert::displayAlert(SessionState::shared().strAppName(),
                          QStringLiteral("File upload size cannot exceed %1 MB. Please try again.").arg(10),
                          CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
}

enum class Copy { Done, TooLarge, Failed };

// Streams source into the copy (already made, empty), stopping past the
// limit: the file may have grown since its size was read.
Copy copyWithinLimit(const QString &source, const QString &target)
{
    QFile in(source);
    QFile out(target);
    if (!in.open(QIODevice::ReadOnly)) {
        qCWarning(lcAttachments) << "NSFileManager error :" << in.errorString();
        return Copy::Failed;
    }
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(lcAttachments) << "NSFileManager error :" << out.errorString();
        return Copy::Failed;
    }
    qint64 total = 0;
    while (true) {
        // An empty chunk means either the end of the file or a read error; the check after the
        // loop tells them apart.
        const QByteArray chunk = in.read(1 << 16);
        if (chunk.isEmpty())
            break;
        total += chunk.size();
        // Tested before the write, so the copy never exceeds the limit: 160 full chunks of 65536
        // bytes are exactly 10485760 and pass, one byte more is TooLarge.
        if (total > CollaborationAttachment::kMaxAttachmentBytes)
            return Copy::TooLarge;
        if (out.write(chunk) != chunk.size()) {
            qCWarning(lcAttachments) << "NSFileManager error :" << out.errorString();
            return Copy::Failed;
        }
    }
    // The flush brings out a write error still hidden in the buffer, which would otherwise count
    // as Done.
    if (in.error() != QFileDevice::NoError || !out.flush()) {
        qCWarning(lcAttachments) << "NSFileManager error :" << in.errorString() << out.errorString();
        return Copy::Failed;
    }
    return Copy::Done;
}

} // namespace

namespace CollaborationAttachment {

QString safeComponent(const QString &name)
{
    QString out;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        // Escaping "%" itself keeps different names apart: "a/b" becomes "a%2Fb", while a literal
        // "a%2Fb" becomes "a%252Fb". The leading dot turns ".." into "%2E.", which no longer
        // climbs a folder.
        const bool escape = c == QLatin1Char('%') || c == QLatin1Char('/') || c == QLatin1Char('\\') ||
                            c.category() == QChar::Other_Control || (i == 0 && c == QLatin1Char('.'));
        if (escape)
            out += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

QString attachmentFolder(const QString &userName)
{
    const QString base = QDir::cleanPath(DataFolders::shared().userDataPath());
    const QString component = safeComponent(userName);
    if (base.isEmpty() || component.isEmpty())
        return {};
    const QString folder = QDir::cleanPath(base + QLatin1Char('/') + component);
    // The parent must equal the cleaned base, so "/data" with "ann" gives "/data/ann"; any other
    // parent gives an empty text, which attach treats as CopyFailed.
    return QFileInfo(folder).path() == base ? folder : QString();
}

QString answerText(bool failed, const QVariant &reply)
{
    if (failed) {
        const QJsonObject object{
            {QStringLiteral("object"), QJsonObject{{QStringLiteral("code"), QStringLiteral("404")},
                                                   {QStringLiteral("diagMessage"), QStringLiteral("Failure")}}}};
        return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
    }
    // An empty reply body hands on nothing: the page still hears of the end.
    const QJsonDocument document = QJsonDocument::fromVariant(reply);
    // An invalid variant, or one that is neither a map nor a list, makes a null document.
    if (document.isNull())
        return QStringLiteral("{}");
    return QString::fromUtf8(document.toJson(QJsonDocument::Indented));
}

Started attach(QObject *screen, const Request &request, PageReply reply)
{
    const QFileInfo chosen(request.filePath);
    // A size that cannot be read is no proof of a small file.
    if (!chosen.isFile() || !chosen.isReadable() || chosen.size() > kMaxAttachmentBytes) {
        showSizeAlert();
        return Started::TooLarge;
    }
    const QString folder = attachmentFolder(request.userName);
    const QString bookId = safeComponent(request.bookId);
    // Only an empty id gives an empty component. The suffix is checked because it is carried over
    // into the copy's name.
    if (folder.isEmpty() || bookId.isEmpty() || !SafePath::isSafeExtension(chosen.suffix())) {
        qCWarning(lcAttachments) << "NSFileManager error : no attachment folder for this user";
        return Started::CopyFailed;
    }
    if (!QFileInfo::exists(folder))
        QDir().mkpath(folder); // a failure shows as a copy failure
    const QString prefix = QStringLiteral("COLLAB-%1_%2_").arg(bookId, safeComponent(request.userName));
    const QString copy =
        Device::getUniqueFilenameInFolder(folder, prefix, chosen.suffix(), Clock::current().now().toLocalTime());
    if (copy.isEmpty()) {
        qCWarning(lcAttachments) << "NSFileManager error : no free copy name";
        return Started::CopyFailed;
    }
    // Both files are closed once copyWithinLimit returns, so the partial copy can be removed here.
    switch (copyWithinLimit(request.filePath, copy)) {
    case Copy::Done:
        break;
    case Copy::TooLarge:
        QFile::remove(copy);
        showSizeAlert();
        return Started::TooLarge;
    case Copy::Failed:
        QFile::remove(copy);
        return Started::CopyFailed;
    }

    // Started before the upload, so that the callback has a loader to stop however early it runs.
    Utility::startHSLoaderInView(loaderHost(), CustomLocalizedString("ID_CORVEL_ATTACHMENT_UPLOAD_MESSAGE"), QString());
    // Becomes null when the screen is destroyed, which the callback tests only after stopping the
    // loader.
    QPointer<QObject> target(screen);
    auto service = UploadAttachmentServices::create(
        [target, reply](bool failed, const QVariant &replyObject, const QString &function) {
            Utility::stopHSLoaderInView(loaderHost());
            if (!target || !reply) {
                qCInfo(lcAttachments) << "the reader has gone: the attachment answer is dropped";
                return;
            }
            const QString answer = answerText(failed, replyObject);
            qCInfo(lcAttachments).noquote() << "attachment answer to" << function << answer;
            reply(function, answer);
        });
    service->manageAttachmentSyncingWithServer({CollaborationAttachmentInfo{1, copy, request.responseFunction}});
    return Started::Uploading;
}

} // namespace CollaborationAttachment
