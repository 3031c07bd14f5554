#include "core/services/ConfigurationRequest.h"

#include "core/app/DodiziManager.h"
#include "core/services/WebServices.h"
#include "core/util/NumberText.h"
#include "core/util/Validity.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <limits>

namespace {

std::optional<QVariantMap> jsonObject(const std::optional<QByteArray> &data, bool *isJson = nullptr)
{
    if (isJson)
        *isJson = false;
    if (!Validity::isValid(data))
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    if (isJson)
        *isJson = true;
    if (!document.isObject())
        return std::nullopt;
    return document.object().toVariantMap();
}

int integerCode(const QVariant &code)
{
    if (code.typeId() == QMetaType::QString)
        return int(leadingInteger(code.toString(), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    return code.toInt();
}

} // namespace

namespace ConfigurationRequest {

HttpRequest get(const QString &address, const Query &query)
{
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
    return URLSession::defaultSessionConfigurationWithDelegate().sendSynchronousRequest(request);
}

Reply read(const ServiceResponseInformation &info)
{
    // The one check of "object" replies; the services call only this.
    return Reply{WebServices::checkServiceResponseValidityWithInformation(info), jsonObject(info.data)};
}

Reply readBody(const ServiceResponseInformation &info, const QString &rootKey)
{
    if (!Validity::isValid(info.data))
        return Reply{104, std::nullopt};
    bool isJson = false;
    std::optional<QVariantMap> body = jsonObject(info.data, &isJson);
    if (!isJson)
        return Reply{107, std::nullopt};
    if (!body || body->isEmpty())
        return Reply{103, body};
    const QVariant root = body->value(rootKey);
    const QVariant code = root.toMap().value(QStringLiteral("code"));
    if (root.typeId() != QMetaType::QVariantMap || !code.isValid() || code.isNull())
        return Reply{103, body};
    return Reply{integerCode(code), body};
}

void runOffMainQueue(const std::function<void(const ServiceCompletionBlock &)> &work,
                     const ServiceCompletionBlock &completion)
{
    if (!MainQueue::isMainThread()) {
        work(completion);
        return;
    }
    DodiziManager::singletonInstance()->operationsQueue().async([work, completion] {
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
    const QString folder = DodiziManager::singletonInstance()->dataDownloadPath();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + fileName;
}

void saveCache(const QString &fileName, const QVariantMap &contents)
{
    const QString path = cachePath(fileName);
    if (path.isEmpty()) {
        qCWarning(lcServices).noquote() << "no data folder: not saving" << fileName;
        return;
    }
    DodiziManager::singletonInstance()->writeToFilePath(path, contents);
}

} // namespace ConfigurationRequest
