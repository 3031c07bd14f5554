#include "core/services/ReaderWebServices.h"

#include "core/services/WebServices.h"

ReaderWebServices *ReaderWebServices::sharedInstance()
{
    static ReaderWebServices instance;
    return &instance;
}

// Stand-in until the reader-data sync: only the base address, no service
// address built from it.
void ReaderWebServices::getServerConfig()
{
    m_strServerURL.set(WebServices::singletonInstance()->strServerURL().get());
}
