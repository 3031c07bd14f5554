#pragma once

#include "core/services/ConfigurationRequest.h"

#include <QString>

// The tenant configuration from the platform's configuration host (https, see
// ServiceAddress::configurationHostURL), by the
// application id the build carries or by the company name the user typed. A
// reply that passes the check is handed whole to the tenant settings, which
// store it and rebuild the endpoint registry from it; this service never looks
// inside it. The completion is called once: (YES, 200) applied, (YES, 110)
// changed while a user is signed in (the sign-out for an update and the
// automatic sign-in follow on the main queue), (NO, code) on any failure.
class TenantConfigurationServices
{
public:
    TenantConfigurationServices() = delete;

    // Both block for the request, up to 30 seconds, and call the completion on
    // the calling thread before they return. Called on the main queue, they
    // run on the operations queue and answer on the main queue instead.
    static void getTenantConfigurationDataForAppID(const QString &appId, const ServiceCompletionBlock &block);
    static void getTenantConfigurationDataForCompanyName(const QString &companyName,
                                                         const ServiceCompletionBlock &block);
    static void manageTenantConfigurationData(const ServiceResponseInformation &info,
                                              const ServiceCompletionBlock &block);
};
