#pragma once

#include "platform/HttpClient.h"

#include <QVariantMap>

#include <optional>

struct ServiceResponseInformation;

// The external links the tenant offers the signed-in user's type (menu names
// and addresses for the reader page). The reply is kept whole in the shared
// state; a successful one is also cached as "ExternalLinksData.json" in the
// data folder. Nothing is shown to the user and no result is returned.
class GetExternalLinkService
{
public:
    GetExternalLinkService() = delete;

    // The only entry point (the token service's steps after a token). Despite
    // its name it waits for the reply (up to 30 seconds) and returns when it
    // has been handled. Called on the main queue, it runs on the operations
    // queue instead.
    static void executeAsynchronousRequestForExternalLinkData();
    static HttpRequest getExternalLinkAsynchronousRequest();
    // Routes an exchange to one of the two handlers below.
    static void manageExternalLinkResponse(const ServiceResponseInformation &info);
    // Writes the cache and keeps the reply.
    static void onSuccessResponse(const QVariantMap &reply);
    // Keeps the rejected reply (or clears the links without one); the cache
    // keeps the last successful reply.
    static void onFaliureResponse(const std::optional<QVariantMap> &reply);
};
