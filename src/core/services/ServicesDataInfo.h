#pragma once

#include <QVariantMap>

#include <mutex>

// Holds a token reply and the action it was obtained for; the learning-record
// sign-in event reads the action.
class ServicesDataInfo
{
public:
    static ServicesDataInfo *sharedInstance();

    void cacheTokenServiceData(const QVariantMap &data, quint64 userLoginActionType);
    // {"tokenData": the reply, "userLoginActionType": the action}; empty before anything was stored.
    QVariantMap getTokenServiceInfo() const;
    void clearTokenServiceInfo();

private:
    ServicesDataInfo() = default;
    mutable std::mutex m_mutex;
    QVariantMap m_tokenServiceData;
    quint64 m_userLoginActionType = 0;
    bool m_stored = false;
};
