#pragma once

#include "platform/Result.h"
#include "platform/SharedValue.h"

#include <QString>

#include <mutex>

// The data folder ("Downloaded_Data" in the application data location) and
// the folders inside it. Every path is empty until its folder is made.
class DataFolders
{
public:
    static DataFolders &shared();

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

    // The data folder's path in the application folder (the application data location); nothing is made.
    static QString dataFolderIn(const QString &applicationFolder);

    // Makes the data folder, private to the user (mode 0700, also when it
    // existed) as is the application folder it lies in, and checks that it can be written. A failure carries the
    // message for the user: the application must not run on relative paths or
    // on a folder where nothing would be saved.
    Status setDirectoryPathForDownloadedData();
    // The folder baseFolder/appendPathComponent, made when missing; a failure
    // when the base is not an absolute path or the folder cannot be made.
    Result<QString> findOrCreateDirectory(const QString &baseFolder, const QString &appendPathComponent);

    void setDirectoryPathForUserData();
    void setDirectoryPathForDownloadProducts();
    void setDirectoryPathForDownloadReaderThemes();
    void setDirectoryPathForDownloadCorvel();
    void setDirectoryPathForReaderData();
    // baseFolder + "/WebKit/Databases/" + appendPathComponent, made when missing.
    Result<QString> findOrCreateDirectoryForReader(const QString &baseFolder, const QString &appendPathComponent);
    QString setDirectoryPathForUserDataDodizi();
    QString setDirectoryPathForUserDataForProduct(const QString &productId);

private:
    QString ensureContentFolder(const QString &suffix);

    SharedString m_dataDownloadPath, m_productDownloadPath, m_readerThemesDownloadPath, m_corvelDownloadPath,
        m_userDataPath, m_readerDataPath;
    std::once_flag m_assessmentsOnce;
    SharedString m_assessmentsDownloadPath;
};
