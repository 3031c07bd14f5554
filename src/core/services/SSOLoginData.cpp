#include "core/services/SSOLoginData.h"

#include "core/services/SavedCredentials.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"

#include <atomic>

namespace {

const QString kEntryKey = QString::fromLatin1(SettingsKeys::kSavedSSOLoginData);
const QString kDataKey = QStringLiteral("SavedSSOLoginData");
const QString kTypeKey = QStringLiteral("LoginType");

std::atomic<void (*)()> dunmereLogout{nullptr};

} // namespace

namespace DunmereSSO {
void logoutOperations()
{
    if (auto operation = dunmereLogout.load())
        operation();
}
void setLogoutOperations(void (*operation)())
{
    dunmereLogout.store(operation);
}
} // namespace DunmereSSO

SSOLoginData *SSOLoginData::sharedInstance()
{
    static SSOLoginData instance;
    return &instance;
}

std::optional<QVariantMap> SSOLoginData::dicSSOData()
{
    std::lock_guard lock(m_mutex);
    if (m_dicSSOData && m_dicSSOData->isEmpty())
        m_dicSSOData.reset();
    return m_dicSSOData;
}

void SSOLoginData::setDicSSOData(const std::optional<QVariantMap> &data)
{
    std::lock_guard lock(m_mutex);
    m_dicSSOData = data;
}

qint64 SSOLoginData::loginType() const
{
    std::lock_guard lock(m_mutex);
    return m_loginType;
}

void SSOLoginData::setLoginType(qint64 type)
{
    std::lock_guard lock(m_mutex);
    m_loginType = type;
}

void SSOLoginData::cacheSSOData(const QVariantMap &data, qint64 type)
{
    std::lock_guard lock(m_mutex);
    m_dicSSOData = data;
    m_loginType = type;
}

void SSOLoginData::saveCachedSSODataToSandBox()
{
    const std::optional<QVariantMap> data = dicSSOData();
    if (!data)
        return;
    SavedCredentials::setSsoData(*data);
    SettingsStore &settings = SettingsStore::shared();
    settings.dicAppSettings().setValue(kEntryKey, QVariantMap{{kTypeKey, loginType()}});
    settings.saveAppSettings();
}

void SSOLoginData::loadSSODataFromSandBox()
{
    clearSSOCachedData();
    const QVariantMap entry = SettingsStore::shared().dicAppSettings().value(kEntryKey).toMap();
    QVariantMap data;
    if (!entry.isEmpty()) {
        // An entry written by an earlier version holds the data in the clear:
        // move them into the keyring.
        const QVariantMap plain = entry.value(kDataKey).toMap();
        if (!plain.isEmpty()) {
            SavedCredentials::setSsoData(plain);
            SettingsStore &settings = SettingsStore::shared();
            settings.dicAppSettings().setValue(kEntryKey, QVariantMap{{kTypeKey, entry.value(kTypeKey)}});
            settings.saveAppSettings();
            data = plain;
        } else {
            data = SavedCredentials::ssoData().value_or(QVariantMap{});
        }
    }
    std::lock_guard lock(m_mutex);
    m_dicSSOData = data;
    m_loginType = entry.value(kTypeKey).toLongLong();
}

std::optional<QVariantMap> SSOLoginData::retrieveSSODataFromSandBox() const
{
    const QVariant stored = SettingsStore::shared().dicAppSettings().value(kEntryKey);
    if (!stored.isValid())
        return std::nullopt;
    QVariantMap entry = stored.toMap();
    if (!entry.contains(kDataKey)) {
        if (const auto data = SavedCredentials::ssoData())
            entry.insert(kDataKey, *data);
    }
    return entry;
}

void SSOLoginData::clearSSOCachedData()
{
    std::lock_guard lock(m_mutex);
    m_dicSSOData.reset();
    m_loginType = 0;
}

void SSOLoginData::clearSSOSandBoxData()
{
    SavedCredentials::removeSsoData();
    SettingsStore &settings = SettingsStore::shared();
    settings.dicAppSettings().remove(kEntryKey);
    settings.saveAppSettings();
}

void SSOLoginData::clearAllSSOData()
{
    if (loginType() == SSOLoginTypeDunmere)
        DunmereSSO::logoutOperations();
    clearSSOCachedData();
    clearSSOSandBoxData();
}

std::optional<QString> SSOLoginData::loginTypeInfo() const
{
    switch (loginType()) {
    case SSOLoginTypeClever:
        return QStringLiteral("cleverSo");
    case SSOLoginTypeOrta:
    case SSOLoginTypeOrtaAlternate:
        return QStringLiteral("ortaSO");
    case SSOLoginTypeCleverInstantLogin:
        return QStringLiteral("cleverinstantlogin");
    case SSOLoginTypeDunmere:
        return QStringLiteral("dunmereSO");
    default:
        return std::nullopt;
    }
}

bool SSOLoginData::hasSSOInformation() const
{
    return !SettingsStore::shared().dicAppSettings().value(kEntryKey).toMap().isEmpty();
}
