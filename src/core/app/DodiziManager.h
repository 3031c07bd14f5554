#pragma once

#include "platform/SerialQueue.h"
#include "platform/SharedValue.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <QHash>

class DateFormatters;

// The process-wide state object. Other areas read and change its properties
// directly; containers are handed out as shared, lock-guarded values (see
// SharedValue) because the main queue and the serial queues all reach them.
class DodiziManager
{
public:
    static DodiziManager *singletonInstance();
    // Drops the object so the next singletonInstance() starts afresh (tests).
    static void resetForTesting();

    // --- serial queues, made on first read --------------------------------
    SerialQueue &operationsQueue();
    SerialQueue &databaseQueue();
    SerialQueue &autoUnzipQueue();
    SerialQueue &readerDatabaseQueue();

    // --- start-up configuration and identity -------------------------------
    SharedDictionary &dicParseXMLElements() { return m_dicParseXMLElements; }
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

    // --- folders (empty until made) -----------------------------------------
    QString dataDownloadPath() const { return m_dataDownloadPath.get(); }
    void setDataDownloadPath(const QString &v) { m_dataDownloadPath.set(v); }
    QString productDownloadPath() const { return m_productDownloadPath.get(); }
    void setProductDownloadPath(const QString &v) { m_productDownloadPath.set(v); }
    QString readerThemesDownloadPath() const { return m_readerThemesDownloadPath.get(); }
    void setReaderThemesDownloadPath(const QString &v) { m_readerThemesDownloadPath.set(v); }
    QString corvelDownloadPath() const { return m_corvelDownloadPath.get(); }
    void setCorvelDownloadPath(const QString &v) { m_corvelDownloadPath.set(v); }
    QString userDataPath() const { return m_userDataPath.get(); }
    void setUserDataPath(const QString &v) { m_userDataPath.set(v); }
    QString readerDataPath() const { return m_readerDataPath.get(); }
    void setReaderDataPath(const QString &v) { m_readerDataPath.set(v); }
    // Made with its folder on first read.
    QString assessmentsDownloadPath();

    // --- settings files --------------------------------------------------------
    SharedDictionary &dicLangaugeName() { return m_dicLangaugeName; }
    SharedDictionary &dicAppSettings() { return m_dicAppSettings; }
    QString strAppSettingsPath() const { return m_strAppSettingsPath.get(); }
    void setStrAppSettingsPath(const QString &v) { m_strAppSettingsPath.set(v); }
    SharedDictionary &dicTenantConfigSettings() { return m_dicTenantConfigSettings; }
    QString strTenantConfigSettingsPath() const { return m_strTenantConfigSettingsPath.get(); }
    void setStrTenantConfigSettingsPath(const QString &v) { m_strTenantConfigSettingsPath.set(v); }
    SharedDictionary &dicBookshelfConfigParamInfo() { return m_dicBookshelfConfigParamInfo; }
    QString strTenantModuleConfigSettingsPath() const { return m_strTenantModuleConfigSettingsPath.get(); }
    void setStrTenantModuleConfigSettingsPath(const QString &v) { m_strTenantModuleConfigSettingsPath.set(v); }

    // --- filters, reader configuration, links ----------------------------------
    // dicFilterInfo and dicExternalLinkInfo are copied on set (values, so always).
    QVariantMap dicFilterInfo() const { return m_dicFilterInfo.get(); }
    void setDicFilterInfo(const QVariantMap &v) { m_dicFilterInfo.set(v); }
    SharedDictionary &dicFilterSelectionInfo() { return m_dicFilterSelectionInfo; }
    SharedStringList &arrFilterSelectionOrder() { return m_arrFilterSelectionOrder; }
    SharedDictionary &dicFilterForSQLQuery() { return m_dicFilterForSQLQuery; }
    QVariantMap dicReaderConfigParamInfo() const { return m_dicReaderConfigParamInfo.get(); }
    void setDicReaderConfigParamInfo(const QVariantMap &v) { m_dicReaderConfigParamInfo.set(v); }
    QVariantMap dicExternalLinkInfo() const { return m_dicExternalLinkInfo.get(); }
    void setDicExternalLinkInfo(const QVariantMap &v) { m_dicExternalLinkInfo.set(v); }
    SharedDictionary &dicReaderVersion() { return m_dicReaderVersion; }

