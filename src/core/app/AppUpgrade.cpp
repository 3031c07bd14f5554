#include "core/app/AppUpgrade.h"

#include "core/app/AppLog.h"
#include "core/app/DodiziManager.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/productdb/ProductDbUpgrade.h"
#include "core/readerdb/DatabaseReaderConnect.h"
#include "core/readerdb/ReaderDbUpgrade.h"
#include "core/services/SyncManager.h"
#include "core/services/UtilityNetwork.h"
#include "core/state/DataFolders.h"
#include "core/ui/KLAlert.h"
#include "core/ui/UiServices.h"
#include "core/ui/UtilityLoaders.h"
#include "core/util/DatabaseFileCheck.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/Validity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

struct Names
{
    QString folder;
    QString name;
    QString extension;

    QString live() const { return QDir(folder).filePath(name + QLatin1Char('.') + extension); }
    QString copy() const { return QDir(folder).filePath(name + QStringLiteral("_copy.") + extension); }
};

// Brings the file's WAL into the file and lets go of every idle connection to
// it, so that nothing of ours holds the old file across the copy and the swap.
void checkpointFile(const QString &path)
{
    {
        Sqlite::Connection connection;
        if (connection.open(path, Sqlite::OpenMode::ReadWrite))
            (void)connection.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    Sqlite::Connection::closePooled(path);
}

} // namespace

AppUpgrade::AppUpgrade()
    : logOutUserWithUpgrade([](bool upgrade) { DodiziManager::singletonInstance()->logOutUserWithUpgrade(upgrade); })
{
}

qint64 AppUpgrade::applicationSchemaVersion()
{
    return Utility::versionNumberFromString(QStringLiteral("2.00.0"));
}

namespace {

Names namesOf(int database)
{
    switch (database) {
    case 0:
        return {DataFolders::shared().dataDownloadPath(), QStringLiteral("Dodizi"), QStringLiteral("sqlite")};
    case 1:
        return {DataFolders::shared().readerDataPath(), QStringLiteral("0000000000000001"), QStringLiteral("db")};
    default:
        return {DataFolders::shared().dataDownloadPath(), QStringLiteral("AnnotationFilesData"), QStringLiteral("db")};
    }
}

// The tables every schema version of the database has had; later ones come
// with the steps.
QStringList tablesOfEveryVersion(int database)
{
    if (database == 0)
        return {QStringLiteral("Products"), QStringLiteral("PurchasedProducts"), QStringLiteral("Product_Collection"),
                QStringLiteral("Reader_Types")};
    return {QStringLiteral("ProductInformation"), QStringLiteral("ProductTinCanInformation")};
}

// The product pictures in the data folder mark the products a synchronisation
// takes as stored: one whose pictures are there is only updated, never
// inserted. With the product database replaced they are removed, so the next
// synchronisation stores every assigned product again (and fetches its
// pictures); it is made due now.
void clearShelfSyncMarks()
{
    const QString folder = DataFolders::shared().dataDownloadPath();
    static const QRegularExpression picture(QStringLiteral("^[0-9]+_(GRID|LIST)_THUMBNAIL\\.png$"));
    int removed = 0;
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("*_THUMBNAIL.png")}, QDir::Files | QDir::System | QDir::Hidden);
    for (const QString &name : names) {
        if (!picture.match(name).hasMatch())
            continue;
        if (QFile::remove(QDir(folder).filePath(name)))
            ++removed;
        else
            qCWarning(lcApp).noquote() << "Product picture" << name << "not removed";
    }
    SyncManager::resetSyncTime();
    qCInfo(lcApp) << "Product database replaced:" << removed
                  << "product pictures removed, the next synchronisation stores every product again";
}

// True when the file at path was damaged and is now kept as "<name>.damaged".
bool setAsideIfDamaged(const QString &path, const QStringList &tables)
{
    return QFileInfo::exists(path) && DatabaseFileCheck::setAsideIfDamaged(path, tables, lcApp(), "database") ==
                                          DatabaseFileCheck::Outcome::SetAside;
}

} // namespace

