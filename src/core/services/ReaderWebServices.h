#pragma once

#include "platform/SharedValue.h"

#include <QString>

#include <atomic>

// The reader's service addresses: the annotation push and pull (core/reader's
// ReaderSync) and the reader engine's update.
class ReaderWebServices
{
public:
    static ReaderWebServices *sharedInstance();

    // Sets the four service addresses from WebServices::strServerURL.
    void getServerConfig();
    // The base address the services were built from.
    QString strServerURL() const { return m_strServerURL.get(); }
    QString strReaderSyncService() const { return m_strReaderSyncService.get(); }
    // Held, never requested.
    QString strReaderAddUpdateService() const { return m_strReaderAddUpdateService.get(); }
    QString strReaderGetService() const { return m_strReaderGetService.get(); }
    QString strUpdatedReaderService() const { return m_strUpdatedReaderService.get(); }
    bool isExistingDataUpdate() const { return m_isExistingDataUpdate.load(); }
    void setIsExistingDataUpdate(bool v) { m_isExistingDataUpdate.store(v); }

private:
    ReaderWebServices() = default;

    SharedString m_strServerURL, m_strReaderSyncService, m_strReaderAddUpdateService, m_strReaderGetService,
        m_strUpdatedReaderService;
    std::atomic<bool> m_isExistingDataUpdate{false};
};
