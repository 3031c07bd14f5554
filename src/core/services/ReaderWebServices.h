#pragma once

#include "platform/SharedValue.h"

#include <QString>

#include <functional>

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

    // Asks the tenant whether a newer reader engine is offered and, once the
    // user accepts, downloads and installs it. Returns at once; the completion
    // runs once, with NO, on the main queue after the loader's removal was
    // asked for, without waiting for the offer's answer or the download.
    void getUpdatedReaderService(const QString &readerName, bool existingData, std::function<void(bool)> completion);

private:
    ReaderWebServices() = default;
    SharedString m_strServerURL;
};
