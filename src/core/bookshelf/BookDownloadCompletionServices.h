#pragma once

#include "core/services/URLSession.h"
#include "platform/HttpClient.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The report that this device has downloaded a product: one JSON POST to the
// fixed configuration host, sent and forgotten (its reply is only logged).
// A new object per report; it keeps nothing.
class BookDownloadCompletionServices
{
public:
    static constexpr char kPath[] = "/services/catalog/downloadContentStatus.json";
    static constexpr int kTimeoutMs = 30000;

    // Builds the report and queues its send; returns at once.
    void bookDownloadCompleted(const QString &productId);
    // {"object": {"downloadStatus": "COMPLETED", "deviceType": "mac", "appId",
    // "productId", "token", "uuid", "tenantName"}}; without a saved token the
    // same without "token".
    std::optional<QByteArray> preparePOSTDataForProductDownloadCompletion(const QString &productId);
    // The POST to the configuration host with that body.
    static HttpRequest request(const QByteArray &body);
    // On the operations queue: offline, the report is dropped; online it is
    // sent without waiting for the reply there.
    void sendBookDownloadInfo(const HttpRequest &request);
    // Whether the reply says the report was taken ({"productServiceResponse":
    // {"code": 200}}), judged by its body alone; otherwise why not.
    static Status isAccepted(const ServiceResponseInformation &reply);
};
