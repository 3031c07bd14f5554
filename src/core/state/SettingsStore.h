#pragma once

#include "platform/SharedValue.h"

#include <QHash>
#include <QString>
#include <QVariantMap>

#include <mutex>

class SerialQueue;

// The three settings files ("Settings", "TenantConfig", "TenantModuleConfig")
// as shared dictionaries with their paths, the start-up configuration table,
// the offered languages, and the save queue: a save takes a snapshot on the
// caller's thread and writes it atomically on the operations queue; only the
// latest snapshot of a file is written.
class SettingsStore
{
public:
    static SettingsStore &shared();

    explicit SettingsStore(SerialQueue &saveQueue);
    ~SettingsStore();

    // --- start-up configuration ("PathConfig.xml") and languages -------------
    SharedDictionary &dicParseXMLElements() { return m_dicParseXMLElements; }
    // Reads the bundle's start-up configuration into dicParseXMLElements.
    void parsePathConfig();
    SharedDictionary &dicLangaugeName() { return m_dicLangaugeName; }

    // --- settings files --------------------------------------------------------
    SharedDictionary &dicAppSettings() { return m_dicAppSettings; }
    QString strAppSettingsPath() const { return m_strAppSettingsPath.get(); }
    void setStrAppSettingsPath(const QString &v) { m_strAppSettingsPath.set(v); }
    SharedDictionary &dicTenantConfigSettings() { return m_dicTenantConfigSettings; }
    QString strTenantConfigSettingsPath() const { return m_strTenantConfigSettingsPath.get(); }
    void setStrTenantConfigSettingsPath(const QString &v) { m_strTenantConfigSettingsPath.set(v); }
    SharedDictionary &dicBookshelfConfigParamInfo() { return m_dicBookshelfConfigParamInfo; }
    QString strTenantModuleConfigSettingsPath() const { return m_strTenantModuleConfigSettingsPath.get(); }
    void setStrTenantModuleConfigSettingsPath(const QString &v) { m_strTenantModuleConfigSettingsPath.set(v); }

    // Load each file from the data folder into its dictionary (made empty
    // when missing); nothing without a data folder.
    void createSettingsPlistFile();
    void createTenantServerConfigPlistFile();
    void createTenantModuleConfigPlistFile();

    // Saves a snapshot of the dictionary, taken now on the caller's thread, to
    // the path; the write runs later on the operations queue, atomically.
    void writeToFilePath(const QString &path, const SharedDictionary &dictionary);
    void writeToFilePath(const QString &path, const QVariantMap &snapshot);
    // Shorthand for saving the settings dictionary to its file.
    void saveAppSettings();
    // Writes every save still waiting, on the calling thread (called at quit).
    void flushPendingSaves();

private:
    void loadSettingsFile(const QString &fileName, SharedDictionary &dictionary, SharedString &path);
    void writePendingSave(const QString &path);
    void writePendingSaveLocked(const QString &path);

    SerialQueue &m_saveQueue;
    SharedDictionary m_dicParseXMLElements, m_dicLangaugeName;
    SharedDictionary m_dicAppSettings, m_dicTenantConfigSettings, m_dicBookshelfConfigParamInfo;
    SharedString m_strAppSettingsPath, m_strTenantConfigSettingsPath, m_strTenantModuleConfigSettingsPath;

    // Latest snapshot waiting to be written, per path.
    std::mutex m_saveMutex;
    QHash<QString, QVariantMap> m_pendingSaves;
    std::mutex m_writeMutex;
};
