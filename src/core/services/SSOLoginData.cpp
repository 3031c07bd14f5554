/*
 * Keeps the single sign-on data and login type of the current sign-in in memory, and splits their
 * saved form between two stores: the type goes into a settings entry, the data into
 * SavedCredentials. Setting, loading and clearing the cache happen under m_mutex and are counted
 * in m_changes, which a queued load compares to learn whether its result is still wanted. Loads go
 * through savedState(), which also moves data found in the settings entry to the keyring. The
 * stores are used without m_mutex held.
 */
#include "core/services/SSOLoginData.h"

#include "core/services/SavedCredentials.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "platform/SerialQueue.h"

#include <atomic>

namespace {

const QString kEntryKey = QString::fromLatin1(SettingsKeys::kSavedSSOLoginData);
const QString kDataKey = QStringLiteral("SavedSSOLoginData");
const QString kTypeKey = QStringLiteral("LoginType");

std::atomic<void (*)()> &webSignOnLogout()
{
    static std::atomic<void (*)()> logout{nullptr};
    return logout;
}

} // namespace

SSOLoginData *SSOLoginData::sharedInstance()
{
    static SSOLoginData instance;
    return &instance;
}

std::optional<QVariantMap> SSOLoginData::dicSSOData()
{
    std::lock_guard lock(m_mutex);
    // Dropping an empty map is not counted in m_changes: readers see nothing cached either way, so
    // a queued load may still fill the cache.
    if (m_dicSSOData && m_dicSSOData->isEmpty())
        m_dicSSOData.reset();
    return m_dicSSOData;
}

void SSOLoginData::setDicSSOData(const std::optional<QVariantMap> &data)
{
    std::lock_guard lock(m_mutex);
    m_dicSSOData = data;
    ++m_changes;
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
    ++m_changes;
}

void SSOLoginData::cacheSSOData(const QVariantMap &data, qint64 type)
{
    std::lock_guard lock(m_mutex);
    m_dicSSOData = data;
    m_loginType = type;
    ++m_changes;
}

void SSOLoginData::saveCachedSSODataToSandBox()
{
    // m_mutex is not recursive, so it must not be held here: dicSSOData() and loginType() each
    // lock it themselves.
    const std::optional<QVariantMap> data = dicSSOData();
    if (!data)
        return;
    SavedCredentials::setSsoData(*data);
    SettingsStore &settings = SettingsStore::shared();
    // Even with type 0 the entry is a non-empty map, so hasSSOInformation() reports it.
    settings.dicAppSettings().setValue(kEntryKey, QVariantMap{{kTypeKey, loginType()}});
    settings.saveAppSettings();
}

SSOLoginData::Saved SSOLoginData::savedState()
{
    const QVariantMap entry = SettingsStore::shared().dicAppSettings().value(kEntryKey).toMap();
    if (entry.isEmpty())
        return {};
    Saved saved{{}, entry.value(kTypeKey).toLongLong()};
    const QVariantMap plain = entry.value(kDataKey).toMap();
    if (plain.isEmpty()) {
        // With nothing in the keyring the map stays empty, and dicSSOData() later turns it into
        // nothing.
        saved.data = SavedCredentials::ssoData().value_or(QVariantMap{});
        return saved;
    }
    // An entry written by an earlier version holds the data in the clear:
    // move them into the keyring, and out of the entry once the keyring holds
    // them (with no keyring they stay where they are).
    SavedCredentials::setSsoData(plain, [entry](bool inKeyring) {
        if (!inKeyring)
            return;
        SettingsStore &store = SettingsStore::shared();
        const bool changed = store.dicAppSettings().modify([&](QVariantMap &settings) {
            // A save or clear since the read has changed the entry, and this late callback must
            // not overwrite it with the old type.
            if (settings.value(kEntryKey).toMap() != entry)
                return false;
            settings.insert(kEntryKey, QVariantMap{{kTypeKey, entry.value(kTypeKey)}});
            return true;
        });
        if (changed)
            store.saveAppSettings();
    });
    saved.data = plain;
    return saved;
}

void SSOLoginData::loadSSODataFromSandBox()
{
    clearSSOCachedData();
    // Read before the lock is taken, since the keyring may be slow and users of the cache would
    // wait with it.
    const Saved saved = savedState();
    std::lock_guard lock(m_mutex);
    m_dicSSOData = saved.data;
    m_loginType = saved.loginType;
    ++m_changes;
}

void SSOLoginData::loadSSODataFromSandBox(SerialQueue &queue)
{
    clearSSOCachedData();
    quint64 changes;
    {
        std::lock_guard lock(m_mutex);
        // Taken after the clearing has counted itself. If that made the count 5, a cacheSSOData()
        // before the task ends makes it 6, and the task drops what it read.
        changes = m_changes;
    }
    queue.async([this, changes] {
        const Saved saved = savedState();
        std::lock_guard lock(m_mutex);
        // Compared and assigned under one lock, so no change can slip in between.
        if (m_changes != changes)
            return;
        m_dicSSOData = saved.data;
        m_loginType = saved.loginType;
        ++m_changes;
    });
}

std::optional<QVariantMap> SSOLoginData::retrieveSSODataFromSandBox() const
{
    const QVariant stored = SettingsStore::shared().dicAppSettings().value(kEntryKey);
    if (!stored.isValid())
        return std::nullopt;
    QVariantMap entry = stored.toMap();
    // Data still in the entry win over the keyring's; otherwise they are added, so callers see one
    // shape for both forms.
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
    ++m_changes;
}

void SSOLoginData::clearSSOSandBoxData()
{
    SavedCredentials::removeSsoData();
    SettingsStore &settings = SettingsStore::shared();
    settings.dicAppSettings().remove(kEntryKey);
    settings.saveAppSettings();
}

void SSOLoginData::setWebSignOnLogout(void (*logout)())
{
    webSignOnLogout().store(logout);
}

void SSOLoginData::clearAllSSOData()
{
    // The type must be read before clearSSOCachedData() sets it to 0, or the web sign-in would
    // never be ended.
    if (loginType() == SSOLoginTypeDunmere) {
        if (auto logout = webSignOnLogout().load())
            logout();
    }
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
    // Looks at the settings alone, so it never waits for the keyring.
    return !SettingsStore::shared().dicAppSettings().value(kEntryKey).toMap().isEmpty();
}
