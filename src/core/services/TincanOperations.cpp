#include "core/services/TincanOperations.h"

#include "core/services/ServicesLog.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"

namespace {

TincanHooks defaultHooks()
{
    TincanHooks hooks;
    // Stand-in until the learning records: the operations are only logged;
    // no count runs and no statement is written.
    hooks.record = [](const QString &operation, const QString &argument) {
        qCInfo(lcServices) << "Learning record not written yet:" << operation << argument;
    };
    return hooks;
}

void record(const char *operation, const QString &argument = {})
{
    if (tincanHooks().record)
        tincanHooks().record(QString::fromLatin1(operation), argument);
}

} // namespace

TincanHooks &tincanHooks()
{
    static TincanHooks hooks = defaultHooks();
    return hooks;
}

void resetTincanHooks()
{
    tincanHooks() = defaultHooks();
}

TincanOperations *TincanOperations::sharedInstance()
{
    static TincanOperations instance;
    const QString userName =
        SettingsStore::shared().dicAppSettings().string(QString::fromLatin1(SettingsKeys::kUserName));
    return userName.isEmpty() ? nullptr : &instance;
}

void TincanOperations::initializeTinCanForTimeSpentOnProduct()
{
    record("initializeTinCanForTimeSpentOnProduct");
}

void TincanOperations::setTinCanForTimeSpentOnProduct()
{
    record("setTinCanForTimeSpentOnProduct");
}

void TincanOperations::setTinCanForAttemptingProduct(const QString &productId)
{
    record("setTinCanForAttemptingProduct", productId);
}
