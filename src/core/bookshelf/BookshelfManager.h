#pragma once

#include "platform/SharedValue.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>

// The bookshelf's in-memory state. This is the least the start-up, the first
// scene and the device facts need of it; the records, catalogue, downloads and
// unpacking fill it in.
class BookshelfManager
{
public:
    static BookshelfManager *singletonInstance();
    // Drops the shared object at sign-out; the next singletonInstance() makes a new one.
    static void releaseSingletonInstance();
    // Drops the object so the next singletonInstance() starts afresh (tests).
    static void resetForTesting();

    // Default sort and resource type from the stored feature switches.
    void configureDefaultSortTypeForMultiTenant();
    void configureDefaultResourceTypeForMultiTenant();

    QString bookShelfDataDisplayMode() const { return m_displayMode.get(); }
    void setBookShelfDataDisplayMode(const QString &mode) { m_displayMode.set(mode); }

    SharedStringList &bookShelfProductIDList() { return m_bookShelfProductIDList; }

    quint64 primaryPreProcessingSessionID() const { return m_primaryPreProcessingSessionID.load(); }
    void setPrimaryPreProcessingSessionID(quint64 id) { m_primaryPreProcessingSessionID.store(id); }

    // Resumed session: puts the user's product ids on the shelf and rebuilds
    // their records from the product database.
    void getProductsDataFromDBForSkipLogin();
    // Recomputes the displayed list and hands it to the screen on top.
    void updateBookshelf();
    // Start-up recovery of products left downloaded but not unpacked.
    void startUnzippingProcess(const QStringList &productIds);

    // Bytes the queued product downloads still need (see
    // minimumSpaceRequired); 0 with nothing queued.
    qint64 getMinimumSpaceRequiredForDownload();
    // The rule over the records of the queued products: each adds
    // totalSize × (1 − productProgess) + 1.5 × totalSize, the sum truncated to
    // whole bytes after each product, plus 10,485,760 bytes when not zero.
    static qint64 minimumSpaceRequired(const QList<QVariantMap> &queuedRecords);

private:
    BookshelfManager() = default;
    SharedString m_displayMode;
    SharedStringList m_bookShelfProductIDList;
    std::atomic<quint64> m_primaryPreProcessingSessionID{0};
};
