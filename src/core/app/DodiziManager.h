#pragma once

#include "core/state/DataFolders.h"
#include "core/state/FilterState.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsStore.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// The application's operations object: the session operations (sign-in
// record, sign-out, automatic sign-in), the reader and learning-record steps,
// and one-line forwarders to the state holders of core/state under the names
// that code above the services calls on it. It holds no state itself; the
// composition root (ApplicationRoot) makes the holders. The forwarders are
// frozen: new code reads the holders (X::shared()) directly.
class DodiziManager
{
public:
    static DodiziManager *singletonInstance();

    // --- serial queues (Queues) ------------------------------------------------
    SerialQueue &operationsQueue() { return Queues::shared().operationsQueue(); }
    SerialQueue &databaseQueue() { return Queues::shared().databaseQueue(); }
    SerialQueue &readerDatabaseQueue() { return Queues::shared().readerDatabaseQueue(); }

    // --- start-up configuration and identity (SettingsStore, SessionState) -----
    SharedDictionary &dicParseXMLElements() { return SettingsStore::shared().dicParseXMLElements(); }
    QString strEmbeddedAppID() const { return SessionState::shared().strEmbeddedAppID(); }
    void setStrEmbeddedAppID(const QString &v) { SessionState::shared().setStrEmbeddedAppID(v); }
    QString strAppName() const { return SessionState::shared().strAppName(); }
    void setStrAppName(const QString &v) { SessionState::shared().setStrAppName(v); }
    QString strDeviceType() const { return SessionState::shared().strDeviceType(); }
    void setStrDeviceType(const QString &v) { SessionState::shared().setStrDeviceType(v); }

    // --- session flags (SessionState) -------------------------------------------
    bool isUserLoggedIn() const { return SessionState::shared().isUserLoggedIn(); }
    void setIsUserLoggedIn(bool v) { SessionState::shared().setIsUserLoggedIn(v); }
    bool isSynchingInProgress() const { return SessionState::shared().isSynchingInProgress(); }
    bool isSyncOnly() const { return SessionState::shared().isSyncOnly(); }
    void setIsSyncOnly(bool v) { SessionState::shared().setIsSyncOnly(v); }
    bool isAppUpdatingProcess() const { return SessionState::shared().isAppUpdatingProcess(); }
    void setIsAppUpdatingProcess(bool v) { SessionState::shared().setIsAppUpdatingProcess(v); }

    // --- values with a fallback (SessionState) ------------------------------------
    QString domainProtocolType() { return SessionState::shared().domainProtocolType(); }
    QString deviceUniqueID() { return SessionState::shared().deviceUniqueID(); }

    // --- user (SessionState) ---------------------------------------------------------
    QString strToken() const { return SessionState::shared().strToken(); }
    void setStrToken(const QString &v) { SessionState::shared().setStrToken(v); }
    QString strUserName() const { return SessionState::shared().strUserName(); }
    void setStrUserName(const QString &v) { SessionState::shared().setStrUserName(v); }
    QString strPassword() const { return SessionState::shared().strPassword(); }
    void setStrPassword(const QString &v) { SessionState::shared().setStrPassword(v); }
    QString strReaderUpdateVersion() const { return SessionState::shared().strReaderUpdateVersion(); }
    void setStrReaderUpdateVersion(const QString &v) { SessionState::shared().setStrReaderUpdateVersion(v); }

    // --- folders (DataFolders) -----------------------------------------------------
    QString dataDownloadPath() const { return DataFolders::shared().dataDownloadPath(); }
    QString productDownloadPath() const { return DataFolders::shared().productDownloadPath(); }
    QString readerThemesDownloadPath() const { return DataFolders::shared().readerThemesDownloadPath(); }
    QString corvelDownloadPath() const { return DataFolders::shared().corvelDownloadPath(); }
    QString userDataPath() const { return DataFolders::shared().userDataPath(); }
    QString readerDataPath() const { return DataFolders::shared().readerDataPath(); }
    QString assessmentsDownloadPath() { return DataFolders::shared().assessmentsDownloadPath(); }

    // --- settings files (SettingsStore) ------------------------------------------------
    SharedDictionary &dicAppSettings() { return SettingsStore::shared().dicAppSettings(); }
    QString strAppSettingsPath() const { return SettingsStore::shared().strAppSettingsPath(); }

