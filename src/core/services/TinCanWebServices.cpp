#include "core/services/TinCanWebServices.h"

#include "core/services/WebServices.h"

TinCanWebServices *TinCanWebServices::sharedInstance()
{
    static TinCanWebServices instance;
    return &instance;
}

// Stand-in until the learning records: only the base address, no statement
// address built from it.
void TinCanWebServices::getServerConfig()
{
    m_strServerURL.set(WebServices::singletonInstance()->strServerURL().get());
}
