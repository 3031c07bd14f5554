#pragma once

#include "platform/SharedValue.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <optional>

class DateFormatters;

// The session's values: the identity from the start-up configuration, the
// signed-in user, the session flags, the sign-in option switches, the
// unread-update counters and the notification list.
class SessionState
{
public:
    static SessionState &shared();

    // --- start-up configuration and identity -------------------------------
    QString strEmbeddedAppID() const { return m_strEmbeddedAppID.get(); }
    void setStrEmbeddedAppID(const QString &v) { m_strEmbeddedAppID.set(v); }
    QString strAppName() const { return m_strAppName.get(); }
    void setStrAppName(const QString &v) { m_strAppName.set(v); }
    QString strDeviceType() const { return m_strDeviceType.get(); }
    void setStrDeviceType(const QString &v) { m_strDeviceType.set(v); }

    // --- session flags ------------------------------------------------------
    bool isUserLoggedIn() const { return m_isUserLoggedIn.load(); }
    void setIsUserLoggedIn(bool v) { m_isUserLoggedIn.store(v); }
    bool isSynchingInProgress() const { return m_isSynchingInProgress.load(); }
    void setIsSynchingInProgress(bool v) { m_isSynchingInProgress.store(v); }
    bool isSyncOnly() const { return m_isSyncOnly.load(); }
    void setIsSyncOnly(bool v) { m_isSyncOnly.store(v); }
    bool isProductBeingClosed() const { return m_isProductBeingClosed.load(); }
    void setIsProductBeingClosed(bool v) { m_isProductBeingClosed.store(v); }
    bool isAppUpdatingProcess() const { return m_isAppUpdatingProcess.load(); }
    void setIsAppUpdatingProcess(bool v) { m_isAppUpdatingProcess.store(v); }

    // --- values with a fallback --------------------------------------------
    // "http://" whenever the held value is not a valid text.
    QString domainProtocolType();
    void setDomainProtocolType(const QString &v) { m_domainProtocolType.set(v); }
    // The hardware address whenever the held value is not a valid text.
    QString deviceUniqueID();
    void setDeviceUniqueID(const QString &v) { m_deviceUniqueID.set(v); }

    // --- user ----------------------------------------------------------------
    QString strToken() const { return m_strToken.get(); }
    void setStrToken(const QString &v) { m_strToken.set(v); }
    QString strUserName() const { return m_strUserName.get(); }
    void setStrUserName(const QString &v) { m_strUserName.set(v); }
    // The saved password; kept in memory only (the keyring holds it on disk).
    QString strPassword() const { return m_strPassword.get(); }
    void setStrPassword(const QString &v) { m_strPassword.set(v); }
    QString strReaderUpdateVersion() const { return m_strReaderUpdateVersion.get(); }
    void setStrReaderUpdateVersion(const QString &v) { m_strReaderUpdateVersion.set(v); }

    // --- sign-in option switches (start-up configuration) -------------------------
    QString strLoginViewVisibilty() const { return m_strLoginViewVisibilty.get(); }
    QString strRegisterUserVisibilty() const { return m_strRegisterUserVisibilty.get(); }
    QString strForgotPasswordVisibilty() const { return m_strForgotPasswordVisibilty.get(); }
    QString strLoginWithCleverVisibility() const { return m_strLoginWithCleverVisibility.get(); }
    QString strLoginWithORTAVisibility() const { return m_strLoginWithORTAVisibility.get(); }
    QString strPoweredByLinkVisibility() const { return m_strPoweredByLinkVisibility.get(); }
    QString strLoginWithDunmereSSOVisibility() const { return m_strLoginWithDunmereSSOVisibility.get(); }
    // Refreshes the sign-in switches from the start-up configuration; with a
    // module configuration, stores and saves its "AppSettings"/"APP_OBJECT" map.
    void setMultiTenantData(const std::optional<QVariantMap> &moduleConfiguration);

    // --- counters, notifications, hidden web view --------------------------------
    SharedDictionary &dicCurrentUpdatesCountData() { return m_dicCurrentUpdatesCountData; }
    SharedList &arrNotificationObjects() { return m_arrNotificationObjects; }
    QObject *appBgWebView() const { return m_appBgWebView; }
    void setAppBgWebView(QObject *v) { m_appBgWebView = v; }

    // Replaces the counters by the entries stored under "CurrentUpdatesCount".
    void initializeCurrentUpdatesCount();
    // Sets one counter at once (an absent value removes it); then, on the main
    // queue, stores a copy in the settings, saves them and announces.
    void updateCurrentUpdatesCountWithData(const QVariant &value, const QString &key);
    // On the main queue: merges the entries into the counters, stores, saves, announces.
    void updateCurrentUpdatesCountWithData(const QVariantMap &counts);
    // Emits UpdateNotifier::updateNotificationCount on the caller's thread.
    void updateNotificationCount();

    // The shared date formatters, made on first read.
    std::shared_ptr<DateFormatters> dateFormat();
    void setDateFormat(std::shared_ptr<DateFormatters> v) { m_dateFormat.set(std::move(v)); }

    // The IPv4 address of the network interface in use, "192.168.2.2" when none.
    QString getIPAddress();

private:
    void storeCurrentUpdatesCount();

    SharedString m_strEmbeddedAppID, m_strAppName, m_strDeviceType;
    std::atomic<bool> m_isUserLoggedIn{false}, m_isSynchingInProgress{false}, m_isSyncOnly{false},
        m_isProductBeingClosed{false}, m_isAppUpdatingProcess{false};
    SharedString m_domainProtocolType, m_deviceUniqueID;
    SharedString m_strToken, m_strUserName, m_strPassword, m_strReaderUpdateVersion;
    SharedString m_strLoginViewVisibilty, m_strRegisterUserVisibilty, m_strForgotPasswordVisibilty,
        m_strLoginWithCleverVisibility, m_strLoginWithORTAVisibility, m_strPoweredByLinkVisibility,
        m_strLoginWithDunmereSSOVisibility;
    SharedDictionary m_dicCurrentUpdatesCountData;
    SharedList m_arrNotificationObjects;
    QPointer<QObject> m_appBgWebView;
    SharedValue<std::shared_ptr<DateFormatters>> m_dateFormat;
};