    // --- sign-in option switches (start-up configuration) -------------------------
    QString strLoginViewVisibilty() const { return m_strLoginViewVisibilty.get(); }
    QString strRegisterUserVisibilty() const { return m_strRegisterUserVisibilty.get(); }
    QString strForgotPasswordVisibilty() const { return m_strForgotPasswordVisibilty.get(); }
    QString strLoginWithCleverVisibility() const { return m_strLoginWithCleverVisibility.get(); }
    QString strLoginWithORTAVisibility() const { return m_strLoginWithORTAVisibility.get(); }
    QString strPoweredByLinkVisibility() const { return m_strPoweredByLinkVisibility.get(); }
    QString strLoginWithDunmereSSOVisibility() const { return m_strLoginWithDunmereSSOVisibility.get(); }

    // --- counters, notifications, hidden web view --------------------------------
    SharedDictionary &dicCurrentUpdatesCountData() { return m_dicCurrentUpdatesCountData; }
    SharedList &arrNotificationObjects() { return m_arrNotificationObjects; }
    QObject *appBgWebView() const { return m_appBgWebView; }
    void setAppBgWebView(QObject *v) { m_appBgWebView = v; }

    // The shared date formatters, made on first read.
    std::shared_ptr<DateFormatters> dateFormat();
    void setDateFormat(std::shared_ptr<DateFormatters> v) { m_dateFormat.set(std::move(v)); }

    // The IPv4 address of the network interface in use, "192.168.2.2" when none.
    QString getIPAddress();

    // --- start-up configuration file ---------------------------------------------
    void parsePathConfig();
    // Refreshes the sign-in switches; with a module configuration, stores and
    // saves its "AppSettings"/"APP_OBJECT" map.
    void setMultiTenantData(const std::optional<QVariantMap> &moduleConfiguration);

    // --- data folder and settings files -----------------------------------------
    // Makes the data folder; false (with a message in *error) when there is
    // none: the application must not run on relative paths.
    bool setDirectoryPathForDownloadedData(QString *error = nullptr);
    QString findOrCreateDirectory(const QString &baseFolder, const QString &appendPathComponent,
                                  QString *error = nullptr);
    void createSettingsPlistFile();
    void createTenantServerConfigPlistFile();
    void createTenantModuleConfigPlistFile();
    void setDirectoryPathForUserData();
    void setDirectoryPathForDownloadProducts();
    void setDirectoryPathForDownloadReaderThemes();
    void setDirectoryPathForDownloadCorvel();
    void setDirectoryPathForReaderData();
    QString findOrCreateDirectoryForReader(const QString &baseFolder, const QString &appendPathComponent,
                                           QString *error = nullptr);
    QString setDirectoryPathForUserDataDodizi();
    QString setDirectoryPathForUserDataForProduct(const QString &productId);

    // Saves a snapshot of the dictionary, taken now on the caller's thread, to
    // the path; the write runs later on the operations queue, atomically.
    void writeToFilePath(const QString &path, const SharedDictionary &dictionary);
    void writeToFilePath(const QString &path, const QVariantMap &snapshot);
    // Shorthand for saving the settings dictionary to its file.
    void saveAppSettings();
    // Writes every save still waiting, on the calling thread (called at quit).
    void flushPendingSaves();

    // --- session: sign-in, sign-out, automatic sign-in (core/app/DodiziManagerSession.cpp)
    void recordUserInformation(const QVariantMap &tokenReply);
    void logOutUser();
    void clearUserInformation();
    void startAutoSyncProcess();
    void logOutUserWithUpgrade(bool upgrade);
    void autoLoginWithDelay(bool withDelay);
    void proceedForLoginWithUsername(const QString &userName, const QString &password);

