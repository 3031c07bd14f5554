#include "core/services/TinCanWebServices.h"

#include "core/services/WebServices.h"

TinCanWebServices *TinCanWebServices::sharedInstance()
{
    static TinCanWebServices instance;
    return &instance;
}

void TinCanWebServices::getServerConfig()
{
    m_strServerURL.set(WebServices::singletonInstance()->strServerURL().get());
}
