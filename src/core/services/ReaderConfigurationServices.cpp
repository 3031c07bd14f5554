/*
 * Asks the tenant server for the reader configuration and, from a successful reply, keeps the
 * current tenant's entry in FilterState and the whole body in a file. The request is built on the
 * caller's thread, then sent and handled on a queue. Selecting the entry comes first and decides
 * whether the file is written at all, so a reply that doesn't name the tenant leaves both as they
 * were.
 */
#include "core/services/ReaderConfigurationServices.h"

#include "core/services/ConfigurationRequest.h"
#include "core/services/ServiceReply.h"
#include "core/services/ServiceResponseCode.h"
#include "core/services/ServicesLog.h"
#include "core/services/TokenServices.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"
#include "core/state/FilterState.h"
#include "core/state/Queues.h"
#include "core/state/SettingsStore.h"
#include "platform/AtomicFile.h"
#include "platform/SerialQueue.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
const QString kSmil = QStringLiteral("Smil");
const QString kDefault = QStringLiteral("default");
} // namespace

SerialQueue &ReaderConfigurationServices::requestQueue()
{
    return Queues::shared().readerConfigurationQueue();
}

void ReaderConfigurationServices::executeAsynchronousRequestForReaderConfigParameters()
{
    // The request is made now, with the token of this moment.
    const HttpRequest request = getReaderConfigAsynchronousRequest();
    requestQueue().async([request] { manageReaderConfigResponse(ConfigurationRequest::send(request)); });
}

HttpRequest ReaderConfigurationServices::getReaderConfigAsynchronousRequest()
{
    return ConfigurationRequest::get(WebServices::singletonInstance()->strReaderConfigService().get(),
                                     {{QStringLiteral("token"), TokenServices::savedToken()},
                                      {QStringLiteral("devicetype"), QStringLiteral("mac")}});
}

void ReaderConfigurationServices::manageReaderConfigResponse(const ServiceResponseInformation &info)
{
    // The body is dereferenced below without a test of its own, so this check may let through only
    // replies that have one.
    if (ConfigurationRequest::read(info).code != ServiceResponseCodeSuccess)
        return;
    // The shared entry is already replaced when the file is written. If that write fails, the new
    // entry stands beside the old file until a later reply succeeds.
    if (!saveDataFromJson(*info.data))
        return;
    saveReaderConfigParameterDataOnFileSystem(*info.data);
}

std::optional<QVariantMap> ReaderConfigurationServices::saveDataFromJson(const QByteArray &body)
{
    auto entry = selectTenantEntry(body, WebServices::singletonInstance()->strTenantID().get());
    if (entry)
        FilterState::shared().setDicReaderConfigParamInfo(*entry);
    return entry;
}

std::optional<QVariantMap> ReaderConfigurationServices::selectTenantEntry(const QByteArray &body,
                                                                          const QString &tenantId)
{
    const ServiceReply reply = ServiceReply::read(ServiceResponseInformation{body, std::nullopt, std::nullopt});
    // The list comes as a JSON text inside the reply.
    const QByteArray list = reply.object().value(QStringLiteral("configReaderJson")).toString().toUtf8();
    if (list.isEmpty())
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(list, &error);
    // A list of one element is refused even when it names the tenant, and the loop below relies on
    // two being there. Elements after the second are ignored.
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() < 2)
        return std::nullopt;

    // The tenant is tested first, so an element holding both keys counts only for the tenant and
    // its default is passed over. A later match overwrites an earlier one. An element that is no
    // object becomes an empty one and matches neither.
    std::optional<QJsonObject> tenantEntry, defaultEntry;
    for (qsizetype i = 0; i < 2; ++i) {
        const QJsonObject element = document.array().at(i).toObject();
        if (element.value(tenantId).isObject())
            tenantEntry = element.value(tenantId).toObject();
        else if (element.value(kDefault).isObject())
            defaultEntry = element.value(kDefault).toObject();
    }
    if (!tenantEntry)
        return std::nullopt;
    // Tenant {"Smil": 1, "a": 2} with default {"Smil": 5} gives {"Smil": 5, "a": 2}; with an empty
    // default it gives {"a": 2}. Without a default entry the tenant's own "Smil" stays.
    QVariantMap result = tenantEntry->toVariantMap();
    if (defaultEntry) {
        // The default's "Smil" wins, also when it has none.
        if (defaultEntry->contains(kSmil))
            result.insert(kSmil, defaultEntry->value(kSmil).toVariant());
        else
            result.remove(kSmil);
    }
    return result;
}

QString ReaderConfigurationServices::readerConfigFilePath()
{
    const QString userData = DataFolders::shared().setDirectoryPathForUserDataDodizi();
    if (userData.isEmpty())
        return {};
    return userData + QStringLiteral("/ReaderConfig/ReaderConfig.json");
}

void ReaderConfigurationServices::saveReaderConfigParameterDataOnFileSystem(const QByteArray &body)
{
    const QString path = readerConfigFilePath();
    // mkpath also succeeds when the folder exists, so this stops only for an empty path or a
    // folder that can't be made.
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).path())) {
        qCWarning(lcServices) << "reader configuration: no folder for its file";
        return;
    }
    // Replaced, never deleted first: a failed write keeps the old file.
    const Status written = AtomicFile::write(path, body);
    if (!written)
        qCWarning(lcServices).noquote() << "reader configuration not saved:" << written.message();
}
