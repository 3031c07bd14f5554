#pragma once

#include "platform/HttpClient.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

class SerialQueue;
struct ServiceResponseInformation;

// The reader configuration the tenant publishes for the reader engine: a list
// of tables keyed by tenant id, with a "default" entry. The reply body is
// stored as received in "ReaderConfig.json" of the user data's "ReaderConfig"
// folder (the reader page reads it), and the current tenant's entry is kept in
// the shared state. Nobody waits for it and nothing is shown to the user.
class ReaderConfigurationServices
{
public:
    ReaderConfigurationServices() = delete;

    // The only entry point (the token service's steps after a token): starts
    // the request on the service's own queue and returns at once.
    static void executeAsynchronousRequestForReaderConfigParameters();
    static HttpRequest getReaderConfigAsynchronousRequest();
    // The reply step: only a reply with HTTP 200 and "object" "code" 200 whose
    // list names the tenant changes the entry and the file.
    static void manageReaderConfigResponse(const ServiceResponseInformation &info);
    // Selects and keeps the tenant's entry; nothing when there is none.
    static std::optional<QVariantMap> saveDataFromJson(const QByteArray &body);
    // Replaces the file with the body, atomically; a failed write keeps the old file.
    static void saveReaderConfigParameterDataOnFileSystem(const QByteArray &body);

    // The tenant's entry of a reply body: of the first two elements of the
    // list under "object" "configReaderJson", the last one naming the tenant,
    // with the "Smil" of a "default" entry met in an element without the
    // tenant. Nothing without such an entry or with fewer than two elements.
    static std::optional<QVariantMap> selectTenantEntry(const QByteArray &body, const QString &tenantId);
    // Where the file lies; empty when the user data folder can't be made.
    static QString readerConfigFilePath();
    // The queue the requests run on (tests wait for it).
    static SerialQueue &requestQueue();
};
