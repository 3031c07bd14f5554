#pragma once

// The Utility helpers of the web engine's caches. Main queue; every web view
// of the process is affected.
namespace Utility {

// Turns web caching down to nothing for the rest of the process and deletes
// the cached replies and all cookies.
void removeCacheDataFromWebView();
void clearWebviewCacheWithCookies(bool withCookies);

} // namespace Utility
