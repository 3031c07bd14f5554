/*
 * Fetches catalogue entries for the assigned product ids and merges them with the user's own
 * resources. The entry method checks that there are ids and moves the run to the database queue;
 * there the ids are filtered, cut into batches and sent one after another with blocking requests.
 * A failed batch fails the whole run, whereas a failure of the own-resources request only leaves
 * those entries out. The request builders and batchFailure keep no state, so they can also be used
 * outside a run.
 */
#include "core/bookshelf/ProductCatalogueServices.h"

#include "core/bookshelf/ProductRecord.h"
#include "core/services/ServiceAddress.h"
#include "core/services/ServiceReply.h"
#include "core/services/ServiceResponseCode.h"
#include "core/services/ServicesLog.h"
#include "core/services/TenantSettingsManager.h"
#include "core/services/TokenServices.h"
#include "core/services/URLSession.h"
#include "core/services/UtilityNetwork.h"
#include "core/services/WebServices.h"
#include "core/state/Queues.h"
#include "core/state/SettingsStore.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/ValueText.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

const QString kProductDetail = QStringLiteral("productdetail");
const QString kMyResourcesRoot = QStringLiteral("productLibraryServResponse");
const QString kMyResourcesPath = QStringLiteral("/services/catalog/getMyResources.json");

// Encodes a single query value, so that a separator inside it cannot split the query: "a&b"
// becomes "a%26b". It must not be applied to a whole address.
QString component(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// The form of an address for the log. The own-resources address carries the token in its query and
// the product address carries the user name, so the query has to go before anything is written.
QString withoutQuery(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment).toString();
}

// Plain http may carry the token only to this machine under the start-up switch.
bool mayCarryToken(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && ServiceAddress::allowsPlainHttp(url.authority());
}

// Ids enter here from the assigned-products reply: digits only.
QStringList acceptedIds(const QStringList &ids)
{
    QStringList accepted;
    for (const QString &id : ids) {
        if (ProductRecords::isAcceptableProductId(id))
            accepted.append(id);
        else
            qCWarning(lcServices) << "Catalogue: an assigned product id that is not a decimal number was skipped";
    }
    return accepted;
}

// The own-resources entries, or none for a reply without its root object.
std::optional<QVariantList> myResourcesEntries(const ServiceResponseInformation &info)
{
    // The status is not looked at: a body with its root object is read.
    const ServiceReply reply = ServiceReply::read(info, kMyResourcesRoot);
    if (!reply.root().value(kMyResourcesRoot).isObject())
        return std::nullopt;
    const QJsonValue products = reply.object().value(QStringLiteral("products"));
    // A root object without a "products" array counts as read with no entries, not as a failure.
    return products.isArray() ? products.toArray().toVariantList() : QVariantList();
}

} // namespace

void ProductCatalogueServices::manageCatalogueServiceRequestForAction(quint64, const Completion &completion)
{
    if (WebServices::singletonInstance()->arrUserProductIDs().get().isEmpty()) {
        completion(false, ServiceResponseCodeNoProductIds, std::nullopt);
        return;
    }
    // The task reads the ids again instead of capturing them, so the run uses the list as it
    // stands when the queue reaches it, which may differ from the one checked above.
    Queues::shared().databaseQueue().async([completion] {
        const QStringList ids = WebServices::singletonInstance()->arrUserProductIDs().get();
        manageBatchesOfProductDetailServiceRequest(ids.join(QLatin1Char(',')), completion);
    });
}

