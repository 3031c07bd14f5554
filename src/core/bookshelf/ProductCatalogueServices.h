#pragma once

#include "platform/HttpClient.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

struct ServiceResponseInformation;

// The product details (catalogue entries) of the signed-in user's products:
// one request per batch of 50 assigned ids, then, when the tenant offers
// them, one for the user's own resources; the entries merged into one reply
// {"productdetail": [...]}. Class-level operations only; a run keeps nothing.
class ProductCatalogueServices
{
public:
    ProductCatalogueServices() = delete;

    // (success, code, reply): (NO, 113) without ids, (NO, 111) offline,
    // (NO, code of the first failed batch), (YES, 200, reply) with at least one
    // entry, (NO, 105) with none. Called exactly once per run.
    using Completion = std::function<void(bool success, int code, const std::optional<QVariantMap> &reply)>;

    static constexpr int kBatchSize = 50;
    static constexpr int kRequestTimeoutMs = 120000;

    // Without assigned ids answers (NO, 113) at once on the caller's thread;
    // otherwise runs the batches as one task on the database queue and
    // answers there. The action (the sign-in mode) changes nothing.
    static void manageCatalogueServiceRequestForAction(quint64 action, const Completion &completion);
    // The run itself on the calling thread: the ids joined with ",".
    static void manageBatchesOfProductDetailServiceRequest(const QString &joinedIds, const Completion &completion);

    // GET <product details address><ids joined with ",">&username=<user>&version=1.0,
    // 120-second time-out. Also the download step's one-product request.
    static HttpRequest productCatalogueServiceRequestForProducts(const QStringList &productIds);
    // GET <own resources address>?token=<saved token>, 120-second time-out;
    // none when the token may not travel to that address.
    static std::optional<HttpRequest> getMyResourcesListServiceRequestForProducts();

    // How a batch reply is judged: its entries, or the failure code as the
    // reply check orders them (105, the status, 104, 107, 103 without a
    // "productdetail" list).
    static std::optional<int> batchFailure(const ServiceResponseInformation &info, QVariantList *entries);
};
