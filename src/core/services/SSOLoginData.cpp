#include "core/services/SSOLoginData.h"

SSOLoginData *SSOLoginData::sharedInstance()
{
    static SSOLoginData instance;
    return &instance;
}

void SSOLoginData::loadSSODataFromSandBox() {}
