#pragma once

#include <QUrl>

typedef void CURL;

// The set-up every libcurl transfer of the program shares: global init once,
// HTTP and HTTPS only, certificate and host verification on, at most 5
// redirects and never one from https down to http, no signals, a bounded
// connect time.
namespace CurlSetup {

void ensureGlobalInit();
// True when the address may be fetched at all (valid, http or https).
bool isSupportedUrl(const QUrl &url);
// Sets the address and the shared options on a fresh easy handle.
void applyCommon(CURL *handle, const QByteArray &encodedUrl, const QUrl &url, int connectTimeoutMs);

} // namespace CurlSetup
