/*
 * Reports a finished product download to the configuration host. bookDownloadCompleted builds the
 * JSON body, wraps it in a POST and hands it to sendBookDownloadInfo. That hops across two queues:
 * the operations queue checks the connection and the address, then the reader configuration queue
 * makes the blocking request and logs what isAccepted makes of the reply. The queued tasks hold
 * the request by value and touch no member, so the object may be gone before they run.
 */
#include "core/bookshelf/BookDownloadCompletionServices.h"

#include "core/bookshelf/BookshelfLog.h"
#include "core/services/ServiceAddress.h"
#include "core/services/ServiceReply.h"
#include "core/services/TokenServices.h"
#include "core/services/UtilityNetwork.h"
#include "core/services/WebServices.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/util/Validity.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The value of the package request's "&devicetype=mac".
const QString kDeviceType = QStringLiteral("mac");

} // namespace

// The session's embedded app id goes before the web services' own one, which stands in when the
// embedded id is not a valid string.
std::optional<QByteArray>
BookDownloadCompletionServices::preparePOSTDataForProductDownloadCompletion(const QString &productId)
{
    const auto web = WebServices::singletonInstance();
    const QString embedded = SessionState::shared().strEmbeddedAppID();
    QJsonObject inner{
        {QStringLiteral("downloadStatus"), QStringLiteral("COMPLETED")},
        {QStringLiteral("deviceType"), kDeviceType},
        {QStringLiteral("appId"), Validity::isStringValid(embedded) ? embedded : web->strAppID().get()},
        {QStringLiteral("productId"), productId},
        {QStringLiteral("uuid"), SessionState::shared().deviceUniqueID()},
        {QStringLiteral("tenantName"), web->strTenantID().get()},
    };
    const QString token = TokenServices::savedToken();
    // Without a valid saved token the key is absent from the report, not sent with an empty value.
    if (Validity::isStringValid(token))
        inner.insert(QStringLiteral("token"), token);
    return QJsonDocument(QJsonObject{{QStringLiteral("object"), inner}}).toJson(QJsonDocument::Compact);
}

HttpRequest BookDownloadCompletionServices::request(const QByteArray &body)
{
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(ServiceAddress::configurationHostURL() + QLatin1String(kPath));
    request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    request.body = body;
    request.timeoutMs = kTimeoutMs;
    return request;
}

void BookDownloadCompletionServices::bookDownloadCompleted(const QString &productId)
{
    const std::optional<QByteArray> body = preparePOSTDataForProductDownloadCompletion(productId);
    if (!body)
        qCWarning(lcDownload) << "Content Download Completion service POST data error for product" << productId;
    // The body is never logged: it carries the token.
    qCInfo(lcDownload) << "Download completion report for product" << productId;
    sendBookDownloadInfo(request(body.value_or(QByteArray())));
}

Status BookDownloadCompletionServices::isAccepted(const ServiceResponseInformation &reply)
{
    const Result<ServiceReply> checked = ServiceReply::checkBody(reply, QStringLiteral("productServiceResponse"));
    if (!checked)
        return Status::failureOf(checked);
    // A body that was read well but carries another code fails with that code: 500 gives the
    // message "code 500", which ends up in the log.
    if (checked->code() != ServiceResponseCodeSuccess)
        return Status::failure(checked->code(), QStringLiteral("code %1").arg(checked->code()));
    return Status::success();
}

void BookDownloadCompletionServices::sendBookDownloadInfo(const HttpRequest &request)
{
    Queues::shared().operationsQueue().async([request] {
        if (!Utility::checkInternetConnectivity())
            return;
        // The body may carry the session token, so the request goes out only to an address that
        // passes this check; otherwise the report is dropped without a log line.
        if (!ServiceAddress::maySendSecrets(request.url))
            return;
        // Started and not waited for: the operations queue goes on at once.
        Queues::shared().readerConfigurationQueue().async([request] {
            // This call blocks its queue until the reply or an error is there, which is why it
            // does not run on the operations queue, where archiving and installs wait their turn.
            const Status accepted =
                isAccepted(URLSession::defaultSessionConfigurationWithDelegate().sendSynchronousRequest(request));
            if (accepted)
                qCInfo(lcDownload) << "Download Completion Service data send successfully";
            else
                qCWarning(lcDownload).noquote()
                    << "Error in sending - Download Completion Service data:" << accepted.message();
        });
    });
}
