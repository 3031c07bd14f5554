#include "core/services/ReaderWebServices.h"

#include "core/services/WebServices.h"

ReaderWebServices *ReaderWebServices::sharedInstance()
{
    static ReaderWebServices instance;
    return &instance;
}

void ReaderWebServices::getServerConfig()
{
    m_strServerURL.set(WebServices::singletonInstance()->strServerURL().get());
}
