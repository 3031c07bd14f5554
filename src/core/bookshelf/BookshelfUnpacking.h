#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class BookshelfManager;
struct BookshelfStores;

// Unpacking a downloaded product package into its product folder, the step
// that marks the product ready, and the start-up recovery of unpackings a
// stopped application left. Owns the set of products under unpacking (main
// queue only) and the preprocessing number of the running unpacking (any
// queue); writes the records of ShelfRecords and unlists theme ids in
// ReaderThemeState. Made and owned by its BookshelfManager; queued tasks hold
// the owner alive. Extraction runs on the unzip queue, everything else on the
// main queue unless said otherwise.
class BookshelfUnpacking
{
public:
    BookshelfUnpacking(BookshelfManager &owner, BookshelfStores &stores);

    // Unpacks "<content>/<id>.zip" into "<content>/<id>"; an "ebook" of the
    // "ostrel" reader (any case) shows the two preprocessing stages meanwhile.
    // A refused or failed package ends in the content-not-found path, never
    // extracted. Ids that are not decimal digits are skipped (logged), and so
    // is a product already under unpacking (a synchronisation's recovery can
    // hand over a package the download just handed over).
    void unZipEBook(const QString &productId);
    void unZipAndPreprocessEPub(const QString &productId);
    void normalUnzip(const QString &productId);
    // Marks the record extracted and not archived, writes the row, hands a
    // missing reader theme over and tells the screens. The theme's row is read
    // on the database queue, so the rest, and then `then`, follow on a later
    // turn of the main queue.
    void setProductsDataAfterUnzipped(const QString &productId, std::function<void()> then = {});

    // Any queue: whether the preprocessing still belongs to the signed-in
    // user (else the shelf is reloaded and NO is returned).
    bool shouldContinuePreprocessingOperations();
    quint64 secondryPreProcessingSessionID() const { return m_secondryPreProcessingSessionID.load(); }
    void setSecondryPreProcessingSessionID(quint64 id) { m_secondryPreProcessingSessionID.store(id); }

    // Start-up recovery of products left downloaded but not unpacked, one
    // main-queue step per id: a package still there is unpacked again, a
    // product folder alone marks the product extracted, neither puts it back
    // to not downloaded. Ids that are not digits are skipped.
    void startUnzippingProcess(const QStringList &productIds);

private:
    void recoverUnpacking(const QString &productId);
    // Unzip queue: extracts the package into its product folder and deletes
    // the package once the folder is in place; false when it is not.
    static bool extractPackage(const QString &productId);
    void unpackingFailed(const QString &productId, bool clearMessage);

    BookshelfManager &m_owner;
    BookshelfStores &m_stores;
    // Main queue only: the products between the hand-over to unpacking and its end.
    QSet<QString> m_productsUnpacking;
    std::atomic<quint64> m_secondryPreProcessingSessionID{0};
};
