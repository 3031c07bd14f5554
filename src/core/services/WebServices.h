#pragma once

#include "platform/SharedValue.h"

#include <QString>
#include <QVariantMap>

#include <optional>

// The service core: the endpoint registry built from the tenant configuration
// and the user's assigned products.
class WebServices
{
public:
    static WebServices *singletonInstance();

    // With a configuration: stores a copy as the tenant configuration and saves
    // it; without: uses the stored one. Then rebuilds the registry from it.
    void webServicesConfigurationWithData(const std::optional<QVariantMap> &configuration);

    // Product ids assigned to the signed-in user.
    SharedStringList &arrUserProductIDs() { return m_arrUserProductIDs; }

private:
    WebServices() = default;
    SharedStringList m_arrUserProductIDs;
};