void ProductCatalogueServices::manageBatchesOfProductDetailServiceRequest(const QString &joinedIds,
                                                                          const Completion &completion)
{
    if (!Utility::checkInternetConnectivity()) {
        completion(false, ServiceResponseCodeOffline, std::nullopt);
        return;
    }
    const QStringList ids = acceptedIds(joinedIds.split(QLatin1Char(','), Qt::SkipEmptyParts));

    // One planned request. The request is empty only for own resources whose address may not
    // receive the token; batches always have one.
    struct Pending
    {
        std::optional<HttpRequest> request;
        bool myResources = false;
    };
    QList<Pending> requests;
    // 120 accepted ids give batches of 50, 50 and 20, since mid() stops at the end of the list.
    // With no accepted id there is no batch at all, and only the own resources may still be asked
    // for.
    for (qsizetype start = 0; start < ids.size(); start += kBatchSize)
        requests.append({productCatalogueServiceRequestForProducts(ids.mid(start, kBatchSize)), false});
    if (TenantSettingsManager::isFeatureAvailable(FeatureIds::kMyResourcesVisibility))
        requests.append({getMyResourcesListServiceRequestForProducts(), true});

    QVariantList batchEntries, myResources;
    std::optional<int> batchFailed;
    bool myResourcesFailed = false;
    for (const Pending &pending : requests) {
        // Asked again before each request, because the requests block and the connection may go in
        // between. Going offline ends the run with the offline code and discards the entries
        // gathered so far.
        if (!Utility::checkInternetConnectivity()) {
            completion(false, ServiceResponseCodeOffline, std::nullopt);
            return;
        }
        if (!pending.request) {
            // Not sent: the token may not travel there (logged when refused).
            myResourcesFailed = true;
            continue;
        }
        const ServiceResponseInformation info =
            URLSession::defaultSessionConfigurationWithDelegate().sendSynchronousRequest(*pending.request);
        if (pending.myResources) {
            if (const auto entries = myResourcesEntries(info)) {
                myResources.append(*entries);
            } else {
                myResourcesFailed = true;
                qCWarning(lcServices) << "Catalogue: own resources not read from" << withoutQuery(pending.request->url)
                                      << "status" << info.statusCode();
            }
            continue;
        }
        QVariantList entries;
        if (const auto failure = batchFailure(info, &entries)) {
            qCWarning(lcServices) << "Catalogue: a batch failed with" << *failure << "at"
                                  << withoutQuery(pending.request->url);
            // Later batches are still sent after a failure, but the first code is the one
            // reported.
            if (!batchFailed)
                batchFailed = failure;
            continue;
        }
        batchEntries.append(entries);
    }

    // Judged after the loop, so that completion is called once. Entries from the batches that
    // succeeded are not handed over, and the caller never takes a partial catalogue for a full
    // one.
    if (batchFailed) {
        completion(false, *batchFailed, std::nullopt);
        return;
    }
    if (myResourcesFailed)
        myResources.clear();
    // Batch entries come first, in the order of the ids, then the own resources. The order of the
    // requests does not matter here because the two are gathered in separate lists.
    const QVariantList merged = batchEntries + myResources;
    if (merged.isEmpty()) {
        completion(false, ServiceResponseCodeNoResponse, std::nullopt);
        return;
    }
    completion(true, ServiceResponseCodeSuccess, QVariantMap{{kProductDetail, merged}});
}

// Returns no value on success. The entries are written only then, so the caller's list is
// untouched after a failure, and a caller that wants just the verdict may pass null. The status is
// judged before the body, so a status failure is reported whatever the body holds.
std::optional<int> ProductCatalogueServices::batchFailure(const ServiceResponseInformation &info, QVariantList *entries)
{
    const ServiceReply reply = ServiceReply::read(info);
    if (const auto failure = reply.statusFailure())
        return failure;
    if (!reply.hasBody() || reply.hasError())
        return ServiceResponseCodeNoData;
    if (reply.body() == ServiceReply::Body::NotJson)
        return ServiceResponseCodeUnreadableReply;
    const QJsonValue list = reply.root().value(kProductDetail);
    if (!list.isArray())
        return ServiceResponseCodeInvalidReply;
    if (entries)
        *entries = list.toArray().toVariantList();
    return std::nullopt;
}

HttpRequest ProductCatalogueServices::productCatalogueServiceRequestForProducts(const QStringList &productIds)
{
    QStringList ids;
    // Each id is encoded by itself and then joined with a plain comma; encoding the joined text
    // would turn the separators into "%2C".
    for (const QString &id : productIds)
        ids.append(component(id));
    const QString userName = ValueText::textForm(
        SettingsStore::shared().dicAppSettings().value(CustomLocalizedString("ID_USERDETAIL_USER_NAME")));
    HttpRequest request;
    // The ids follow the saved address directly, so that address has to end exactly where the id
    // list begins. The user name and version are appended with "&" and rely on a query already
    // opened there.
    request.url = QUrl(WebServices::singletonInstance()->strProductURL().get() + ids.join(QLatin1Char(',')) +
                           QStringLiteral("&username=") + component(userName) + QStringLiteral("&version=1.0"),
                       QUrl::TolerantMode);
    request.timeoutMs = kRequestTimeoutMs;
    return request;
}

std::optional<HttpRequest> ProductCatalogueServices::getMyResourcesListServiceRequestForProducts()
{
    HttpRequest request;
    // The token travels as one query component, exactly as saved.
    request.url = QUrl(WebServices::singletonInstance()->strGetMyResourcesService().get() + QStringLiteral("?token=") +
                           component(TokenServices::savedToken()),
                       QUrl::TolerantMode);
    request.timeoutMs = kRequestTimeoutMs;
    // The check needs the parsed scheme and authority, so it comes after the address is built.
    // Returning no request is what keeps the token from being sent: the run skips an empty request
    // and carries on.
    if (!mayCarryToken(request.url)) {
        qCWarning(lcServices) << "Catalogue: own resources not requested: the token goes only over https"
                              << withoutQuery(request.url);
        return std::nullopt;
    }
    return request;
}
