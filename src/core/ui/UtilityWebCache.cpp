/*
 * Empties the web engine's caches through the WebDataPlatform of UiServices, and does nothing when
 * there is none.
 */
#include "core/ui/UtilityWebCache.h"

#include "core/ui/UiServices.h"

namespace Utility {

void removeCacheDataFromWebView()
{
    WebDataPlatform *web = UiServices::webData();
    if (!web)
        return;
    web->useMinimalCache();
    web->clearCachedReplies();
    web->deleteAllCookies();
}

// Leaves the cache setting itself alone, unlike removeCacheDataFromWebView.
void clearWebviewCacheWithCookies(bool withCookies)
{
    WebDataPlatform *web = UiServices::webData();
    if (!web)
        return;
    web->clearCachedReplies();
    if (withCookies)
        web->deleteAllCookies();
}

} // namespace Utility
