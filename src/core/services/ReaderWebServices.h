#pragma once

#include "platform/SharedValue.h"

#include <QString>

// The reader data service (annotations, reader engine updates). For now it
// only takes the tenant server's address after each rebuild of the endpoint
// registry; its own service addresses are built from it when it comes.
class ReaderWebServices
{
public:
    static ReaderWebServices *sharedInstance();

    // Takes WebServices::strServerURL as its base address.
    void getServerConfig();
    QString strServerURL() const { return m_strServerURL.get(); }

private:
    ReaderWebServices() = default;
    SharedString m_strServerURL;
};
