/*
 * Serves the password, the token and the single sign-on data from three in-memory slots backed by
 * the credential store. A write fills the slot first, then queues the keyring work and updates the
 * list of stored names in the settings. A read uses the slot if it is known and otherwise asks the
 * keyring, but only for a listed name. The password and the token first pass through a migration
 * that takes them out of the settings file. cacheMutex guards the slots and the set of started
 * migrations, and is released before any call into the stores.
 */
#include "core/services/SavedCredentials.h"

#include "core/services/ServicesLog.h"
#include "core/state/Language.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "platform/CredentialStore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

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
// Settings entries whose clear-text secret this process has begun to move.
QSet<QString> migrationsStarted;

using StoredInKeyring = std::function<void(bool inKeyring)>;

void persist(const QString &key, const std::optional<QString> &value, StoredInKeyring stored)
{
    // A removal never calls stored; the functions here that remove a secret pass none.
    if (!value) {
        CredentialStore::removeLater(key);
        return;
    }
    // The callback may run after this function has returned, so it owns copies of the key and of
    // stored.
    CredentialStore::storeLater(key, *value, [key, stored = std::move(stored)](const auto &outcome) {
        if (!outcome)
            qCWarning(lcServices) << "A saved credential could not be kept:" << key << outcome.message();
        // A failed write and one held in memory only both report false, so callers keep their
        // clear-text copy in either case.
        if (stored)
            stored(outcome && *outcome == CredentialStore::Location::Keyring);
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
        // The list is already right when both sides agree. Returning false then spares a write of
        // the settings file, which matters because every write() comes through here.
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

void write(Cached &cache, const QString &key, const std::optional<QString> &value, StoredInKeyring stored = {})
{
    {
        // The slot changes before the keyring work is queued, so readers get the new value at
        // once.
        std::lock_guard lock(cacheMutex);
        cache.known = true;
        cache.value = value;
    }
    persist(key, value, std::move(stored));
    // The name is listed without waiting for the keyring's outcome.
    markAsSaved(key, value.has_value());
}

std::optional<QString> read(Cached &cache, const QString &key)
{
    {
        std::lock_guard lock(cacheMutex);
        if (cache.known)
            return cache.value;
    }
    // The keyring answers in its queue's order, after every write asked for before.
    std::optional<QString> stored;
    // Asked without cacheMutex held, so other threads can use the slots while this one waits.
    if (markedAsSaved(key))
        stored = CredentialStore::read(key);
    if (stored && stored->isEmpty())
        stored.reset();
    std::lock_guard lock(cacheMutex);
    // Another thread may have filled the slot during the wait, for instance through setToken().
    // Its value is newer and wins over the one just read.
    if (!cache.known) {
        cache.known = true;
        cache.value = stored;
    }
    return cache.value;
}

// Takes the settings entry out of the file, unless it changed meanwhile.
void dropFromSettings(const QString &settingsKey, const QVariant &plain)
{
    SettingsStore &store = SettingsStore::shared();
    const bool changed = store.dicAppSettings().modify([&](QVariantMap &settings) {
        if (settings.value(settingsKey) != plain)
            return false;
        settings.remove(settingsKey);
        return true;
    });
    if (changed)
        store.saveAppSettings();
}

// A settings file of an earlier version may hold a secret in the clear: move
// it into the keyring, and out of the file once the keyring holds it.
void migrateFromSettings(const QString &settingsKey, Cached &cache, const QString &key)
{
    const QVariant plain = SettingsStore::shared().dicAppSettings().value(settingsKey);
    if (!plain.isValid())
        return;
    {
        std::lock_guard lock(cacheMutex);
        // Each entry is tried once until forgetCachedValues(). With no keyring the entry stays in
        // the file, and without this check every password() or token() would queue the same write
        // again. Test and insert share one lock, so two threads cannot both start.
        if (migrationsStarted.contains(settingsKey))
            return;
        migrationsStarted.insert(settingsKey);
    }
    const QString text = plain.toString();
    // The keyring already holds one (saved since): the file's copy is older.
    if (text.isEmpty() || (read(cache, key) && !CredentialStore::isMemoryOnly())) {
        dropFromSettings(settingsKey, plain);
        return;
    }
    write(cache, key, text, [settingsKey, plain](bool inKeyring) {
        if (inKeyring)
            dropFromSettings(settingsKey, plain);
        else
            qCInfo(lcServices) << "No keyring holds the saved credential; it stays in the settings file:"
                               << settingsKey;
    });
}

} // namespace

namespace SavedCredentials {

std::optional<QString> password()
{
    // The migration must come first: it puts the file's text into the slot, where the read below
    // finds it even while the keyring write is still queued.
    migrateFromSettings(QString::fromLatin1(SettingsKeys::kCredentials), cachedPassword, kPasswordKey);
    return read(cachedPassword, kPasswordKey);
}

void setPassword(const QString &password)
{
    write(cachedPassword, kPasswordKey, password);
}

void removePassword()
{
    // Left in place, the clear-text entry could be migrated by a later password(), which would
    // bring the removed password back.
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
    // Removed for the same reason as the entry in removePassword().
    SettingsStore::shared().dicAppSettings().remove(CustomLocalizedString("ID_TOKEN"));
    write(cachedToken, kTokenKey, std::nullopt);
}

std::optional<QVariantMap> ssoData()
{
    // No migration here: SSOLoginData::savedState() handles data kept in the clear, because they
    // sit inside an entry that also holds the login type.
    const std::optional<QString> text = read(cachedSso, kSsoKey);
    if (!text)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    // Text that does not parse gives a null document, which is no object either, so damaged data
    // count as none.
    if (!document.isObject())
        return std::nullopt;
    return document.object().toVariantMap();
}

void setSsoData(const QVariantMap &data, std::function<void(bool inKeyring)> stored)
{
    // Slots and keyring hold text, so the map is kept as compact JSON. An empty map becomes "{}"
    // and reads back as an empty map, not as nothing.
    write(cachedSso, kSsoKey,
          QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(data)).toJson(QJsonDocument::Compact)),
          std::move(stored));
}

void removeSsoData()
{
    write(cachedSso, kSsoKey, std::nullopt);
}

void flushPendingWrites()
{
    CredentialStore::waitForPending();
}

void forgetCachedValues()
{
    // Queued keyring writes are not cancelled. Clearing migrationsStarted lets entries left in the
    // file be tried again.
    std::lock_guard lock(cacheMutex);
    cachedPassword = {};
    cachedToken = {};
    cachedSso = {};
    migrationsStarted.clear();
}

} // namespace SavedCredentials
