/*
 * Builds the assigned-products request with the token and user name in its query, sends it
 * synchronously and returns the checked reply.
 */
#include "core/services/AssignedProductsService.h"

#include "core/services/ServiceAddress.h"
#include "core/services/ServiceResponseCode.h"
#include "core/services/URLSession.h"
#include "core/services/WebServices.h"

Result<ServiceReply> AssignedProductsService::requestAssignedProducts(const QString &token, const QString &userName)
{
    HttpRequest request;
    // Both values are escaped before joining: a token "a&b" travels as "a%26b" and stays one
    // value.
    request.url = QUrl(WebServices::singletonInstance()->strAssignedProductsService().get() +
                           QStringLiteral("?token=") + QString::fromLatin1(QUrl::toPercentEncoding(token)) +
                           QStringLiteral("&userName=") + QString::fromLatin1(QUrl::toPercentEncoding(userName)),
                       QUrl::TolerantMode);
    request.timeoutMs = URLSession::kDefaultTimeoutMs;
    // Checked before sending because the address itself carries the token; a refusal returns a
    // failure without any network traffic.
    if (!ServiceAddress::maySendSecrets(request.url))
        return Result<ServiceReply>::failure(ServiceResponseCodeNoResponse, QStringLiteral("not sent: no https"));
    return ServiceReply::check(URLSession::defaultSessionConfigurationWithDelegate().sendSynchronousRequest(request));
}
