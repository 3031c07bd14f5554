#pragma once

#include "core/services/SessionShelf.h"

// The bookshelf's side of what the session needs of it: each operation
// forwards to the shared bookshelf object and the holders the root handed it,
// so the object holds no state of its own. The root makes one and installs it
// at start; the threads are those of the interface.
class BookshelfSessionShelf final : public SessionShelf
{
public:
    void cleanLaunchProductID() override;
    void clearPreviousUserSettings() override;
    void releaseBookshelf() override;
    void setPreProcessingSessionIDs(quint64 id) override;
    void configureDefaultResourceTypeForMultiTenant() override;
    QString productTitle(const QString &productId) override;

    void manageCatalogueServiceRequest(quint64 mode, CatalogueAnswer answer) override;
    void callForProductIconsDownload(const QVariantMap &reply, std::function<void(bool)> completion) override;
    QStringList getProductIdList() override;
    void setBookShelfProductIDList(const QStringList &ids) override;
    void startUnzippingProcess(const QStringList &ids) override;
    void startReaderThemeSyncProcess() override;
    void reloadBookshelf() override;

    void startSyncViewAnimation() override;
    void stopSyncViewAnimation() override;
    bool isSyncViewAnimating() override;
    QStringList productsDownloading() override;
    QStringList readerThemesDownloading() override;
    void cancelDownloadZipFile(const QString &productId, const QString &cancelType) override;
    void cancelDownloadReaderThemeZipFile(const QString &readerThemeId) override;
    void emptyShelf() override;
    void forceReloadBookshelf() override;
    void rebuildShelfFromDatabase() override;
};
