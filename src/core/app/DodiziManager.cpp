#include "core/app/DodiziManager.h"

#include "core/app/Language.h"
#include "core/app/SettingsKeys.h"
#include "core/util/DateFormatters.h"
#include "core/util/Device.h"
#include "core/util/Validity.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/NetworkInterfaces.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
std::mutex instanceMutex;
std::unique_ptr<DodiziManager> instance;

const QString kDataFolderName = QStringLiteral("Downloaded_Data");
} // namespace

DodiziManager::DodiziManager() = default;

DodiziManager::~DodiziManager()
{
    flushPendingSaves();
    // Queues finish their current task and stop before the state goes away.
    m_operationsQueue.reset();
    m_databaseQueue.reset();
    m_autoUnzipQueue.reset();
    m_readerDatabaseQueue.reset();
}

DodiziManager *DodiziManager::singletonInstance()
{
    std::lock_guard lock(instanceMutex);
    if (!instance)
        instance.reset(new DodiziManager);
    return instance.get();
}

void DodiziManager::resetForTesting()
{
    std::unique_ptr<DodiziManager> old;
    {
        std::lock_guard lock(instanceMutex);
        old = std::move(instance);
    }
}

SerialQueue &DodiziManager::operationsQueue()
{
    std::call_once(m_operationsOnce,
                   [this] { m_operationsQueue = std::make_unique<SerialQueue>(QStringLiteral("com.Rivette.OperationQueue")); });
    return *m_operationsQueue;
}

SerialQueue &DodiziManager::databaseQueue()
{
    std::call_once(m_databaseOnce,
                   [this] { m_databaseQueue = std::make_unique<SerialQueue>(QStringLiteral("com.Rivette.DatabaseQueue")); });
    return *m_databaseQueue;
}

SerialQueue &DodiziManager::autoUnzipQueue()
{
    std::call_once(m_unzipOnce,
                   [this] { m_autoUnzipQueue = std::make_unique<SerialQueue>(QStringLiteral("com.Rivette.AutoUnzipQueue")); });
    return *m_autoUnzipQueue;
}

SerialQueue &DodiziManager::readerDatabaseQueue()
{
    std::call_once(m_readerDbOnce, [this] {
        m_readerDatabaseQueue = std::make_unique<SerialQueue>(QStringLiteral("com.Rivette.ReaderDataBaseQueue"));
    });
    return *m_readerDatabaseQueue;
}

QString DodiziManager::domainProtocolType()
{
    return m_domainProtocolType.modify([](QString &value) {
        if (!Validity::isStringValid(value))
            value = QStringLiteral("http://");
        return value;
    });
}

QString DodiziManager::deviceUniqueID()
{
    const QString held = m_deviceUniqueID.get();
    if (Validity::isStringValid(held))
        return held;
    const QString address = Device::getMacAddress();
    if (Validity::isStringValid(address))
        m_deviceUniqueID.set(address);
    return address;
}

std::shared_ptr<DateFormatters> DodiziManager::dateFormat()
{
    return m_dateFormat.modify([](std::shared_ptr<DateFormatters> &value) {
        if (!value)
            value = std::make_shared<DateFormatters>();
        return value;
    });
}

QString DodiziManager::getIPAddress()
{
    const QString address = NetworkInterfaces::ipv4Address();
    return address.isEmpty() ? QStringLiteral("192.168.2.2") : address;
}

// ---------------------------------------------------------------------------
// Data folder layout

QString DodiziManager::findOrCreateDirectory(const QString &baseFolder, const QString &appendPathComponent,
                                             QString *error)
{
    if (baseFolder.isEmpty() || QDir::isRelativePath(baseFolder)) {
        if (error)
            *error = QStringLiteral("no folder for application data");
        return {};
    }
    QString path = QDir::cleanPath(baseFolder);
    if (!appendPathComponent.isEmpty())
        path += QLatin1Char('/') + appendPathComponent;
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir()) {
        if (error)
            *error = QStringLiteral("could not make folder %1").arg(path);
        return {};
    }
    qCInfo(lcSettings).noquote() << "Data Path :" << path;
    return path;
}

