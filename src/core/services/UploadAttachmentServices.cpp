/*
 * Posts an attachment's local copy to the storage bucket and reports the outcome. uploadAttachment
 * builds the address from the service settings and either refuses it or passes it to
 * startMultipartRequest, whose handler deletes the copy and picks requestFinished or
 * requestFailed. Every failure ends in requestFailed, which shows the alert before it calls the
 * outcome. The record is kept in a member because both ends read the page function from it, and
 * the callbacks hold a shared pointer to keep the object alive.
 */
#include "core/services/UploadAttachmentServices.h"

#include "core/services/ServiceAddress.h"
#include "core/services/ServicesLog.h"
#include "core/services/WebServices.h"
#include "core/state/SessionState.h"
#include "core/ui/KLAlert.h"
#include "core/util/LocalizedStrings.h"
#include "platform/MainQueue.h"
#include "platform/URLSessionManager.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

const QString kUploadPath = QStringLiteral("/api/Buckets/base/upload");

// Gives a JSON value as plain query text, not yet encoded: true becomes "true", null an empty text
// (so the pair reads "key="), and an array or object its compact JSON, such as [1,2].
QByteArray memberText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString().toUtf8();
    if (value.isDouble() || value.isBool())
        return value.toVariant().toString().toUtf8();
    if (value.isNull())
        return {};
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

} // namespace

std::shared_ptr<UploadAttachmentServices> UploadAttachmentServices::create(Outcome outcome)
{
    // The constructor is private, out of make_shared's reach. The object must be owned by a
    // shared_ptr, since the upload calls shared_from_this.
    return std::shared_ptr<UploadAttachmentServices>(new UploadAttachmentServices(std::move(outcome)));
}

std::optional<QByteArray> UploadAttachmentServices::bucketQuery(const QString &bucketData)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bucketData.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    QByteArrayList pairs;
    const QJsonObject object = document.object();
    // Key and value are encoded separately, so a "&" or "=" inside them cannot split a pair:
    // {"a":"x&y","b":5} becomes "a=x%26y&b=5".
    for (auto it = object.begin(); it != object.end(); ++it)
        pairs << QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(QString::fromUtf8(memberText(*it)));
    return pairs.join('&');
}

void UploadAttachmentServices::manageAttachmentSyncingWithServer(const QList<CollaborationAttachmentInfo> &attachments)
{
    for (const CollaborationAttachmentInfo &info : attachments)
        uploadAttachment(info);
}

void UploadAttachmentServices::uploadAttachment(const CollaborationAttachmentInfo &info)
{
    if (info.attachmentType != 1)
        return;
    m_attachmentInfo = info;
    WebServices *services = WebServices::singletonInstance();
    QString domain = services->strCorvelDomain().get();
    while (domain.endsWith(QLatin1Char('/')))
        domain.chop(1);
    const std::optional<QByteArray> query = bucketQuery(services->strCorvelBucketData().get());
    // Strict mode makes a malformed address invalid instead of repairing it, and the check below
    // then refuses it.
    QUrl url = QUrl::fromEncoded(domain.toUtf8() + kUploadPath.toUtf8(), QUrl::StrictMode);
    // The query is percent-encoded already and thus pure ASCII, so the Latin-1 conversion loses
    // nothing.
    if (query)
        url.setQuery(QString::fromLatin1(*query), QUrl::StrictMode);
    // No complete Corvel settings, a bucket text that names no bucket, or an
    // address that is not verified https: nothing is sent.
    if (domain.isEmpty() || !query || !url.isValid() || url.host().isEmpty() || !ServiceAddress::maySendSecrets(url)) {
        qCWarning(lcServices) << "Attachment upload: no usable Corvel address or bucket";
        // No request starts on this path, so its handler will not delete the copy.
        QFile::remove(info.attachmentURL);
        auto self = shared_from_this();
        MainQueue::async([self] { self->requestFailed(); });
        return;
    }
    startMultipartRequest(url, info.attachmentURL);
}

void UploadAttachmentServices::startMultipartRequest(const QUrl &url, const QString &uploadPath)
{
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    // The last path section is the file name sent with the part: "/tmp/a/b.png" gives "b.png".
    const QString name = uploadPath.section(QLatin1Char('/'), -1);
    auto self = shared_from_this();
    WebServices::singletonInstance()->URLSessionManager()->uploadTask(
        request, {}, "file", uploadPath, name, [self, uploadPath](const URLSessionTaskResult &result) {
            // Only this upload's copy goes: another attachment may still be
            // on its way from the same folder.
            QFile::remove(uploadPath);
            // A result without an error still has to pass the status check in requestFinished.
            if (result.error)
                self->requestFailed();
            else
                self->requestFinished(result);
        });
}

void UploadAttachmentServices::requestFinished(const URLSessionTaskResult &result)
{
    // Only 200 counts as success; any other status, 201 and 204 included, takes the failure path.
    if (result.statusCode != 200) {
        qCInfo(lcServices).noquote()
            << QStringLiteral("Attachment file Uploaded Failed with Code %1.").arg(result.statusCode);
        requestFailed();
        return;
    }
    qCInfo(lcServices) << "Attachment file Uploaded Successfully.";
    // An empty std::function throws when called, hence the test. Success is reported directly from
    // the upload's handler, while a failure goes through the main queue first.
    if (m_outcome)
        m_outcome(false, result.responseObject, m_attachmentInfo.responseFunction);
}

void UploadAttachmentServices::requestFailed()
{
    auto self = shared_from_this();
    // The alert and the outcome share one queued block, which fixes their order; the captured self
    // keeps the record and the outcome valid until it has run.
    MainQueue::async([self] {
        KLAlert::displayAlert(SessionState::shared().strAppName(),
                              CustomLocalizedString("ID_ATTACHMENT_UPLOAD_FAILURE_MESSAGE"),
                              CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
        if (self->m_outcome)
            self->m_outcome(true, QVariant(), self->m_attachmentInfo.responseFunction);
    });
}
