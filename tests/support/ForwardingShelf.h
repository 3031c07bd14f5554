/*
 * Puts itself in front of the current session shelf for as long as it lives and hands each call,
 * with its arguments and result, to that shelf. An override that only records should still call
 * the base method, or the operation stops there and the real shelf never sees it. Callbacks are
 * moved along, so the inner shelf answers the caller directly and an override that wants to see
 * the answer has to wrap the callback first.
 */
#pragma once

#include "core/services/SessionShelf.h"

// A seam for the session's shelf: installed while it lives, it passes every
// operation on to the shelf installed before it (the bookshelf's after the
// root's start), and a test overrides only the operations it records.
class ForwardingShelf : public SessionShelf
{
public:
    // The order matters and follows the member declarations: the current shelf is read before this
    // one is installed. The other way round m_inner could point to this object, and every
    // forwarded call would call itself without end.
    ForwardingShelf() : m_inner(&sessionShelf()), m_replaced(setSessionShelf(this)) {}
    ~ForwardingShelf() override { setSessionShelf(m_replaced); }
    ForwardingShelf(const ForwardingShelf &) = delete;
    ForwardingShelf &operator=(const ForwardingShelf &) = delete;

    void cleanLaunchProductID() override { m_inner->cleanLaunchProductID(); }
    void clearPreviousUserSettings() override { m_inner->clearPreviousUserSettings(); }
    void releaseBookshelf() override { m_inner->releaseBookshelf(); }
    void setPreProcessingSessionIDs(quint64 id) override { m_inner->setPreProcessingSessionIDs(id); }
    void configureDefaultResourceTypeForMultiTenant() override
    {
        m_inner->configureDefaultResourceTypeForMultiTenant();
    }
    QString productTitle(const QString &productId) override { return m_inner->productTitle(productId); }
    void manageCatalogueServiceRequest(quint64 mode, CatalogueAnswer answer) override
    {
        m_inner->manageCatalogueServiceRequest(mode, std::move(answer));
    }
    void callForProductIconsDownload(const QVariantMap &reply, std::function<void(bool)> completion) override
    {
        m_inner->callForProductIconsDownload(reply, std::move(completion));
    }
    QStringList getProductIdList() override { return m_inner->getProductIdList(); }
    void setBookShelfProductIDList(const QStringList &ids) override { m_inner->setBookShelfProductIDList(ids); }
    void startUnzippingProcess(const QStringList &ids) override { m_inner->startUnzippingProcess(ids); }
    void startReaderThemeSyncProcess() override { m_inner->startReaderThemeSyncProcess(); }
    void reloadBookshelf() override { m_inner->reloadBookshelf(); }
    void startSyncViewAnimation() override { m_inner->startSyncViewAnimation(); }
    void stopSyncViewAnimation() override { m_inner->stopSyncViewAnimation(); }
    bool isSyncViewAnimating() override { return m_inner->isSyncViewAnimating(); }
    QStringList productsDownloading() override { return m_inner->productsDownloading(); }
    QStringList readerThemesDownloading() override { return m_inner->readerThemesDownloading(); }
    void cancelDownloadZipFile(const QString &productId, const QString &cancelType) override
    {
        m_inner->cancelDownloadZipFile(productId, cancelType);
    }
    void cancelDownloadReaderThemeZipFile(const QString &readerThemeId) override
    {
        m_inner->cancelDownloadReaderThemeZipFile(readerThemeId);
    }
    void emptyShelf() override { m_inner->emptyShelf(); }
    void forceReloadBookshelf() override { m_inner->forceReloadBookshelf(); }
    void rebuildShelfFromDatabase() override { m_inner->rebuildShelfFromDatabase(); }

private:
    // Not owned: the shelf found at construction has to outlive this object. It receives the
    // calls, while m_replaced is what the destructor puts back.
    SessionShelf *m_inner;
    SessionShelf *m_replaced;
};
