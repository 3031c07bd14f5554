/*
 * Fetches the user's content filters, completes them with locally built categories and stores the
 * result. The exchange goes from the entry point through manageFilterResponse to the success or
 * failure handler, and both end in addProductDownloadFilterData, which builds the data and writes
 * the cache before the handler puts it into FilterState. A failed request, a rejected reply and a
 * reply without a category list all lead to the same local reply, so the shared state gets a
 * category list in each case.
 */
#include "core/services/FilterServices.h"

#include "core/services/ConfigurationRequest.h"
#include "core/services/ServiceResponseCode.h"
#include "core/services/ServicesLog.h"
#include "core/services/TenantSettingsManager.h"
#include "core/services/TokenServices.h"
#include "core/services/UtilityNetwork.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"
#include "core/state/FilterState.h"
#include "core/state/Language.h"
#include "core/state/Queues.h"
#include "core/state/SettingsStore.h"
#include "platform/MainQueue.h"

namespace {

const QString kRoot = QStringLiteral("userAccSrvRes");
const QString kContentFilter = QStringLiteral("contentFilter");
const QString kFilterDataFile = QStringLiteral("filterData.json");

// The application's own categories: ids and ranges are literals that the
// bookshelf query compares; only titles and names are looked up, in the
// language selected when the list is built.
QVariantMap option(const char *id, const char *nameKey, const char *range)
{
    // The range is the text "true" or "false", not a boolean, so code that compares it must
    // compare strings.
    return QVariantMap{{QStringLiteral("id"), QString::fromLatin1(id)},
                       {QStringLiteral("name"), CustomLocalizedString(nameKey)},
                       {QStringLiteral("range"), QString::fromLatin1(range)}};
}

QVariantMap category(const char *id, const char *titleKey, const QVariantList &options)
{
    return QVariantMap{{QStringLiteral("id"), QString::fromLatin1(id)},
                       {QStringLiteral("title"), CustomLocalizedString(titleKey)},
                       {QStringLiteral("filterList"), options}};
}

QVariantMap downloadStatusCategory()
{
    return category("DownloadStatus", "ID_DOWNLOAD_FILTER_TITLE_TEXT",
                    {option("Downloaded", "ID_DOWNLOAD_FILTER_DOWNLOADED_TEXT", "true"),
                     option("PendingDownload", "ID_DOWNLOAD_FILTER_PENDING_DOWNLOAD_TEXT", "false")});
}

// Teachers only, and only with at least two of the three switches on.
std::optional<QVariantMap> resourcesCategory()
{
    if (!Utility::isUserTypeTeacher())
        return std::nullopt;
    // The order of the rows is the order of the options in the list.
    const struct
    {
        const char *id, *nameKey, *feature;
    } rows[] = {
        {"Class Resources", "ID_CLASS_RESOURCES_FILTER_TEXT", FeatureIds::kClassResourcesVisibility},
        {"Teacher Resources", "ID_TECHER_RESOURCES_FILTER_TEXT", FeatureIds::kTeacherResourcesVisibility},
        {"My Resources", "ID_MY_RESOURCES_FILTER_TEXT", FeatureIds::kMyResourcesVisibility},
    };
    QVariantList options;
    for (const auto &row : rows) {
        if (TenantSettingsManager::isFeatureAvailable(row.feature))
            options.append(option(row.id, row.nameKey, "true"));
    }
    // The category offers a choice between kinds of resources, so it needs two. With class and
    // teacher resources switched on it has two options; with class resources alone there is no
    // category.
    if (options.size() < 2)
        return std::nullopt;
    return category("Resources", "ID_RESOURCES_FILTER_TEXT", options);
}

QVariantList completedCategories(const QVariantList &serverCategories)
{
    // Works on a copy and adds at both ends. For a teacher with enough switches on, the server
    // list [A, B] becomes [Resources, A, B, DownloadStatus]; for other users an empty list becomes
    // [DownloadStatus].
    QVariantList categories = serverCategories;
    categories.append(downloadStatusCategory());
    if (const auto resources = resourcesCategory())
        categories.prepend(*resources);
    return categories;
}

QVariantMap localReply()
{
    // Has the shape of the object under the reply's root key, with numbers and switches as text.
    // Its code reads "200" although no server reply stands behind it.
    return QVariantMap{
        {QStringLiteral("code"), QStringLiteral("200")},
        {kContentFilter, completedCategories({})},
        {QStringLiteral("diagMessage"), QStringLiteral("SUCCESS")},
        {QStringLiteral("coppaEnabled"), QStringLiteral("0")},
        {QStringLiteral("footerUrlEnabled"), QStringLiteral("0")},
        {QStringLiteral("notificationcount"), QStringLiteral("0")},
        {QStringLiteral("showAccountProfile"), QStringLiteral("0")},
    };
}

bool hasCategoryList(const QVariantMap &reply)
{
    // A missing root or a root of another type converts to an empty map, so the type test on the
    // list covers those cases too. An empty list passes.
    return reply.value(kRoot).toMap().value(kContentFilter).typeId() == QMetaType::QVariantList;
}

} // namespace