    // --- filters, reader configuration, links (FilterState) ---------------------------
    QVariantMap dicFilterInfo() const { return FilterState::shared().dicFilterInfo(); }
    void setDicFilterInfo(const QVariantMap &v) { FilterState::shared().setDicFilterInfo(v); }
    SharedDictionary &dicFilterSelectionInfo() { return FilterState::shared().dicFilterSelectionInfo(); }
    SharedStringList &arrFilterSelectionOrder() { return FilterState::shared().arrFilterSelectionOrder(); }
    SharedDictionary &dicFilterForSQLQuery() { return FilterState::shared().dicFilterForSQLQuery(); }
    QVariantMap dicExternalLinkInfo() const { return FilterState::shared().dicExternalLinkInfo(); }

    // --- counters, notifications, hidden web view (SessionState) ------------------------
    SharedDictionary &dicCurrentUpdatesCountData() { return SessionState::shared().dicCurrentUpdatesCountData(); }
    SharedList &arrNotificationObjects() { return SessionState::shared().arrNotificationObjects(); }
    QObject *appBgWebView() const { return SessionState::shared().appBgWebView(); }
    QString getIPAddress() { return SessionState::shared().getIPAddress(); }

    // --- start-up configuration file ----------------------------------------------------
    void parsePathConfig() { SettingsStore::shared().parsePathConfig(); }
    void setMultiTenantData(const std::optional<QVariantMap> &moduleConfiguration)
    {
        SessionState::shared().setMultiTenantData(moduleConfiguration);
    }

    // --- data folder and settings files (DataFolders, SettingsStore) ---------------------
    Status setDirectoryPathForDownloadedData() { return DataFolders::shared().setDirectoryPathForDownloadedData(); }
    void createSettingsPlistFile() { SettingsStore::shared().createSettingsPlistFile(); }
    void createTenantServerConfigPlistFile() { SettingsStore::shared().createTenantServerConfigPlistFile(); }
    void createTenantModuleConfigPlistFile() { SettingsStore::shared().createTenantModuleConfigPlistFile(); }
    void setDirectoryPathForUserData() { DataFolders::shared().setDirectoryPathForUserData(); }
    void setDirectoryPathForDownloadProducts() { DataFolders::shared().setDirectoryPathForDownloadProducts(); }
    void setDirectoryPathForDownloadReaderThemes() { DataFolders::shared().setDirectoryPathForDownloadReaderThemes(); }
    void setDirectoryPathForDownloadCorvel() { DataFolders::shared().setDirectoryPathForDownloadCorvel(); }
    void setDirectoryPathForReaderData() { DataFolders::shared().setDirectoryPathForReaderData(); }
    Result<QString> findOrCreateDirectoryForReader(const QString &baseFolder, const QString &appendPathComponent)
    {
        return DataFolders::shared().findOrCreateDirectoryForReader(baseFolder, appendPathComponent);
    }
    QString setDirectoryPathForUserDataDodizi() { return DataFolders::shared().setDirectoryPathForUserDataDodizi(); }

    void writeToFilePath(const QString &path, const SharedDictionary &dictionary)
    {
        SettingsStore::shared().writeToFilePath(path, dictionary);
    }
    void writeToFilePath(const QString &path, const QVariantMap &snapshot)
    {
        SettingsStore::shared().writeToFilePath(path, snapshot);
    }
    void flushPendingSaves() { SettingsStore::shared().flushPendingSaves(); }

    // --- session: sign-in, sign-out, automatic sign-in (core/app/DodiziManagerSession.cpp)
    void recordUserInformation(const QVariantMap &tokenReply);
    void logOutUser();
    void clearUserInformation();
    void startAutoSyncProcess();
    void logOutUserWithUpgrade(bool upgrade);
    void autoLoginWithDelay(bool withDelay);
    void proceedForLoginWithUsername(const QString &userName, const QString &password);

    // --- start-up database migrations
    // Runs the start-up database migrations (AppUpgrade) synchronously.
    void updateAppsDatabaseVersionsSchema();

    // --- unread-update counters (SessionState) ------------------------------------------
    void updateCurrentUpdatesCountWithData(const QVariant &value, const QString &key)
    {
        SessionState::shared().updateCurrentUpdatesCountWithData(value, key);
    }
    void updateCurrentUpdatesCountWithData(const QVariantMap &counts)
    {
        SessionState::shared().updateCurrentUpdatesCountWithData(counts);
    }
    void updateNotificationCount() { SessionState::shared().updateNotificationCount(); }

private:
    DodiziManager() = default;
    friend class ApplicationRoot;
};
