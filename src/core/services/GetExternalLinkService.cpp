/*
 * Fetches the external links for the current token and keeps the reply in FilterState. The
 * exchange passes through manageExternalLinkResponse, which sorts it into success or failure; both
 * handlers replace the shared links, but only success writes the cache. After a failure the state
 * and the file can therefore differ.
 */
#include "core/services/GetExternalLinkService.h"

#include "core/services/ConfigurationRequest.h"
#include "core/services/ServiceResponseCode.h"
#include "core/services/ServicesLog.h"
#include "core/services/TokenServices.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"
#include "core/state/FilterState.h"
#include "core/state/Queues.h"
#include "core/state/SettingsStore.h"
#include "platform/MainQueue.h"

namespace {
const QString kRoot = QStringLiteral("userTypeUrlLinkSrvRes");
const QString kExternalLinksFile = QStringLiteral("ExternalLinksData.json");
} // namespace

void GetExternalLinkService::executeAsynchronousRequestForExternalLinkData()
{
    // On the main queue the method queues itself and returns at once; the second call runs off the
    // main queue and does the blocking work.
    if (MainQueue::isMainThread()) {
        Queues::shared().operationsQueue().async([] { executeAsynchronousRequestForExternalLinkData(); });
        return;
    }
    manageExternalLinkResponse(ConfigurationRequest::send(getExternalLinkAsynchronousRequest()));
}

HttpRequest GetExternalLinkService::getExternalLinkAsynchronousRequest()
{
    return ConfigurationRequest::get(WebServices::singletonInstance()->strExternalLinkService().get(),
                                     {{QStringLiteral("token"), TokenServices::savedToken()}});
}

void GetExternalLinkService::manageExternalLinkResponse(const ServiceResponseInformation &info)
{
    // A reply whose exchange broke off counts as no reply, whatever arrived.
    if (info.error) {
        qCWarning(lcServices) << "requestToGetExternalLinkData Error:::: the request failed";
        // Passing nothing empties the shared links, even if part of a body had arrived.
        onFaliureResponse(std::nullopt);
        return;
    }
    const ConfigurationRequest::Reply reply = ConfigurationRequest::readBody(info, kRoot);
    // A success code comes out of a JSON object, so the body can be dereferenced; on failure it
    // may be absent and stays optional.
    if (reply.code == ServiceResponseCodeSuccess)
        onSuccessResponse(*reply.body);
    else
        onFaliureResponse(reply.body);
}

void GetExternalLinkService::onSuccessResponse(const QVariantMap &reply)
{
    // The map is stored as received, root key included, so readers of the file and of the state
    // find the same nesting.
    ConfigurationRequest::saveCache(kExternalLinksFile, reply);
    FilterState::shared().setDicExternalLinkInfo(reply);
}

void GetExternalLinkService::onFaliureResponse(const std::optional<QVariantMap> &reply)
{
    // The code only: a reply body never goes to the log.
    const QVariant code = reply ? reply->value(kRoot).toMap().value(QStringLiteral("code")) : QVariant();
    qCWarning(lcServices).noquote() << "requestToGetExternalLinkData Error : code"
                                    << (code.isValid() ? code.toString() : QStringLiteral("none"));
    // The shared links are overwritten in either case: by the rejected reply if it was a JSON
    // object, otherwise by an empty map.
    FilterState::shared().setDicExternalLinkInfo(reply.value_or(QVariantMap()));
}
