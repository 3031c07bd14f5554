#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QThreadPool;

// The receiver of the two reading-statistics replies: a QObject that lists
// this interface with Q_INTERFACES. Each request ends in at most one call on
// the main queue: the reply dictionary and true, or the failure's code (the
// HTTP status, 103 for a 200 whose body is no JSON object, 0 without a
// response) and false.
class AnalyticsServicesDelegate
{
public:
    virtual ~AnalyticsServicesDelegate() = default;
    // The book-completion request.
    virtual void analyticsBookReadData(const QVariant &reply, bool isSuccess) = 0;
    // The annotation request.
    virtual void analyticsAnnotationData(const QVariant &reply, bool isSuccess) = 0;
};

Q_DECLARE_INTERFACE(AnalyticsServicesDelegate, "dodizi.core.services.AnalyticsServicesDelegate")

// The signed-in user's reading statistics for one product, from the tenant
// server's two statistics services: a GET each on the shared HTTP session,
// "<server><path>/<user name>.json?productId=<id>&consumerKey=<key>", the user
// name one path segment and the two values one query value each. Plain
// construction; the delegate is held weakly (a reply that finds it, or this
// object, gone changes nothing). A reply older than one of its kind already
// delivered is dropped, so late figures never overwrite newer ones; every
// other reply is delivered in the order it arrives. Main queue.
class AnalyticsServices
{
public:
    AnalyticsServices();
    ~AnalyticsServices();
    AnalyticsServices(const AnalyticsServices &) = delete;
    AnalyticsServices &operator=(const AnalyticsServices &) = delete;

    QObject *delegate() const;
    // A QObject implementing AnalyticsServicesDelegate, or none.
    void setDelegate(QObject *delegate);

    // Asks for the product's book completion, then its annotations; returns
    // at once. Without a stored user name nothing is asked.
    void initializeAllAnalyticsOperationsForProduct(const QString &productId);
    void getStudentAnalyticsBookReadData(const QString &productId);
    void getStudentAnalyticsAnnotationData(const QString &productId);

    // "com.Rivette.AnalyticsQueue", two at a time, made on first read. The
    // requests are tasks of the HTTP session, not operations of this queue.
    QThreadPool &analyticsDataRequestQueue();
    // Drops the queue's operations not yet started.
    void cancelAllAnalyticsOperations();

    // The address of the last request of each kind, as built, before encoding.
    QString strAnalyticsBookInfoService() const { return m_strAnalyticsBookInfoService; }
    void setStrAnalyticsBookInfoService(const QString &address) { m_strAnalyticsBookInfoService = address; }
    QString strAnalyticsAnnotationInfoService() const { return m_strAnalyticsAnnotationInfoService; }
    void setStrAnalyticsAnnotationInfoService(const QString &address) { m_strAnalyticsAnnotationInfoService = address; }

    // Hands a reply to the delegate while there is one (what a finished
    // request does once its age is checked).
    void deliverBookReadData(const QVariant &reply, bool isSuccess);
    void deliverAnnotationData(const QVariant &reply, bool isSuccess);

private:
    enum class Kind { BookRead, Annotation };
    struct Replies;
    void fetch(Kind kind, const QString &productId);

    // What a reply needs after this object is gone: the delegate and the ages.
    std::shared_ptr<Replies> m_replies;
    std::unique_ptr<QThreadPool> m_analyticsDataRequestQueue;
    QString m_strAnalyticsBookInfoService;
    QString m_strAnalyticsAnnotationInfoService;
};

// Where the statistics requests go. Empty (the default): to the tenant
// server. Screen tests that run without a server record them here instead.
struct AnalyticsHooks
{
    std::function<void(AnalyticsServices &service, const QString &productId)> requestStatistics;
};

AnalyticsHooks &analyticsHooks();
// Back to the default (tests).
void resetAnalyticsHooks();
