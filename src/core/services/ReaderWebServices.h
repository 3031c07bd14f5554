#pragma once

#include "core/readerdb/DataObjectReaderVO.h"
#include "platform/SharedValue.h"
#include "platform/URLSessionManager.h"

#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>

// The reader's server data: the push of the annotation rows not yet sent, the
// pull of the opened book's annotations and the Corvel domain refresh. The
// caller hands in the HTTP session to use (the bookshelf's). Replies arrive on
// the main queue; database work goes to the reader database queue. Logs carry
// ids, counts and statuses, never a body, a token or a query.
class ReaderWebServices
{
public:
    using Completion = std::function<void(bool)>;
    // Product id → the stored texts of its rows not yet sent.
    using UnsyncedAnnotationData = QMap<QString, QStringList>;

    static ReaderWebServices *sharedInstance();

    // Sets the four service addresses from WebServices::strServerURL.
    void getServerConfig();
    // The base address the services were built from.
    QString strServerURL() const { return m_strServerURL.get(); }
    QString strReaderSyncService() const { return m_strReaderSyncService.get(); }
    // Held, never requested.
    QString strReaderAddUpdateService() const { return m_strReaderAddUpdateService.get(); }
    QString strReaderGetService() const { return m_strReaderGetService.get(); }
    QString strUpdatedReaderService() const { return m_strUpdatedReaderService.get(); }
    bool isExistingDataUpdate() const { return m_isExistingDataUpdate.load(); }
    void setIsExistingDataUpdate(bool v) { m_isExistingDataUpdate.store(v); }

    // One POST per product, all started at once. Each reply is read whatever
    // its HTTP status; its accepted results mark their rows confirmed (only
    // rows of this push, while their text is still the one sent). When every
    // exchange has ended: with pullAfter and at least one JSON reply, one
    // pull of the launched book, whose result completes; otherwise NO. The
    // completion runs exactly once, also for an empty dictionary or without a
    // user name (NO at once).
    void callToReaderSyncServiceForUnsyncedAnnotationData(const std::shared_ptr<URLSessionManager> &session,
                                                          const UnsyncedAnnotationData &data, bool pullAfter,
                                                          Completion completion);
    // GET of the launched book's annotations (LaunchContext::launchBookID); on
    // code 200 with objects the user's confirmed rows of the book are replaced
    // by the valid ones among the first kMaxPulledAnnotations (YES after both database tasks). Otherwise NO and the
    // database is left as it was.
    void callToReaderGetServiceWithCompletionBlock(const std::shared_ptr<URLSessionManager> &session,
                                                   Completion completion);
    // The reply step of the pull, on the main queue.
    void responseToReaderGetService(const QVariant &reply, Completion completion);
    // Limits of one pull that no real account reaches: a larger body is
    // refused unread, and objects past the count are left out (logged).
    static constexpr qint64 kPullBodyLimit = 16LL * 1024 * 1024;
    static constexpr qsizetype kMaxPulledAnnotations = 5000;

    // The refresh's form fields; a value that is absent leaves its key out.
    QVariantMap getCorvelRefreshObject() const;
    // POST of the fields to the Corvel service; nothing waits for it. Sent only
    // with complete Corvel settings and to an address that may carry the
    // realm's password (verified https; loopback http under the switch).
    void refreshCorvelDatabase(const std::shared_ptr<URLSessionManager> &session);

    // The accepted results of one push reply (any JSON value) as records to
    // confirm: code "200" (text or number) and a transactionId among the rows
    // sent (id → text sent), strJSON the text sent.
    static QList<DataObjectReaderVO> acceptedResults(const QJsonValue &reply, const QMap<QString, QString> &sentRows);
    // The valid objects of a pull's list, normalised for storing.
    static QList<DataObjectReaderVO> keptAnnotations(const QVariantList &objects);

    // Asks the tenant whether a newer reader engine is offered and, once the
    // user accepts, downloads and installs it. Returns at once; the completion
    // runs once, with NO, on the main queue after the loader's removal was
    // asked for, without waiting for the offer's answer or the download.
    void getUpdatedReaderService(const QString &readerName, bool existingData, std::function<void(bool)> completion);

private:
    ReaderWebServices() = default;

    SharedString m_strServerURL, m_strReaderSyncService, m_strReaderAddUpdateService, m_strReaderGetService,
        m_strUpdatedReaderService;
    std::atomic<bool> m_isExistingDataUpdate{false};
};
