/*
 * Turns addresses and query items into requests, sends them, and reads the answers into a code and
 * an optional body. A service builds its request with get, passes it to send, and gives the
 * envelope to read or readBody, which differ in the check that yields the code. The other
 * functions move blocking work off the main queue and place reply caches in the data folder.
 */
#include "core/services/ConfigurationRequest.h"

#include "core/services/ServiceAddress.h"
#include "core/services/ServiceReply.h"
#include "core/services/ServicesLog.h"
#include "core/state/DataFolders.h"
#include "core/state/FilterState.h"
#include "core/state/Queues.h"
#include "core/state/SettingsStore.h"
#include "platform/MainQueue.h"

#include <QJsonObject>
#include <QUrl>

namespace {

std::optional<QVariantMap> dictionaryOf(const ServiceReply &reply)
{
    // An empty object still counts as a body and gives an empty map; any other kind of body gives
    // nothing.
    if (reply.body() != ServiceReply::Body::Dictionary && reply.body() != ServiceReply::Body::EmptyDictionary)
        return std::nullopt;
    return reply.rootMap();
}

} // namespace

namespace ConfigurationRequest {

HttpRequest get(const QString &address, const Query &query)
{
    // A query or fragment already in the address is dropped, so the first item can start with "?":
    // "/p?x=1" with the item token "a&b" ends as "/p?token=a%26b".
    QByteArray text = QUrl(address, QUrl::TolerantMode).toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment);
    char separator = '?';
    for (const auto &[key, value] : query) {
        text.append(separator);
        text.append(QUrl::toPercentEncoding(key));
        text.append('=');
        text.append(QUrl::toPercentEncoding(value));
        separator = '&';
    }
    HttpRequest request;
    request.url = QUrl::fromEncoded(text, QUrl::StrictMode);
    request.timeoutMs = URLSession::kDefaultTimeoutMs;
    return request;
}

ServiceResponseInformation send(const HttpRequest &request)
{
    // Most of these requests carry the token: none goes out in the clear.
    if (!ServiceAddress::maySendSecrets(request.url))
        return ServiceResponseInformation{std::nullopt, std::nullopt, URLError{QStringLiteral("not sent: no https")}};
    return URLSession::defaultSessionConfigurationWithDelegate().sendSynchronousRequest(request);
}

namespace {

// The code, and the body whenever it is a JSON object (a rejected reply included).
Reply replyOf(const Result<ServiceReply> &checked, const ServiceResponseInformation &info)
{
    if (checked)
        return Reply{checked->code(), checked->rootMap()};
    // A failed check carries no reply object, so the envelope is read again to recover its body;
    // the code stays the one the check gave.
    return Reply{checked.code(), dictionaryOf(ServiceReply::read(info))};
}

} // namespace

Reply read(const ServiceResponseInformation &info)
{
    return replyOf(ServiceReply::check(info), info);
}

Reply readBody(const ServiceResponseInformation &info, const QString &rootKey)
{
    return replyOf(ServiceReply::checkBody(info, rootKey), info);
}

void runOffMainQueue(const std::function<void(const ServiceCompletionBlock &)> &work,
                     const ServiceCompletionBlock &completion)
{
    if (!MainQueue::isMainThread()) {
        work(completion);
        return;
    }
    Queues::shared().operationsQueue().async([work, completion] {
        // The work gets a wrapper instead of the caller's completion, so a null completion is
        // tolerated here. On the direct path above, the work receives the completion as it is.
        work([completion](bool success, int code) {
            MainQueue::async([completion, success, code] {
                if (completion)
                    completion(success, code);
            });
        });
    });
}

QString cachePath(const QString &fileName)
{
    const QString folder = DataFolders::shared().dataDownloadPath();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + fileName;
}

void saveCache(const QString &fileName, const QVariantMap &contents)
{
    const QString path = cachePath(fileName);
    if (path.isEmpty()) {
        qCWarning(lcServices).noquote() << "no data folder: not saving" << fileName;
        return;
    }
    SettingsStore::shared().writeToFilePath(path, contents);
}

} // namespace ConfigurationRequest
