#pragma once

#include "platform/SharedValue.h"

#include <QString>

// The learning-record service. For now it only takes the tenant server's
// address after each rebuild of the endpoint registry; its statement address
// is built from it when it comes.
class TinCanWebServices
{
public:
    static TinCanWebServices *sharedInstance();

    // Takes WebServices::strServerURL as its base address.
    void getServerConfig();
    QString strServerURL() const { return m_strServerURL.get(); }

private:
    TinCanWebServices() = default;
    SharedString m_strServerURL;
};
