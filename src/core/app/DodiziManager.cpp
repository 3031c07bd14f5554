#include "core/app/DodiziManager.h"

#include "core/app/ApplicationRoot.h"

DodiziManager *DodiziManager::singletonInstance()
{
    return ApplicationRoot::manager();
}
