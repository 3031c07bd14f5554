/*
 * Derives the reader's service addresses from the server address in WebServices and keeps them in
 * one shared instance for its getters.
 */
#include "core/services/ReaderWebServices.h"

#include "core/services/WebServices.h"

ReaderWebServices *ReaderWebServices::sharedInstance()
{
    static ReaderWebServices instance;
    return &instance;
}

void ReaderWebServices::getServerConfig()
{
    // Read once, so all five values share one base; a later change of server address needs another
    // call.
    const QString base = WebServices::singletonInstance()->strServerURL().get();
    m_strServerURL.set(base);
    m_strReaderSyncService.set(base + QStringLiteral("/services/quorl/annotation/syncannotation"));
    m_strReaderAddUpdateService.set(base + QStringLiteral("/services/quorl/annotation/addupdate"));
    m_strReaderGetService.set(base + QStringLiteral("/services/quorl/annotation/getannotation"));
    m_strUpdatedReaderService.set(base + QStringLiteral("/services/download/reader.json"));
}
