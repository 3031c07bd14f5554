#include "core/services/SavedCredentials.h"

#include "core/state/Language.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "platform/CredentialStore.h"
#include "platform/Log.h"
#include "platform/SerialQueue.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <mutex>

namespace {

const QString kPasswordKey = QStringLiteral("credentials");
const QString kTokenKey = QStringLiteral("token");
const QString kSsoKey = QStringLiteral("SavedSSOLoginData");

// Per secret: not yet read (nullopt), known absent (empty optional inside), or known.
struct Cached
{
    bool known = false;
    std::optional<QString> value;
};

std::mutex cacheMutex;
Cached cachedPassword, cachedToken, cachedSso;

// Keyring writes run in the background on one queue that lives as long as the
// process, so no caller waits for the keyring; reads go through the same queue
// so they see every earlier write.
SerialQueue &keyringQueue()
{
    static SerialQueue queue(QStringLiteral("com.Rivette.KeyringQueue"));
    return queue;
}

void persist(const QString &key, const std::optional<QString> &value)
{
    keyringQueue().async([key, value] {
        if (value) {
            if (!CredentialStore::store(key, *value))
                qCWarning(lcServices) << "A saved credential could not be written to the keyring:" << key;
        } else {
            CredentialStore::remove(key);
        }
    });
}

// The settings list which secrets the keyring holds (names only), so that a
// secret that was never saved costs no round trip to the keyring.
const QString kEntriesKey = QStringLiteral("KeyringEntries");

bool markedAsSaved(const QString &key)
{
    return SettingsStore::shared().dicAppSettings().value(kEntriesKey).toStringList().contains(key);
}

void markAsSaved(const QString &key, bool saved)
{
    SettingsStore &store = SettingsStore::shared();
    const bool changed = store.dicAppSettings().modify([&](QVariantMap &settings) {
        QStringList names = settings.value(kEntriesKey).toStringList();
        if (names.contains(key) == saved)
            return false;
        if (saved)
            names.append(key);
        else
            names.removeAll(key);
        if (names.isEmpty())
            settings.remove(kEntriesKey);
        else
            settings.insert(kEntriesKey, names);
        return true;
    });
    if (changed)
        store.saveAppSettings();
}

void write(Cached &cache, const QString &key, const std::optional<QString> &value)
{
    {
        std::lock_guard lock(cacheMutex);
        cache.known = true;
        cache.value = value;
    }
    persist(key, value);
    markAsSaved(key, value.has_value());
}

std::optional<QString> read(Cached &cache, const QString &key)
{
    {
        std::lock_guard lock(cacheMutex);
        if (cache.known)
            return cache.value;
    }
    std::optional<QString> stored;
    if (markedAsSaved(key)) {
        if (keyringQueue().isCurrent())
            stored = CredentialStore::read(key);
        else
            keyringQueue().sync([&] { stored = CredentialStore::read(key); });
    }
    if (stored && stored->isEmpty())
        stored.reset();
    std::lock_guard lock(cacheMutex);
    if (!cache.known) {
        cache.known = true;
        cache.value = stored;
    }
    return cache.value;
}

// A settings file of an earlier version may hold a secret in the clear: move it
// into the keyring and take it out of the file.
void migrateFromSettings(const QString &settingsKey, Cached &cache, const QString &key)
{
    SettingsStore &settings = SettingsStore::shared();
    const QVariant plain = settings.dicAppSettings().value(settingsKey);
    if (!plain.isValid())
        return;
    settings.dicAppSettings().remove(settingsKey);
    settings.saveAppSettings();
    const QString text = plain.toString();
    if (!text.isEmpty() && !read(cache, key))
        write(cache, key, text);
}

} // namespace

namespace SavedCredentials {

std::optional<QString> password()
{
    migrateFromSettings(QString::fromLatin1(SettingsKeys::kCredentials), cachedPassword, kPasswordKey);
    return read(cachedPassword, kPasswordKey);
}

void setPassword(const QString &password)
{
    write(cachedPassword, kPasswordKey, password);
}

void removePassword()
{
    SettingsStore::shared().dicAppSettings().remove(QString::fromLatin1(SettingsKeys::kCredentials));
    write(cachedPassword, kPasswordKey, std::nullopt);
}

std::optional<QString> token()
{
    migrateFromSettings(CustomLocalizedString("ID_TOKEN"), cachedToken, kTokenKey);
    return read(cachedToken, kTokenKey);
}

void setToken(const QString &token)
{
    write(cachedToken, kTokenKey, token);
}

void removeToken()
{
    SettingsStore::shared().dicAppSettings().remove(CustomLocalizedString("ID_TOKEN"));
    write(cachedToken, kTokenKey, std::nullopt);
}

std::optional<QVariantMap> ssoData()
{
    const std::optional<QString> text = read(cachedSso, kSsoKey);
    if (!text)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    if (!document.isObject())
        return std::nullopt;
    return document.object().toVariantMap();
}

void setSsoData(const QVariantMap &data)
{
    write(cachedSso, kSsoKey,
          QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(data)).toJson(QJsonDocument::Compact)));
}

void removeSsoData()
{
    write(cachedSso, kSsoKey, std::nullopt);
}

void flushPendingWrites()
{
    keyringQueue().drain();
}

void forgetCachedValues()
{
    std::lock_guard lock(cacheMutex);
    cachedPassword = {};
    cachedToken = {};
    cachedSso = {};
}

} // namespace SavedCredentials