bool DodiziManager::setDirectoryPathForDownloadedData(QString *error)
{
    setDataDownloadPath({});
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QString why;
    const QString path = findOrCreateDirectory(base, kDataFolderName, &why);
    if (path.isEmpty()) {
        qCCritical(lcSettings).noquote() << "Unable to find or create application support directory:\n" << why;
        if (error)
            *error = why;
        return false;
    }
    setDataDownloadPath(path);
    return true;
}

QString DodiziManager::ensureContentFolder(const QString &suffix)
{
    const QString data = dataDownloadPath();
    if (data.isEmpty())
        return {};
    const QString path = data + suffix;
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir()) {
        qCWarning(lcSettings).noquote() << "could not make folder" << path;
        return {};
    }
    return path;
}

void DodiziManager::setDirectoryPathForUserData()
{
    setUserDataPath(ensureContentFolder(QStringLiteral("/User_Data")));
}

void DodiziManager::setDirectoryPathForDownloadProducts()
{
    setProductDownloadPath(ensureContentFolder(QStringLiteral("/content/en")));
}

void DodiziManager::setDirectoryPathForDownloadReaderThemes()
{
    setReaderThemesDownloadPath(ensureContentFolder(QStringLiteral("/content/en/UserData/ReaderThemes")));
}

void DodiziManager::setDirectoryPathForDownloadCorvel()
{
    setCorvelDownloadPath(ensureContentFolder(QStringLiteral("/content/en/UserData/Corvel")));
}

QString DodiziManager::findOrCreateDirectoryForReader(const QString &baseFolder, const QString &appendPathComponent,
                                                      QString *error)
{
    if (baseFolder.isEmpty() || QDir::isRelativePath(baseFolder))
        return {};
    QString path = QDir::cleanPath(baseFolder) + QStringLiteral("/WebKit/Databases/");
    path += appendPathComponent;
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir()) {
        if (error)
            *error = QStringLiteral("could not make folder %1").arg(path);
        return {};
    }
    return path;
}

void DodiziManager::setDirectoryPathForReaderData()
{
    setReaderDataPath({});
    // The reader's web database is a plain SQLite file the application owns,
    // so its folder lives inside the data folder.
    setReaderDataPath(findOrCreateDirectoryForReader(dataDownloadPath(), QStringLiteral("file__0")));
}

QString DodiziManager::assessmentsDownloadPath()
{
    std::call_once(m_assessmentsOnce,
                   [this] { m_assessmentsDownloadPath.set(ensureContentFolder(QStringLiteral("/Assessment"))); });
    return m_assessmentsDownloadPath.get();
}

QString DodiziManager::ensureFolderReplacingFile(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return path;
    if (info.exists() || info.isSymLink()) {
        if (!QFile::remove(path))
            qCWarning(lcSettings).noquote() << "<<<Error in removing path >>>>" << path;
    }
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir()) {
        qCWarning(lcSettings).noquote() << "could not make folder" << path;
        return {};
    }
    return path;
}

QString DodiziManager::setDirectoryPathForUserDataDodizi()
{
    const QString products = productDownloadPath();
    if (products.isEmpty())
        return {};
    return ensureFolderReplacingFile(products + QStringLiteral("/UserData"));
}

QString DodiziManager::setDirectoryPathForUserDataForProduct(const QString &productId)
{
    const QString products = productDownloadPath();
    const QString userName =
        dicAppSettings().string(CustomLocalizedString(QStringLiteral("ID_USERDETAIL_USER_NAME")));
    // Ids and user names become path components: refuse anything that could
    // leave the products folder.
    auto safeComponent = [](const QString &part) {
        return !part.isEmpty() && part != QLatin1String(".") && part != QLatin1String("..") &&
               !part.contains(QLatin1Char('/')) && !part.contains(QChar(0));
    };
    if (products.isEmpty() || !safeComponent(productId) || !safeComponent(userName))
        return {};
    return ensureFolderReplacingFile(
        QStringLiteral("%1/%2/UserData/%3/AudioRecordings").arg(products, productId, userName));
}

