/*
 * Loads the settings files and the start-up configuration into shared dictionaries, and writes
 * changed dictionaries back in the background. Loading a file also sets its path, and a save with
 * an empty path is dropped, so loading comes before saving. A save puts its snapshot into
 * m_pendingSaves and queues a task; that task, or a flush, takes the snapshot out and writes it.
 * m_writeMutex is held during file writes and is locked before m_saveMutex, which guards only the
 * map, so a caller that saves does not wait for the disk.
 */
#include "core/state/SettingsStore.h"

#include "core/state/AppState.h"
#include "core/state/DataFolders.h"
#include "core/state/SettingsKeys.h"
#include "core/state/StateLog.h"
#include "platform/AtomicFile.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "platform/SerialQueue.h"
#include "platform/XmlDictionary.h"

#include <QFileInfo>

namespace {

// Names absent from the section are removed, so a second parse leaves no value of the first
// behind. Values are stored as text: a number 1 becomes "1".
void copyKeys(SharedDictionary &table, const QVariantMap &section, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QString name = QString::fromLatin1(key);
        const QVariant value = section.value(name);
        if (value.isValid())
            table.setValue(name, value.toString());
        else
            table.remove(name);
    }
}

} // namespace

SettingsStore &SettingsStore::shared()
{
    return AppState::shared().settings();
}

SettingsStore::SettingsStore(SerialQueue &saveQueue) : m_saveQueue(saveQueue) {}

SettingsStore::~SettingsStore()
{
    // The waiting snapshots live in this object and would be lost with it.
    flushPendingSaves();
}

void SettingsStore::parsePathConfig()
{
    using namespace PathConfigKeys;
    const QString path = Bundle::pathForResource(QStringLiteral("PathConfig"), QStringLiteral("xml"));
    if (path.isEmpty())
        return;
    const auto document = XmlDictionary::fromFile(path);
    if (!document)
        return;
    // Up to here a failure leaves the table untouched. From here a missing section reads as an
    // empty map and removes its listed keys; keys in neither list, such as kStorageHosts, are left
    // alone.
    SharedDictionary &table = dicParseXMLElements();
    // The configuration host and its http switch are one per build; they live in "AppInfo" too.
    copyKeys(table, document->value(QStringLiteral("AppInfo")).toMap(),
             {kAppName, kDeviceType, kAppID, kConfigurationHost, kAllowLoopbackHttp, kPublicSiteHost});
    copyKeys(table, document->value(QStringLiteral("Settings")).toMap(),
             {kLoginViewVisibilty, kRegisterUserVisibilty, kForgotPasswordVisibilty, kLoginWithCleverVisibility,
              kLoginWithDunmereSSOVisibility, kLoginWithORTAVisibility, kPoweredByLinkVisibility,
              kReaderAudioRecorderTeacherSubmissionVisibility});
}

void SettingsStore::loadSettingsFile(const QString &fileName, SharedDictionary &dictionary, SharedString &pathValue)
{
    const QString data = DataFolders::shared().dataDownloadPath();
    if (data.isEmpty())
        return;
    const QString path = data + QLatin1Char('/') + fileName;
    const Result<QVariantMap> loaded = PropertyList::readSettingsDictionary(path);
    // Only a missing file leads to creating one. Any other failure still sets the path, so that
    // later saves have a place to go.
    if (loaded.code() != PropertyList::kMissing) {
        pathValue.set(path);
        // A damaged file (kept aside as "<name>.damaged") leaves the dictionary
        // empty; the next save replaces it.
        dictionary.replace(loaded.valueOr(QVariantMap()));
        return;
    }
    // The path is set only once the file exists. If creation fails it keeps its earlier value, and
    // while that is empty writeToFilePath refuses the save.
    if (AtomicFile::createEmpty(path)) {
        pathValue.set(path);
        qCInfo(lcSettings) << "Settings file created:" << fileName;
    } else {
        qCWarning(lcSettings) << "Settings file not created:" << fileName;
    }
}

void SettingsStore::createSettingsPlistFile()
{
    loadSettingsFile(QString::fromLatin1(SettingsFiles::kSettings), m_dicAppSettings, m_strAppSettingsPath);
}

void SettingsStore::createTenantServerConfigPlistFile()
{
    loadSettingsFile(QString::fromLatin1(SettingsFiles::kTenantConfig), m_dicTenantConfigSettings,
                     m_strTenantConfigSettingsPath);
}

void SettingsStore::createTenantModuleConfigPlistFile()
{
    loadSettingsFile(QString::fromLatin1(SettingsFiles::kTenantModuleConfig), m_dicBookshelfConfigParamInfo,
                     m_strTenantModuleConfigSettingsPath);
}

void SettingsStore::writeToFilePath(const QString &path, const SharedDictionary &dictionary)
{
    writeToFilePath(path, dictionary.snapshot());
}

void SettingsStore::writeToFilePath(const QString &path, const QVariantMap &snapshot)
{
    if (path.isEmpty()) {
        qCWarning(lcSettings) << "Settings not saved: no file path";
        return;
    }
    {
        // The snapshot must be in the map before the task is queued, or the task could run first
        // and find nothing. If snapshots A and B of one path arrive before the queue runs, B
        // replaces A, the first task writes B and the second returns.
        std::lock_guard lock(m_saveMutex);
        m_pendingSaves.insert(path, snapshot);
    }
    // Only the latest snapshot of a path is written; a task that finds its
    // path already written by a later task or by a flush does nothing.
    m_saveQueue.async([this, path] { writePendingSave(path); });
}

void SettingsStore::saveAppSettings()
{
    writeToFilePath(strAppSettingsPath(), m_dicAppSettings);
}

void SettingsStore::writePendingSave(const QString &path)
{
    // One write at a time: a flush must also wait for a write in progress.
    std::lock_guard writeLock(m_writeMutex);
    writePendingSaveLocked(path);
}

// The caller must hold m_writeMutex. It is not recursive, so flushPendingSaves calls this method
// and not writePendingSave, which would lock it again.
void SettingsStore::writePendingSaveLocked(const QString &path)
{
    QVariantMap snapshot;
    {
        std::lock_guard lock(m_saveMutex);
        auto it = m_pendingSaves.find(path);
        if (it == m_pendingSaves.end())
            return;
        // Taken out before the write, so a newer snapshot arriving meanwhile gets its own entry
        // and is not erased with this one. A failed write is only logged: the entry is gone, and
        // the next save of that path is the next attempt.
        snapshot = it.value();
        m_pendingSaves.erase(it);
    }
    if (const Status written = PropertyList::writeFile(path, snapshot); !written)
        qCWarning(lcSettings).noquote() << QStringLiteral("Settings not saved to %1:").arg(QFileInfo(path).fileName())
                                        << written.message();
}

void SettingsStore::flushPendingSaves()
{
    std::lock_guard writeLock(m_writeMutex);
    QStringList paths;
    {
        std::lock_guard lock(m_saveMutex);
        // The paths are copied because writing each one locks m_saveMutex again and erases from
        // the map. A save arriving after this copy is left to its own queued task, unless its path
        // is in the list.
        paths = m_pendingSaves.keys();
    }
    for (const QString &path : paths)
        writePendingSaveLocked(path);
}