    // --- reader engine, reader data, learning records (core/app/DodiziManagerRuntime.cpp)
    // Runs the start-up database migrations (AppUpgrade) synchronously.
    void updateAppsDatabaseVersionsSchema();
    void initDatabaseInstanceThroughJavaScript();
    void moveReaderToAppPathWithCompletion(const std::function<void(bool)> &completion);
    void initiateReaderUpdateProcessWithExistingData(bool existingData);
    void setReaderVersionInDBWithCompletion(const std::function<void()> &completion);
    void syncAndGetReaderDataWithServer();
    void syncReaderDataWithServerWithCompletion(const std::function<void()> &completion);
    void syncTinCanInit();
    void syncTinCanDataWithServer();

    // --- unread-update counters (core/app/DodiziManagerCounters.cpp)
    // Replaces the counters by the entries stored under "CurrentUpdatesCount".
    void initializeCurrentUpdatesCount();
    // Sets one counter at once (an absent value removes it); then, on the main
    // queue, stores a copy in the settings, saves them and announces.
    void updateCurrentUpdatesCountWithData(const QVariant &value, const QString &key);
    // On the main queue: merges the entries into the counters, stores, saves, announces.
    void updateCurrentUpdatesCountWithData(const QVariantMap &counts);
    // Emits UpdateNotifier::updateNotificationCount on the caller's thread.
    void updateNotificationCount();

private:
    DodiziManager();
    ~DodiziManager();
    friend struct std::default_delete<DodiziManager>;

    QString ensureContentFolder(const QString &suffix);
    QString ensureFolderReplacingFile(const QString &path);
    void loadSettingsFile(const QString &fileName, SharedDictionary &dictionary,
                          void (DodiziManager::*setPath)(const QString &));
    void writePendingSave(const QString &path);
    void writePendingSaveLocked(const QString &path);
    void storeCurrentUpdatesCount();

    std::once_flag m_operationsOnce, m_databaseOnce, m_unzipOnce, m_readerDbOnce;
    std::unique_ptr<SerialQueue> m_operationsQueue, m_databaseQueue, m_autoUnzipQueue, m_readerDatabaseQueue;

    SharedDictionary m_dicParseXMLElements;
    SharedString m_strEmbeddedAppID, m_strAppName, m_strDeviceType;
    std::atomic<bool> m_isUserLoggedIn{false}, m_isSynchingInProgress{false}, m_isSyncOnly{false},
        m_isProductBeingClosed{false}, m_isAppUpdatingProcess{false};
    SharedString m_domainProtocolType, m_deviceUniqueID;
    SharedString m_strToken, m_strUserName, m_strPassword, m_strReaderUpdateVersion;
    SharedString m_dataDownloadPath, m_productDownloadPath, m_readerThemesDownloadPath, m_corvelDownloadPath,
        m_userDataPath, m_readerDataPath;
    std::once_flag m_assessmentsOnce;
    SharedString m_assessmentsDownloadPath;
    SharedDictionary m_dicLangaugeName, m_dicAppSettings, m_dicTenantConfigSettings, m_dicBookshelfConfigParamInfo;
    SharedString m_strAppSettingsPath, m_strTenantConfigSettingsPath, m_strTenantModuleConfigSettingsPath;
    SharedValue<QVariantMap> m_dicFilterInfo, m_dicReaderConfigParamInfo, m_dicExternalLinkInfo;
    SharedDictionary m_dicFilterSelectionInfo, m_dicFilterForSQLQuery, m_dicReaderVersion;
    SharedStringList m_arrFilterSelectionOrder;
    SharedString m_strLoginViewVisibilty, m_strRegisterUserVisibilty, m_strForgotPasswordVisibilty,
        m_strLoginWithCleverVisibility, m_strLoginWithORTAVisibility, m_strPoweredByLinkVisibility,
        m_strLoginWithDunmereSSOVisibility;
    SharedDictionary m_dicCurrentUpdatesCountData;
    SharedList m_arrNotificationObjects;
    QPointer<QObject> m_appBgWebView;
    SharedValue<std::shared_ptr<DateFormatters>> m_dateFormat;

    // Latest snapshot waiting to be written, per path.
    std::mutex m_saveMutex;
    QHash<QString, QVariantMap> m_pendingSaves;
    std::mutex m_writeMutex;
};
