#include "core/services/AssignedProductsService.h"

#include "core/services/URLSession.h"
#include "core/services/WebServices.h"

#include <QJsonDocument>
#include <QJsonObject>

std::optional<QVariantMap> AssignedProductsService::requestAssignedProducts(const QString &token,
                                                                            const QString &userName)
{
    HttpRequest request;
    request.url = QUrl(WebServices::singletonInstance()->strAssignedProductsService().get() +
                           QStringLiteral("?token=") + QString::fromLatin1(QUrl::toPercentEncoding(token)) +
                           QStringLiteral("&userName=") + QString::fromLatin1(QUrl::toPercentEncoding(userName)),
                       QUrl::TolerantMode);
    request.timeoutMs = URLSession::kDefaultTimeoutMs;
    const ServiceResponseInformation info =
        URLSession::defaultSessionConfigurationWithDelegate().sendSynchronousRequest(request);
    if (info.error || info.statusCode() != 200 || !info.data)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*info.data);
    if (!document.isObject() || document.object().isEmpty())
        return std::nullopt;
    return document.object().toVariantMap();
}

int AssignedProductsService::replyCode(const QVariantMap &reply)
{
    const QVariant code = reply.value(QStringLiteral("object")).toMap().value(QStringLiteral("code"));
    return code.typeId() == QMetaType::QString ? code.toString().trimmed().toInt() : code.toInt();
}
