/*
 * Keeps one token reply together with its login action for the whole process. One mutex covers
 * every read and write, so a reader never gets the reply of one sign-in with the action of
 * another.
 */
#include "core/services/ServicesDataInfo.h"

ServicesDataInfo *ServicesDataInfo::sharedInstance()
{
    static ServicesDataInfo instance;
    return &instance;
}

void ServicesDataInfo::cacheTokenServiceData(const QVariantMap &data, quint64 userLoginActionType)
{
    std::lock_guard lock(m_mutex);
    m_tokenServiceData = data;
    m_userLoginActionType = userLoginActionType;
    m_stored = true;
}

QVariantMap ServicesDataInfo::getTokenServiceInfo() const
{
    std::lock_guard lock(m_mutex);
    // The flag decides, not the map: a stored empty reply still gives both keys.
    if (!m_stored)
        return {};
    return {{QStringLiteral("tokenData"), m_tokenServiceData},
            {QStringLiteral("userLoginActionType"), m_userLoginActionType}};
}

void ServicesDataInfo::clearTokenServiceInfo()
{
    std::lock_guard lock(m_mutex);
    m_tokenServiceData.clear();
    m_userLoginActionType = 0;
    m_stored = false;
}
