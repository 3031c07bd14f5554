#include "core/services/AnalyticsServices.h"

#include "core/services/ServicesLog.h"

namespace {

AnalyticsHooks defaultHooks()
{
    AnalyticsHooks hooks;
    // Stand-in until the reading statistics service: no request is sent, so
    // the delegate hears nothing and the screen keeps its record's state.
    hooks.requestStatistics = [](AnalyticsServices &, const QString &productId) {
        qCInfo(lcServices) << "Reading statistics not requested yet for product" << productId;
    };
    return hooks;
}

} // namespace

AnalyticsHooks &analyticsHooks()
{
    static AnalyticsHooks hooks = defaultHooks();
    return hooks;
}

void resetAnalyticsHooks()
{
    analyticsHooks() = defaultHooks();
}

void AnalyticsServices::initializeAllAnalyticsOperationsForProduct(const QString &productId)
{
    if (analyticsHooks().requestStatistics)
        analyticsHooks().requestStatistics(*this, productId);
}

AnalyticsServicesDelegate *AnalyticsServices::liveDelegate() const
{
    return qobject_cast<AnalyticsServicesDelegate *>(m_delegate.data());
}

void AnalyticsServices::deliverBookReadData(const QVariant &reply, bool isSuccess)
{
    if (AnalyticsServicesDelegate *delegate = liveDelegate())
        delegate->analyticsBookReadData(reply, isSuccess);
}

void AnalyticsServices::deliverAnnotationData(const QVariant &reply, bool isSuccess)
{
    if (AnalyticsServicesDelegate *delegate = liveDelegate())
        delegate->analyticsAnnotationData(reply, isSuccess);
}
