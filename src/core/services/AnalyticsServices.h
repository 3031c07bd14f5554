#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

// The receiver of the two reading-statistics replies: a QObject that lists
// this interface with Q_INTERFACES. Each request ends in exactly one call on
// the main queue: the reply dictionary and true, or the failure's code (the
// HTTP status, 103 for a body that is no JSON object, 0 without a response)
// and false.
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

// The signed-in user's reading statistics for one product. Plain
// construction; the delegate is held weakly (a reply that finds it gone
// changes nothing). Main queue.
class AnalyticsServices
{
public:
    AnalyticsServices() = default;

    QObject *delegate() const { return m_delegate.data(); }
    // A QObject implementing AnalyticsServicesDelegate, or none.
    void setDelegate(QObject *delegate) { m_delegate = delegate; }

    // Asks for the product's book completion, then its annotations.
    void initializeAllAnalyticsOperationsForProduct(const QString &productId);

    // Hands a reply to the delegate while there is one (what a finished
    // request does).
    void deliverBookReadData(const QVariant &reply, bool isSuccess);
    void deliverAnnotationData(const QVariant &reply, bool isSuccess);

private:
    AnalyticsServicesDelegate *liveDelegate() const;
    QPointer<QObject> m_delegate;
};

// Where the statistics requests go: the service and the product id. Tests
// replace it with a recording one.
struct AnalyticsHooks
{
    std::function<void(AnalyticsServices &service, const QString &productId)> requestStatistics;
};

AnalyticsHooks &analyticsHooks();
// Back to the default (tests).
void resetAnalyticsHooks();