void FilterServices::executeSynchronousRequestForFilterData()
{
    // The queued task calls this same method again, this time off the main queue, and so goes
    // straight on to the request.
    if (MainQueue::isMainThread()) {
        Queues::shared().operationsQueue().async([] { executeSynchronousRequestForFilterData(); });
        return;
    }
    // The service address and the token are read here, when the task runs, not when it was queued.
    manageFilterResponse(ConfigurationRequest::send(getFilterSynchronousRequest()));
}

HttpRequest FilterServices::getFilterSynchronousRequest()
{
    return ConfigurationRequest::get(WebServices::singletonInstance()->strFilterService().get(),
                                     {{QStringLiteral("token"), TokenServices::savedToken()}});
}

void FilterServices::manageFilterResponse(const ServiceResponseInformation &info)
{
    const ConfigurationRequest::Reply reply = ConfigurationRequest::readBody(info, kRoot);
    // A success code was read from inside a JSON object, so the body is present and may be
    // dereferenced. The failure branch has no such guarantee and passes the optional on.
    if (reply.code == ServiceResponseCodeSuccess)
        onSuccessResponse(*reply.body);
    else
        onFaliureResponse(reply.code == ServiceResponseCodeNoData ? std::nullopt : reply.body);
}

void FilterServices::onSuccessResponse(const QVariantMap &reply)
{
    // Success is not enough: a reply with code 200 but no category list is handed on as nothing
    // and replaced by the local reply.
    FilterState::shared().setDicFilterInfo(
        addProductDownloadFilterData(hasCategoryList(reply) ? std::optional(reply) : std::nullopt));
}

void FilterServices::onFaliureResponse(const std::optional<QVariantMap> &reply)
{
    // The code only: a reply body never goes to the log.
    const QVariant code = reply ? reply->value(kRoot).toMap().value(QStringLiteral("code")) : QVariant();
    qCWarning(lcServices).noquote() << "requestToGetFilterData Error : code"
                                    << (code.isValid() ? code.toString() : QStringLiteral("none"));
    // The rejected reply served the log line only. Passing nothing makes sure that a category list
    // inside it is not used.
    FilterState::shared().setDicFilterInfo(addProductDownloadFilterData(std::nullopt));
}

QVariantMap FilterServices::addProductDownloadFilterData(const std::optional<QVariantMap> &reply)
{
    // Both handlers come through here, so the cache file and the shared state receive the same
    // data.
    const QVariantMap filterData = filterDataFromReply(reply);
    saveFilterDataOnFileSystem(filterData);
    return filterData;
}

void FilterServices::saveFilterDataOnFileSystem(const QVariantMap &filterData)
{
    ConfigurationRequest::saveCache(kFilterDataFile, filterData);
}

QVariantMap FilterServices::filterDataFromReply(const std::optional<QVariantMap> &reply)
{
    // The list is tested again because this method can be called directly with a reply that
    // onSuccessResponse has not looked at.
    if (!reply || !hasCategoryList(*reply))
        return QVariantMap{{kRoot, localReply()}};
    // Every entry of the server's "userAccSrvRes" is kept as sent; the list
    // is completed; entries beside "userAccSrvRes" are dropped.
    QVariantMap root = reply->value(kRoot).toMap();
    // Inserting under an existing key replaces its value, so the server's list gives way to the
    // completed one while its neighbours stay.
    root.insert(kContentFilter, completedCategories(root.value(kContentFilter).toList()));
    return QVariantMap{{kRoot, root}};
}
