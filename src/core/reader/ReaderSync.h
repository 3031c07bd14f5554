#pragma once

#include "core/readerdb/DataObjectReaderVO.h"
#include "platform/URLSessionManager.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>

class ServiceReply;

// The reader's data on the server: the pull before a book opens, the push of
// the unsent annotation rows (at the reader's close and at a synchronisation)
// and the Corvel domain refresh. Its own HTTP session, made at first use and
// dropped at stop. Replies are read by ServiceReply and arrive on the main
// queue; database work goes to the reader database queue. Logs carry ids,
// counts and statuses, never a body, a token or a query.
class ReaderSync
{
public:
    using Completion = std::function<void(bool)>;
    // Product id → the stored texts of its rows not yet sent.
    using UnsyncedAnnotationData = QMap<QString, QStringList>;

    static ReaderSync &shared();

    // Main queue. Offline or with no user name stored, open runs at once.
    // Otherwise one sequence at a time (LaunchContext's guard, released by the
    // launch; a second call meanwhile is dropped): the unsent rows are pushed
    // and the product pulled once after them, or only pulled; the Corvel
    // refresh goes alongside when the feature is on; then open runs once on
    // the main queue, whatever the outcome, with the loader still shown: the
    // opening takes it down.
    void pullReaderData(const QString &productId, std::function<void()> open);
    // The unsent rows pushed without a pull (reader close, synchronisation);
    // done runs once on every road, the loader stays for the caller.
    void pushReaderData(std::function<void()> done);

    // One POST per product, all started at once. Each reply is read whatever
    // its HTTP status; its accepted results mark their rows confirmed (only
    // rows of this push, while their text is still the one sent). When every
    // exchange has ended: with pullAfter and at least one JSON reply, one
    // pull of pullProductId, whose result completes; otherwise NO. The
    // completion runs exactly once, also for an empty dictionary or without a
    // user name (NO at once).
    void push(const UnsyncedAnnotationData &data, bool pullAfter, const QString &pullProductId, Completion completion);
    // GET of the product's annotations; on code 200 with objects the user's
    // confirmed rows of the product are replaced by the valid ones among the
    // first kMaxPulledAnnotations (YES after both database tasks). Otherwise
    // NO and the database is left as it was.
    void pull(const QString &productId, Completion completion);
    // Limits of one pull that no real account reaches: a larger body is
    // refused unread, and objects past the count are left out (logged).
    static constexpr qint64 kPullBodyLimit = 16LL * 1024 * 1024;
    static constexpr qsizetype kMaxPulledAnnotations = 5000;

    // The refresh's form fields; a value that is absent leaves its key out.
    static QVariantMap corvelRefreshFields(const QString &productId);
    // POST of the fields to the Corvel service; nothing waits for it. Sent only
    // with complete Corvel settings and to an address that may carry the
    // realm's password (verified https; loopback http under the switch).
    void refreshCorvelDatabase(const QString &productId);

    // The accepted results of one push reply's root dictionary as records to
    // confirm: code "200" (text or number) and a transactionId among the rows
    // sent (id → text sent), strJSON the text sent.
    static QList<DataObjectReaderVO> acceptedResults(const QJsonObject &root, const QMap<QString, QString> &sentRows);
    // The valid objects of a pull's list, normalised for storing.
    static QList<DataObjectReaderVO> keptAnnotations(const QVariantList &objects);

    // At stop: the session goes with its open connections; the next use
    // makes a new one.
    void releaseSession();

private:
    ReaderSync() = default;
    std::shared_ptr<URLSessionManager> session();
    void storePulled(const QString &productId, const ServiceReply &reply, Completion completion);

    std::mutex m_sessionMutex;
    std::shared_ptr<URLSessionManager> m_session;
};
