#pragma once

#include "core/services/ConfigurationRequest.h"

#include <QString>

// The tenant's feature switches from its own server, fetched right after the
// tenant configuration. A reply that passes the check goes whole to the tenant
// settings (which keep its switches when "configDeviceJson" parses), then the
// bookshelf picks its default resource type from the switches now stored.
class TenantModuleConfigurationServices
{
public:
    TenantModuleConfigurationServices() = delete;

    // Blocks for the request, up to 30 seconds, and calls the completion once
    // on the calling thread: (YES, 200) or (NO, code). Called on the main
    // queue, it runs on the operations queue and answers on the main queue.
    static void getTenantModuleConfigurationForAppID(const QString &appId, const ServiceCompletionBlock &block);
    static void manageTenantModuleConfigurationData(const ServiceResponseInformation &info,
                                                    const ServiceCompletionBlock &block);
};
