/*
 * Hands out the shelf that the session code calls: the installed one, or a built-in one that does
 * the least while none is installed. One atomic pointer holds the choice and is read anew on each
 * sessionShelf() call, so a caller that keeps the reference stays with the shelf it got.
 */
#include "core/services/SessionShelf.h"

#include "core/services/ServiceResponseCode.h"
#include "core/services/SessionDependencies.h"

#include <atomic>

namespace {

// Without the bookshelf (the services alone): no products, no thumbnails,
// nothing downloading, and a sign-out reset of the session's own values.
class LeastShelf final : public SessionShelf
{
public:
    void cleanLaunchProductID() override {}
    void clearPreviousUserSettings() override
    {
        SessionReset::markSignedOut();
        // The logout record reads the stored user name, so it must come before the step that
        // clears the user's values. Saving comes last, so that the file gets the cleared state.
        sessionDependencies().setTinCanForUserLogout();
        SessionReset::clearUserValuesAndFilters();
        SessionReset::showTitlesAndSaveSettings();
    }
    void releaseBookshelf() override {}
    void setPreProcessingSessionIDs(quint64) override {}
    void configureDefaultResourceTypeForMultiTenant() override {}
    QString productTitle(const QString &) override { return {}; }
    void manageCatalogueServiceRequest(quint64, CatalogueAnswer answer) override
    {
        // Answers at once on the calling thread, so a caller must not hold a lock that its answer
        // also takes.
        answer(false, ServiceResponseCodeNoProductIds, std::nullopt);
    }
    void callForProductIconsDownload(const QVariantMap &, std::function<void(bool)> completion) override
    {
        completion(true);
    }
    QStringList getProductIdList() override { return {}; }
    void setBookShelfProductIDList(const QStringList &) override {}
    void startUnzippingProcess(const QStringList &) override {}
    void startReaderThemeSyncProcess() override {}
    void reloadBookshelf() override {}
    void startSyncViewAnimation() override {}
    void stopSyncViewAnimation() override {}
    bool isSyncViewAnimating() override { return false; }
    QStringList productsDownloading() override { return {}; }
    QStringList readerThemesDownloading() override { return {}; }
    void cancelDownloadZipFile(const QString &, const QString &) override {}
    void cancelDownloadReaderThemeZipFile(const QString &) override {}
    void emptyShelf() override {}
    void forceReloadBookshelf() override {}
    void rebuildShelfFromDatabase() override {}
};

SessionShelf &leastShelf()
{
    // Never deleted, so a reference still held by a queue stays valid while the process exits.
    static LeastShelf *const shelf = new LeastShelf;
    return *shelf;
}

// Read from every queue; replaced on the main thread only.
std::atomic<SessionShelf *> installed{nullptr};

} // namespace

SessionShelf &sessionShelf()
{
    SessionShelf *shelf = installed.load(std::memory_order_acquire);
    return shelf ? *shelf : leastShelf();
}

SessionShelf *setSessionShelf(SessionShelf *shelf)
{
    // Gives back nullptr when the least shelf was in use. Nothing is deleted here; the caller
    // keeps ownership of both shelves.
    return installed.exchange(shelf, std::memory_order_acq_rel);
}
