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
    void setStrDeviceType(const QString &v) { SessionState::shared().setStrDeviceType(v); }

    // --- session flags (SessionState) -------------------------------------------
    bool isUserLoggedIn() const { return SessionState::shared().isUserLoggedIn(); }
    void setIsUserLoggedIn(bool v) { SessionState::shared().setIsUserLoggedIn(v); }
    bool isSynchingInProgress() const { return SessionState::shared().isSynchingInProgress(); }
    void setIsSyncOnly(bool v) { SessionState::shared().setIsSyncOnly(v); }
    bool isAppUpdatingProcess() const { return SessionState::shared().isAppUpdatingProcess(); }
    void setIsAppUpdatingProcess(bool v) { SessionState::shared().setIsAppUpdatingProcess(v); }

    // --- user (SessionState) ---------------------------------------------------------
    QString strToken() const { return SessionState::shared().strToken(); }
    void setStrToken(const QString &v) { SessionState::shared().setStrToken(v); }
    void setStrUserName(const QString &v) { SessionState::shared().setStrUserName(v); }
    QString strPassword() const { return SessionState::shared().strPassword(); }
    void setStrPassword(const QString &v) { SessionState::shared().setStrPassword(v); }

    // --- folders (DataFolders) -----------------------------------------------------
    QString dataDownloadPath() const { return DataFolders::shared().dataDownloadPath(); }

    // --- settings files (SettingsStore) ------------------------------------------------
    SharedDictionary &dicAppSettings() { return SettingsStore::shared().dicAppSettings(); }
    QString strAppSettingsPath() const { return SettingsStore::shared().strAppSettingsPath(); }

    // --- filters (FilterState) -------------------------------------------------------
    void setDicFilterInfo(const QVariantMap &v) { FilterState::shared().setDicFilterInfo(v); }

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

    void writeToFilePath(const QString &path, const SharedDictionary &dictionary)
    {
        SettingsStore::shared().writeToFilePath(path, dictionary);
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

private:
    DodiziManager() = default;
    friend class ApplicationRoot;
};
