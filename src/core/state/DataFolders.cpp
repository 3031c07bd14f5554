/*
 * Makes the application's folders on disk and records the paths of those that could be made.
 * setDirectoryPathForDownloadedData has to succeed first, because ensureContentFolder and the
 * reader data folder build on its path; the last two functions build on the products path, so they
 * also need setDirectoryPathForDownloadProducts. An empty path stands for a missing folder, and
 * later steps pass it on instead of making folders elsewhere.
 */
#include "core/state/DataFolders.h"

#include "core/state/AppState.h"
#include "core/state/SettingsStore.h"
#include "core/state/StateLog.h"
#include "core/util/LocalizedStrings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

// Shared by dataFolderIn and setDirectoryPathForDownloadedData, so the path told and the folder
// made agree.
const QString kDataFolderName = QStringLiteral("Downloaded_Data");

// Mode 0700.
constexpr QFile::Permissions kPrivateFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Keeps a folder, or a link to one; anything else at the path is deleted and a folder made in its
// place. The result is empty when no folder could be made.
QString ensureFolderReplacingFile(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return path;
    // exists() follows links and is false for one whose target is gone, so isSymLink() is needed
    // to find and remove a dangling link.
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

// Writing a file is the one test that also catches a read-only file system
// and a folder of another user.
bool canWriteIn(const QString &folder)
{
    // Qt replaces the XXXXXX with a unique ending, so no existing file is touched, and the probe
    // is deleted when it goes out of scope.
    QTemporaryFile probe(folder + QStringLiteral("/.write-test-XXXXXX"));
    return probe.open();
}

// The data folder holds the user's settings and reading data: nobody else
// reads it, whatever the umask made of it. Where nothing can be saved the
// application must not run as if it could.
Status makePrivateAndWritable(const QString &folder)
{
    // Failing to set the mode is only logged, as some file systems have no such modes; failing to
    // write is what stops the start.
    if (!QFile::setPermissions(folder, kPrivateFolder))
        qCWarning(lcSettings).noquote() << "could not make the data folder private:" << folder;
    if (!canWriteIn(folder))
        return Status::failure(QStringLiteral("the folder %1 cannot be written").arg(folder));
    return Status::success();
}

} // namespace

DataFolders &DataFolders::shared()
{
    return AppState::shared().folders();
}

Result<QString> DataFolders::findOrCreateDirectory(const QString &baseFolder, const QString &appendPathComponent)
{
    // A relative base would resolve against the current directory, so the folder would move with
    // the place the application is started from.
    if (baseFolder.isEmpty() || QDir::isRelativePath(baseFolder))
        return Result<QString>::failure(QStringLiteral("no folder for application data"));
    QString path = QDir::cleanPath(baseFolder);
    if (!appendPathComponent.isEmpty())
        path += QLatin1Char('/') + appendPathComponent;
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir())
        return Result<QString>::failure(QStringLiteral("could not make folder %1").arg(path));
    qCInfo(lcSettings).noquote() << "Data Path :" << path;
    return Result<QString>::success(path);
}

QString DataFolders::dataFolderIn(const QString &applicationFolder)
{
    return QDir::cleanPath(applicationFolder) + QLatin1Char('/') + kDataFolderName;
}

Status DataFolders::setDirectoryPathForDownloadedData()
{
    // Emptied first, so that a failure below leaves no path from an earlier call in use.
    setDataDownloadPath({});
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const Result<QString> made = findOrCreateDirectory(base, kDataFolderName);
    // The application's folder holds more than the data folder: private too.
    if (made && !QFile::setPermissions(QDir::cleanPath(base), kPrivateFolder))
        qCWarning(lcSettings).noquote() << "could not make the application folder private:" << base;
    // When the folder was not made, its failure is carried on, so the dereference of made below is
    // reached only after success.
    const Status usable = made ? makePrivateAndWritable(*made) : Status::failureOf(made);
    if (!usable) {
        qCCritical(lcSettings).noquote() << "Unable to find or create application support directory:\n"
                                         << usable.message();
        return usable;
    }
    setDataDownloadPath(*made);
    return Status::success();
}

