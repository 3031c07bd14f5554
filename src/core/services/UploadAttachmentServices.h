#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

struct URLSessionTaskResult;

// One attachment to upload: kind 1 (the Corvel storage bucket) is the only
// kind there is; the local copy's path; the page function that hears the
// outcome.
struct CollaborationAttachmentInfo
{
    int attachmentType = 1;
    QString attachmentURL;
    QString responseFunction;
};

// Uploads an attachment's copy to the Corvel service's storage bucket
// ("/api/Buckets/base/upload", one multipart part "file"), shows the failure
// alert itself, deletes the copy and hands the outcome to the caller. One
// object per attachment; it lives until its upload has ended. Main thread.
class UploadAttachmentServices : public std::enable_shared_from_this<UploadAttachmentServices>
{
public:
    // failed; the reply (a JSON object or array, invalid for an empty body)
    // when not failed; the record's page function.
    using Outcome = std::function<void(bool failed, const QVariant &reply, const QString &responseFunction)>;

    static std::shared_ptr<UploadAttachmentServices> create(Outcome outcome);

    // Starts an upload for each record of kind 1; other kinds are passed over
    // without a request and without a report.
    void manageAttachmentSyncingWithServer(const QList<CollaborationAttachmentInfo> &attachments);
    void uploadAttachment(const CollaborationAttachmentInfo &info);

    // The query naming the bucket, from the tenant's bucket text: a JSON
    // object whose members become encoded "key=value" pairs joined by "&";
    // none when the text is not such an object.
    static std::optional<QByteArray> bucketQuery(const QString &bucketData);

    const CollaborationAttachmentInfo &attachmentInfo() const { return m_attachmentInfo; }

private:
    explicit UploadAttachmentServices(Outcome outcome) : m_outcome(std::move(outcome)) {}
    void startMultipartRequest(const QUrl &url, const QString &uploadPath);
    void requestFinished(const URLSessionTaskResult &result);
    void requestFailed();

    Outcome m_outcome;
    CollaborationAttachmentInfo m_attachmentInfo;
};
