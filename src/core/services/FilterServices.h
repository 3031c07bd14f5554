#pragma once

#include "platform/HttpClient.h"

#include <QString>
#include <QVariantMap>

#include <optional>

struct ServiceResponseInformation;

// The signed-in user's content filters, completed by the application's own
// categories (download status and, for teachers, resources) into the filter
// data that the filter screen shows and the bookshelf query reads. The result
// goes to the shared state and to the cache "filterData.json" in the data
// folder. Whenever the server's list can't be had, a local reply holding only
// the application's own categories takes its place. Nothing is shown to the
// user and no result is returned.
class FilterServices
{
public:
    FilterServices() = delete;

    // The only entry point (the token service's steps after a token): sends
    // the request, waits for it (up to 30 seconds) and stores the filter data
    // before it returns. Called on the main queue, it runs on the operations
    // queue instead.
    static void executeSynchronousRequestForFilterData();
    static HttpRequest getFilterSynchronousRequest();
    // Routes an exchange to one of the two handlers below.
    static void manageFilterResponse(const ServiceResponseInformation &info);
    static void onSuccessResponse(const QVariantMap &reply);
    static void onFaliureResponse(const std::optional<QVariantMap> &reply);

    // The filter data of a reply holding a "contentFilter" list, or the local
    // reply when given nothing; also written to the cache.
    static QVariantMap addProductDownloadFilterData(const std::optional<QVariantMap> &reply);
    static void saveFilterDataOnFileSystem(const QVariantMap &filterData);

    // The filter data without writing it: the server's categories (ids kept as
    // the server sends them) between the resources category, first when due,
    // and the download status category, last.
    static QVariantMap filterDataFromReply(const std::optional<QVariantMap> &reply);
};