QString DataFolders::ensureContentFolder(const QString &suffix)
{
    const QString data = dataDownloadPath();
    // Without this check the suffix alone would be an absolute path: "/User_Data" at the root of
    // the file system.
    if (data.isEmpty())
        return {};
    const QString path = data + suffix;
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir()) {
        qCWarning(lcSettings).noquote() << "could not make folder" << path;
        return {};
    }
    return path;
}

void DataFolders::setDirectoryPathForUserData()
{
    setUserDataPath(ensureContentFolder(QStringLiteral("/User_Data")));
}

void DataFolders::setDirectoryPathForDownloadProducts()
{
    setProductDownloadPath(ensureContentFolder(QStringLiteral("/content/en")));
}

void DataFolders::setDirectoryPathForDownloadReaderThemes()
{
    setReaderThemesDownloadPath(ensureContentFolder(QStringLiteral("/content/en/UserData/ReaderThemes")));
}

void DataFolders::setDirectoryPathForDownloadCorvel()
{
    setCorvelDownloadPath(ensureContentFolder(QStringLiteral("/content/en/UserData/Corvel")));
}

Result<QString> DataFolders::findOrCreateDirectoryForReader(const QString &baseFolder,
                                                            const QString &appendPathComponent)
{
    // An empty data folder path ends here as a failure, which setDirectoryPathForReaderData turns
    // into an empty reader path.
    if (baseFolder.isEmpty() || QDir::isRelativePath(baseFolder))
        return Result<QString>::failure(QStringLiteral("no folder for application data"));
    QString path = QDir::cleanPath(baseFolder) + QStringLiteral("/WebKit/Databases/");
    path += appendPathComponent;
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir())
        return Result<QString>::failure(QStringLiteral("could not make folder %1").arg(path));
    return Result<QString>::success(path);
}

void DataFolders::setDirectoryPathForReaderData()
{
    setReaderDataPath({});
    // The reader's web database is a plain SQLite file the application owns,
    // so its folder lives inside the data folder.
    setReaderDataPath(findOrCreateDirectoryForReader(dataDownloadPath(), QStringLiteral("file__0")).valueOr({}));
}

QString DataFolders::assessmentsDownloadPath()
{
    // Runs once per object and keeps whatever it gets, an empty path included, so the data folder
    // must be set before the first call. Threads that call meanwhile wait for the first to finish.
    std::call_once(m_assessmentsOnce,
                   [this] { m_assessmentsDownloadPath.set(ensureContentFolder(QStringLiteral("/Assessment"))); });
    return m_assessmentsDownloadPath.get();
}

// Stores nothing: the path is only returned, and is empty while the products folder is not set.
QString DataFolders::setDirectoryPathForUserDataDodizi()
{
    const QString products = productDownloadPath();
    if (products.isEmpty())
        return {};
    return ensureFolderReplacingFile(products + QStringLiteral("/UserData"));
}

QString DataFolders::setDirectoryPathForUserDataForProduct(const QString &productId)
{
    const QString products = productDownloadPath();
    const QString userName = SettingsStore::shared().dicAppSettings().string(
        CustomLocalizedString(QStringLiteral("ID_USERDETAIL_USER_NAME")));
    // Ids and user names become path components: refuse anything that could
    // leave the products folder.
    auto safeComponent = [](const QString &part) {
        // Only whole dangerous names are refused: "a..b" passes, while "..", "a/b" and an empty
        // name do not.
        return !part.isEmpty() && part != QLatin1String(".") && part != QLatin1String("..") &&
               !part.contains(QLatin1Char('/')) && !part.contains(QChar(0));
    };
    if (products.isEmpty() || !safeComponent(productId) || !safeComponent(userName))
        return {};
    // The three values go in with one arg call, so a "%2" inside an id is not replaced in turn.
    // With products "/d", id "42" and user "ann" the folder is
    // "/d/42/UserData/ann/AudioRecordings".
    return ensureFolderReplacingFile(
        QStringLiteral("%1/%2/UserData/%3/AudioRecordings").arg(products, productId, userName));
}
