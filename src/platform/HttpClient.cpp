#include "platform/HttpClient.h"

#include "platform/CurlTransfer.h"

#include <curl/curl.h>

QByteArray HttpResponse::header(const QByteArray &name) const
{
    const QByteArray lower = name.toLower();
    for (const auto &pair : headers) {
        if (pair.first == lower)
            return pair.second;
    }
    return {};
}

namespace HttpClient {

HttpResponse send(const HttpRequest &request)
{
    CurlTransfer transfer(request);
    if (!transfer.handle())
        return transfer.failed();
    return transfer.finish(int(curl_easy_perform(transfer.handle())));
}

} // namespace HttpClient