void AppUpgrade::updateDatabaseSchema()
{
    const qint64 version = applicationSchemaVersion();
    logoutUser = true;
    isOperationSuccessful = copyDatabaseDodizi();
    if (isOperationSuccessful)
        isOperationSuccessful = updateDatabaseDodizi(version);
    if (isOperationSuccessful) {
        isOperationSuccessful = copyDatabaseJavaScript();
        if (isOperationSuccessful)
            isOperationSuccessful = updateDatabaseJavaScript(version);
    }
    if (isOperationSuccessful) {
        isOperationSuccessful = copyDatabaseAnnotationFilesData();
        if (isOperationSuccessful)
            isOperationSuccessful = updateDatabaseAnnotationFilesData(version);
    }
    if (productDataReset) {
        clearShelfSyncMarks();
        // Once, for the file replaced by this run; the session stays.
        KLAlert::displayAlert(DodiziManager::singletonInstance()->strAppName(),
                              CustomLocalizedString("ID_PRODUCT_DATA_RESET_MESSAGE"),
                              CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
        productDataReset = false;
    }
    if (readerDataReset) {
        // Once, for the file replaced by this run; the session stays.
        KLAlert::displayAlert(DodiziManager::singletonInstance()->strAppName(),
                              CustomLocalizedString("ID_READER_DATA_RESET_MESSAGE"),
                              CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
        readerDataReset = false;
    }
    if (shouldRequireAppUpgrade) {
        // No screen exists yet at start-up: the loader then has no host.
        if (ScreenPlatform *screens = UiServices::screens(); screens && screens->mainContentView())
            Utility::startHSLoaderInView(screens->mainContentView());
        if (logOutUserWithUpgrade)
            logOutUserWithUpgrade(isDelayRequired);
        shouldRequireAppUpgrade = false;
    }
}

bool AppUpgrade::copyDatabaseDodizi()
{
    return copyDatabase(Database::Product);
}

bool AppUpgrade::copyDatabaseJavaScript()
{
    return copyDatabase(Database::Reader);
}

bool AppUpgrade::copyDatabaseAnnotationFilesData()
{
    return copyDatabase(Database::AnnotationFiles);
}

bool AppUpgrade::updateDatabaseDodizi(qint64 version)
{
    return updateDatabase(Database::Product, version);
}

bool AppUpgrade::updateDatabaseJavaScript(qint64 version)
{
    return updateDatabase(Database::Reader, version);
}

bool AppUpgrade::updateDatabaseAnnotationFilesData(qint64 version)
{
    return updateDatabase(Database::AnnotationFiles, version);
}

qint64 AppUpgrade::queryDatabaseVersion(Sqlite::Connection &connection)
{
    return readDatabaseVersion(connection).value_or(0);
}

std::optional<qint64> AppUpgrade::readDatabaseVersion(Sqlite::Connection &connection)
{
    Sqlite::Statement statement = connection.prepare(QStringLiteral("PRAGMA user_version"));
    if (!statement.isValid()) {
        qCWarning(lcApp, "ERROR Preparing: , %s", qUtf8Printable(connection.errorMessage()));
        return std::nullopt;
    }
    if (!statement.next())
        return std::nullopt;
    return qint64(qint32(statement.int64Value(0)));
}

bool AppUpgrade::copyDatabase(Database database)
{
    const Names names = namesOf(int(database));
    QString &workPath = database == Database::Product  ? dodiziDBFilePath
                        : database == Database::Reader ? javaScriptDBFilePath
                                                       : annotationDBFilePath;
    if (names.folder.isEmpty())
        return false;
    const QString live = names.live();
    // A damaged file is set aside before anything reads its version
    // (unreadable bytes are no old schema); the ready-made one takes its place below.
    if (database != Database::AnnotationFiles && setAsideIfDamaged(live, tablesOfEveryVersion(int(database)))) {
        if (database == Database::Reader)
            readerDataReset = true;
        else
            productDataReset = true;
    }
    if (QFileInfo::exists(live)) {
        // What the WAL holds goes into the file first, so that the file's
        // bytes are the whole database and the old WAL cannot outlive the swap.
        if (database == Database::Product)
            DatabaseConnect::checkpoint();
        else
            checkpointFile(live);
        if (const Status copied = Sqlite::copyDatabaseFile(live, names.copy()); !copied) {
            qCWarning(lcApp, "Failed to create writable database file with message '%s'.",
                      qUtf8Printable(copied.message()));
            return false;
        }
        workPath = names.copy();
        return true;
    }
    switch (database) {
    case Database::Product:
        workPath = DatabaseConnect::connectToDatabase();
        return !workPath.isEmpty();
    case Database::Reader:
        workPath = DatabaseReaderConnect::connectToDatabase();
        return !workPath.isEmpty();
    case Database::AnnotationFiles:
        workPath.clear();
        return true;
    }
    return false;
}

bool AppUpgrade::updateDatabase(Database database, qint64 version)
{
    const Names names = namesOf(int(database));
    const QString workPath = database == Database::Product  ? dodiziDBFilePath
                             : database == Database::Reader ? javaScriptDBFilePath
                                                            : annotationDBFilePath;
    if (database == Database::AnnotationFiles && !Validity::isStringValid(workPath))
        return false;

    bool success = true;
    bool committed = false;
    {
        Sqlite::Connection connection;
        if (!connection.open(workPath, Sqlite::OpenMode::ReadWrite)) {
            qCWarning(lcApp, "Database %s not opened", qUtf8Printable(QFileInfo(workPath).fileName()));
            return true;
        }
        const std::optional<qint64> read = readDatabaseVersion(connection);
        if (!read) {
            // Left as it is: a file whose version cannot be read is no old schema.
            qCWarning(lcApp, "Database %s: version not read", qUtf8Printable(QFileInfo(workPath).fileName()));
            return true;
        }
        qint64 stored = *read;
        // An annotation-files database never stamped is one of 1.82.
        if (database == Database::AnnotationFiles && stored == 0)
            stored = 182;
        if (stored > version) {
            KLAlert::displayAlert(DodiziManager::singletonInstance()->strAppName(),
                                  CustomLocalizedString("ID_ERROR_REINSTALL"),
                                  CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
            qCWarning(lcApp, "Database Path For Another Application = %s", qUtf8Printable(workPath));
            return true;
        }
        if (stored == version) {
            if (database == Database::Product)
                qCInfo(lcApp, "Dodizi Database already updated with latest verison.");
            else
                qCInfo(lcApp, "Reader Database already updated with latest verison.");
            return true;
        }
        if (logoutUser) {
            isDelayRequired = stored > 2;
            shouldRequireAppUpgrade = true;
            logoutUser = false;
        }
        // The steps and the stamp commit together or not at all.
        Sqlite::Transaction transaction(connection);
        if (const Status begun = transaction.begin(); !begun) {
            qCWarning(lcApp, "Database %s not upgraded: %s", qUtf8Printable(names.live()),
                      qUtf8Printable(begun.message()));
            return false;
        }
        switch (database) {
        case Database::Product:
            success = ProductDbUpgrade::runSteps(connection, stored);
            break;
        case Database::Reader:
            success = ReaderDbUpgrade::runReaderSteps(connection, stored);
            break;
        case Database::AnnotationFiles:
            success = ReaderDbUpgrade::runAnnotationFilesSteps(connection, stored);
            break;
        }
        if (success) {
            if (const Status stamped = connection.execute(QStringLiteral("PRAGMA user_version = %1").arg(version));
                !stamped) {
                qCWarning(lcApp, "Database %s not stamped: %s", qUtf8Printable(names.live()),
                          qUtf8Printable(stamped.message()));
                success = false;
            }
        }
        if (success) {
            if (const Status done = transaction.commit(); !done) {
                qCWarning(lcApp, "Database %s not committed: %s", qUtf8Printable(names.live()),
                          qUtf8Printable(done.message()));
                success = false;
            }
        }
        if (!success)
            transaction.rollback();
        committed = success;
    }
    if (!committed || !workPath.contains(QLatin1String("_copy")))
        return success;

    // Only a committed copy replaces the live file; no connection of ours
    // keeps the old one, and its journal files go with it.
    const QString live = names.live();
    Sqlite::Connection::closePooled(live);
    Sqlite::Connection::closePooled(workPath);
    if (::rename(QFile::encodeName(workPath).constData(), QFile::encodeName(live).constData()) != 0) {
        qCWarning(lcApp, "%s", std::strerror(errno));
        return true;
    }
    Sqlite::removeJournalFiles(live);
    return true;
}