// ---------------------------------------------------------------------------
// Settings files

void DodiziManager::loadSettingsFile(const QString &fileName, SharedDictionary &dictionary,
                                     void (DodiziManager::*setPath)(const QString &))
{
    const QString data = dataDownloadPath();
    if (data.isEmpty())
        return;
    const QString path = data + QLatin1Char('/') + fileName;
    const Result<QVariantMap> loaded = PropertyList::readSettingsDictionary(path);
    if (loaded.code() != PropertyList::kMissing) {
        (this->*setPath)(path);
        // A damaged file (kept aside as "<name>.damaged") leaves the dictionary
        // empty; the next save replaces it.
        dictionary.replace(loaded.valueOr(QVariantMap()));
        return;
    }
    if (AtomicFile::createEmpty(path)) {
        (this->*setPath)(path);
        qCInfo(lcSettings) << "<<<<file created successfully...>>>>";
    } else {
        qCWarning(lcSettings) << "<<<<file creation failed...>>>>>";
    }
}

void DodiziManager::createSettingsPlistFile()
{
    loadSettingsFile(QString::fromLatin1(SettingsFiles::kSettings), m_dicAppSettings,
                     &DodiziManager::setStrAppSettingsPath);
}

void DodiziManager::createTenantServerConfigPlistFile()
{
    loadSettingsFile(QString::fromLatin1(SettingsFiles::kTenantConfig), m_dicTenantConfigSettings,
                     &DodiziManager::setStrTenantConfigSettingsPath);
}

void DodiziManager::createTenantModuleConfigPlistFile()
{
    loadSettingsFile(QString::fromLatin1(SettingsFiles::kTenantModuleConfig), m_dicBookshelfConfigParamInfo,
                     &DodiziManager::setStrTenantModuleConfigSettingsPath);
}

void DodiziManager::writeToFilePath(const QString &path, const SharedDictionary &dictionary)
{
    writeToFilePath(path, dictionary.snapshot());
}

void DodiziManager::writeToFilePath(const QString &path, const QVariantMap &snapshot)
{
    if (path.isEmpty()) {
        qCWarning(lcSettings) << "<<<<writeToFilePath>>>> error in writing at file path::::";
        return;
    }
    {
        std::lock_guard lock(m_saveMutex);
        m_pendingSaves.insert(path, snapshot);
    }
    // Only the latest snapshot of a path is written; a task that finds its
    // path already written by a later task or by a flush does nothing.
    operationsQueue().async([this, path] { writePendingSave(path); });
}

void DodiziManager::saveAppSettings()
{
    writeToFilePath(strAppSettingsPath(), m_dicAppSettings);
}

void DodiziManager::writePendingSave(const QString &path)
{
    // One write at a time: a flush must also wait for a write in progress.
    std::lock_guard writeLock(m_writeMutex);
    writePendingSaveLocked(path);
}

void DodiziManager::writePendingSaveLocked(const QString &path)
{
    QVariantMap snapshot;
    {
        std::lock_guard lock(m_saveMutex);
        auto it = m_pendingSaves.find(path);
        if (it == m_pendingSaves.end())
            return;
        snapshot = it.value();
        m_pendingSaves.erase(it);
    }
    if (const Status written = PropertyList::writeFile(path, snapshot); !written)
        qCWarning(lcSettings).noquote() << "<<<<writeToFilePath>>>> error in writing at file path::::"
                                        << written.message();
}

void DodiziManager::flushPendingSaves()
{
    std::lock_guard writeLock(m_writeMutex);
    QStringList paths;
    {
        std::lock_guard lock(m_saveMutex);
        paths = m_pendingSaves.keys();
    }
    for (const QString &path : paths)
        writePendingSaveLocked(path);
}
