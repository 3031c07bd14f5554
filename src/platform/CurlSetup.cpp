/*
 * Prepares libcurl for http and https transfers: one-time library initialisation, a check of the
 * URL's scheme and host, and the options an easy handle starts from.
 */
#include "platform/CurlSetup.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

namespace CurlSetup {

void ensureGlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool isSupportedUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void applyCommon(CURL *h, const QByteArray &encodedUrl, const QUrl &url, int connectTimeoutMs)
{
    curl_easy_setopt(h, CURLOPT_URL, encodedUrl.constData());
    // Keeps libcurl from using signals for its timeouts, which would be unsafe with several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    // Never follow a redirect from https down to http or to another scheme.
    const bool https = url.scheme().toLower() == QLatin1String("https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
    // Zero would select libcurl's own default timeout, so it becomes 1 ms; 60000 is cut to 30000.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(std::clamp(connectTimeoutMs, 1, 30000)));
}

} // namespace CurlSetup
