#pragma once

#include <QString>
#include <QVariantMap>

#include <mutex>
#include <optional>

class SerialQueue;

// Kinds of single sign-on; any other value counts as none.
enum SSOLoginType : qint64 {
    SSOLoginTypeNone = 0,
    SSOLoginTypeClever = 1,
    SSOLoginTypeOrta = 2,
    SSOLoginTypeOrtaAlternate = 3,
    SSOLoginTypeCleverInstantLogin = 4,
    SSOLoginTypeDunmere = 5,
};

// The single-sign-on data of the current sign-in: cached in memory with their
// login type, saved after a successful sign-in, restored at start-up. The
// settings entry "SavedSSOLoginData" keeps the login type; the data themselves
// (a sign-on code) are kept in the keyring.
class SSOLoginData
{
public:
    static SSOLoginData *sharedInstance();

    // The cached data; nothing when none or only an empty dictionary is cached.
    std::optional<QVariantMap> dicSSOData();
    void setDicSSOData(const std::optional<QVariantMap> &data);
    qint64 loginType() const;
    void setLoginType(qint64 type);

    // Caches a copy of the data and the type; saves nothing.
    void cacheSSOData(const QVariantMap &data, qint64 type);
    // Saves the cached data and type, when data are cached.
    void saveCachedSSODataToSandBox();
    // Replaces the cache with the saved state (empty, type 0 when none). The
    // data come from the keyring: keep it off the main thread.
    void loadSSODataFromSandBox();
    // The same at start-up, where the keyring may be slow: empties the cache
    // now and fills it on queue, unless the cache has changed meanwhile (a
    // sign-in has cached new data).
    void loadSSODataFromSandBox(SerialQueue &queue);
    // The saved entry {"SavedSSOLoginData": data, "LoginType": type}, or nothing.
    std::optional<QVariantMap> retrieveSSODataFromSandBox() const;
    void clearSSOCachedData();
    void clearSSOSandBoxData();
    // Ends a Dunmere web sign-in, then clears the cache and the saved entry.
    void clearAllSSOData();
    // How a Dunmere web sign-in ends (DunmereSSO::logoutOperations, installed
    // by installServiceHooks); until then there is none to end.
    static void setWebSignOnLogout(void (*logout)());
    // The token-request key of the login type, or nothing.
    std::optional<QString> loginTypeInfo() const;
    // True when the settings hold a non-empty saved entry.
    bool hasSSOInformation() const;

private:
    SSOLoginData() = default;
    struct Saved
    {
        QVariantMap data;
        qint64 loginType = 0;
    };
    Saved savedState();

    mutable std::mutex m_mutex;
    // Counts changes of the cache, so that a late start-up load can tell.
    quint64 m_changes = 0;
    std::optional<QVariantMap> m_dicSSOData;
    qint64 m_loginType = 0;
};
