#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

// What sign-in, sign-out and synchronisation need of the bookshelf, which
// ranks above the services. The bookshelf implements it and the composition
// root hands it over at start (setSessionShelf); until then a shelf that does
// the least answers (no products, nothing downloading, an empty shelf).
// Unless a method says otherwise it runs on the main queue.
class SessionShelf
{
public:
    // The catalogue's outcome: (success, code, reply), called once.
    using CatalogueAnswer = std::function<void(bool success, int code, const std::optional<QVariantMap> &reply)>;

    virtual ~SessionShelf() = default;

    // Sign-out: the launch context cleared (no product counts as open).
    virtual void cleanLaunchProductID() = 0;
    // Sign-out reset: the user marked signed out, the learning-record logout,
    // the user's settings entries and filters cleared, titles shown again and
    // the settings saved; the bookshelf's own also stops every transfer and
    // empties the shelf.
    virtual void clearPreviousUserSettings() = 0;
    // Drops the shared bookshelf object (the next use makes a new one).
    virtual void releaseBookshelf() = 0;
    // Both preprocessing run numbers take the given value.
    virtual void setPreProcessingSessionIDs(quint64 id) = 0;
    // The default resource type from the stored feature switches.
    virtual void configureDefaultResourceTypeForMultiTenant() = 0;
    // The title of a product on the shelf; empty when it has none. Any thread.
    virtual QString productTitle(const QString &productId) = 0;

    // The sign-in chain's steps. The catalogue of the assigned ids (any queue).
    virtual void manageCatalogueServiceRequest(quint64 mode, CatalogueAnswer answer) = 0;
    // The thumbnail step over the catalogue reply; the completion runs once.
    virtual void callForProductIconsDownload(const QVariantMap &reply, std::function<void(bool)> completion) = 0;
    // The stored product ids that are also assigned (synchronous, on the database queue).
    virtual QStringList getProductIdList() = 0;
    // The shelf's product list replaced.
    virtual void setBookShelfProductIDList(const QStringList &ids) = 0;
    // Interrupted unpacking resumed for these products; reader themes brought up to date.
    virtual void startUnzippingProcess(const QStringList &ids) = 0;
    virtual void startReaderThemeSyncProcess() = 0;
    // The library's shelf reloaded (the sort reset).
    virtual void reloadBookshelf() = 0;

    // The header's sync animation.
    virtual void startSyncViewAnimation() = 0;
    virtual void stopSyncViewAnimation() = 0;
    virtual bool isSyncViewAnimating() = 0;
    // Product and reader theme ids under download, in list order.
    virtual QStringList productsDownloading() = 0;
    virtual QStringList readerThemesDownloading() = 0;
    virtual void cancelDownloadZipFile(const QString &productId, const QString &cancelType) = 0;
    virtual void cancelDownloadReaderThemeZipFile(const QString &readerThemeId) = 0;
    // Empties the shelf's records and product list.
    virtual void emptyShelf() = 0;
    // Rebuilds the shelf view from the records.
    virtual void forceReloadBookshelf() = 0;
    // At the end of a synchronisation's chain: the records of assigned ids
    // that the shelf lacks are made again from the product database and the
    // shelf is reloaded.
    virtual void rebuildShelfFromDatabase() = 0;
};

// The installed shelf, or the one that does the least. Any thread.
SessionShelf &sessionShelf();
// Installs a shelf (nullptr: back to the least) and returns the one it
// replaces, so that a test can put it back. The shelf outlives its
// installation. Main thread, before the queues run work that uses it.
SessionShelf *setSessionShelf(SessionShelf *shelf);
