#include "core/services/ReaderWebServices.h"

#include "core/readerdb/DatabaseReaderConnect.h"
#include "core/services/ServiceAddress.h"
#include "core/services/ServicesLog.h"
#include "core/services/TokenServices.h"
#include "core/services/WebServices.h"
#include "core/state/LaunchContext.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/ValueText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <mutex>
#include <utility>

namespace {

QString userName()
{
    return SettingsStore::shared().dicAppSettings().string(QString::fromLatin1(SettingsKeys::kUserName));
}

// Each value percent-encoded on its own: a space, "&" or "=" in it arrives whole.
QUrl withQuery(const QString &address, std::initializer_list<std::pair<const char *, QString>> items)
{
    QByteArray query;
    for (const auto &[key, value] : items) {
        if (!query.isEmpty())
            query += '&';
        query += QByteArray(key) + '=' + QUrl::toPercentEncoding(value);
    }
    QUrl url(address);
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

// A list unchanged, one element as a list of one, anything else none.
QVariantList asList(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantList)
        return value.toList();
    if (value.typeId() == QMetaType::QVariantMap)
        return {value};
    return {};
}

bool isOneOf(const QString &text, std::initializer_list<const char *> values)
{
    for (const char *value : values)
        if (text == QLatin1String(value))
            return true;
    return false;
}

struct PushCall
{
    std::atomic<int> remaining{0};
    std::atomic<bool> anyJson{false};
    bool pullAfter = false;
    std::shared_ptr<URLSessionManager> session;
    ReaderWebServices::Completion completion;
    std::mutex acceptedMutex;
    QList<DataObjectReaderVO> accepted;
};

void endExchange(const std::shared_ptr<PushCall> &call)
{
    if (call->remaining.fetch_sub(1) != 1)
        return;
    // Every product's confirmations in one commit: the products' rows share
    // the table's pages, and a commit per product wrote most pages again each
    // time. Queued before the pull, which then finds them confirmed.
    QList<DataObjectReaderVO> accepted;
    {
        std::lock_guard lock(call->acceptedMutex);
        accepted.swap(call->accepted);
    }
    if (!accepted.isEmpty())
        Queues::shared().readerDatabaseQueue().async(
            [accepted] { DatabaseReaderConnect::updateDataToProductInformationTable(accepted); });
    if (call->pullAfter && call->anyJson.load())
        ReaderWebServices::sharedInstance()->callToReaderGetServiceWithCompletionBlock(call->session,
                                                                                       std::move(call->completion));
    else
        call->completion(false);
}

} // namespace

ReaderWebServices *ReaderWebServices::sharedInstance()
{
    static ReaderWebServices instance;
    return &instance;
}

void ReaderWebServices::getServerConfig()
{
    const QString base = WebServices::singletonInstance()->strServerURL().get();
    m_strServerURL.set(base);
    m_strReaderSyncService.set(base + QStringLiteral("/services/quorl/annotation/syncannotation"));
    m_strReaderAddUpdateService.set(base + QStringLiteral("/services/quorl/annotation/addupdate"));
    m_strReaderGetService.set(base + QStringLiteral("/services/quorl/annotation/getannotation"));
    m_strUpdatedReaderService.set(base + QStringLiteral("/services/download/reader.json"));
}

void ReaderWebServices::callToReaderSyncServiceForUnsyncedAnnotationData(
    const std::shared_ptr<URLSessionManager> &session, const UnsyncedAnnotationData &data, bool pullAfter,
    Completion completion)
{
    const QString user = userName();
    if (!ValueText::isValidText(user) || data.isEmpty() || !session) {
        if (!data.isEmpty())
            qCInfo(lcServices) << "annotation push: no user name, nothing sent";
        completion(false);
        return;
    }
    auto call = std::make_shared<PushCall>();
    call->remaining.store(int(data.size()));
    call->pullAfter = pullAfter;
    call->session = session;
    call->completion = std::move(completion);
    const QString tenant = WebServices::singletonInstance()->strTenantID().get();
    const QString address = strReaderSyncService();
    for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
        const QString productId = it.key();
        QMap<QString, QString> sent;
        for (const QString &text : it.value()) {
            const QJsonObject row = QJsonDocument::fromJson(text.toUtf8()).object();
            const QString id = ValueText::textForm(row.value(QStringLiteral("transactionId")).toVariant());
            if (ValueText::isValidText(id))
                sent.insert(id, text);
        }
        HttpRequest request;
        request.method = "POST";
        request.url = withQuery(address, {{"content_id", productId}, {"userName", user}, {"tenant", tenant}});
        request.headers.append({QByteArrayLiteral("content-type"), QByteArrayLiteral("application/json")});
        request.body = QByteArray("[") + it.value().join(QLatin1Char(',')).toUtf8() + QByteArray("]");
        request.timeoutMs = 30000;
        session->dataTask(request, [call, productId, sent](const URLSessionTaskResult &result) {
            // The body counts whatever the HTTP status.
            QJsonParseError error{};
            const QJsonDocument reply = QJsonDocument::fromJson(result.data, &error);
            if (result.data.isEmpty() || error.error != QJsonParseError::NoError || reply.isNull()) {
                qCInfo(lcServices) << "annotation push of product" << productId << "ended without a JSON reply, status"
                                   << result.statusCode;
            } else {
                call->anyJson.store(true);
                const QJsonValue value = reply.isObject() ? QJsonValue(reply.object()) : QJsonValue(reply.array());
                const QList<DataObjectReaderVO> accepted = acceptedResults(value, sent);
                qCInfo(lcServices) << "annotation push of product" << productId << "status" << result.statusCode
                                   << "rows sent" << sent.size() << "confirmed" << accepted.size();
                std::lock_guard lock(call->acceptedMutex);
                call->accepted.append(accepted);
            }
            endExchange(call);
        });
    }
}

QList<DataObjectReaderVO> ReaderWebServices::acceptedResults(const QJsonValue &reply,
                                                             const QMap<QString, QString> &sentRows)
{
    QList<DataObjectReaderVO> accepted;
    if (!reply.isObject())
        return accepted;
    const QJsonValue object = reply.toObject().value(QStringLiteral("object"));
    QJsonArray results;
    if (object.isArray())
        results = object.toArray();
    else if (object.isObject())
        results.append(object);
    int rejected = 0;
    for (const QJsonValue &item : std::as_const(results)) {
        const QJsonObject result = item.toObject();
        const QString code = ValueText::textForm(result.value(QStringLiteral("code")).toVariant());
        const QString id = ValueText::textForm(result.value(QStringLiteral("transactionId")).toVariant());
        if (!item.isObject() || code != QLatin1String("200")) {
            ++rejected;
            continue;
        }
        // Only a row of this push, and only with the text that was sent.
        const auto sent = sentRows.constFind(id);
        if (sent == sentRows.constEnd()) {
            qCInfo(lcServices) << "annotation push: a confirmation names no row sent:" << id;
            continue;
        }
        DataObjectReaderVO record;
        record.transactionId = id;
        record.strJSON = sent.value();
        accepted.append(record);
    }
    if (rejected > 0)
        qCInfo(lcServices) << "Sync Annotations Service gets an error." << rejected << "results not accepted";
    return accepted;
}

void ReaderWebServices::callToReaderGetServiceWithCompletionBlock(const std::shared_ptr<URLSessionManager> &session,
                                                                  Completion completion)
{
    const QString user = userName();
    if (!ValueText::isValidText(user) || !session) {
        completion(false);
        return;
    }
    const QUrl url =
        withQuery(strReaderGetService(), {{"content_id", LaunchContext::shared().launchBookID()},
                                          {"userName", user},
                                          {"tenant", WebServices::singletonInstance()->strTenantID().get()}});
    HttpRequest request;
    request.url = url;
    // A larger reply ends as a transfer error ("reply too large"), never parsed.
    request.maxBodyBytes = kPullBodyLimit;
    session->dataTask(request, [completion = std::move(completion)](const URLSessionTaskResult &result) {
        if (result.error || !result.responseObject.isValid()) {
            qCInfo(lcServices) << "annotation pull failed, status" << result.statusCode
                               << (result.error ? result.error->message : QString());
            completion(false);
            return;
        }
        sharedInstance()->responseToReaderGetService(result.responseObject, completion);
    });
}

void ReaderWebServices::responseToReaderGetService(const QVariant &reply, Completion completion)
{
    if (reply.typeId() != QMetaType::QVariantMap) {
        completion(false);
        return;
    }
    const QVariant annotations = reply.toMap().value(QStringLiteral("annotations"));
    const QVariantMap holder = annotations.toMap();
    const QString code = ValueText::textForm(holder.value(QStringLiteral("code")));
    QVariantList objects = asList(holder.value(QStringLiteral("object")));
    if (objects.size() > kMaxPulledAnnotations) {
        qCWarning(lcServices) << "annotation pull:" << objects.size() - kMaxPulledAnnotations << "objects past"
                              << kMaxPulledAnnotations << "left out";
        objects.resize(kMaxPulledAnnotations);
    }
    if (annotations.typeId() != QMetaType::QVariantMap || code != QLatin1String("200") || objects.isEmpty()) {
        completion(false);
        qCInfo(lcServices) << "Get Annotations Service gets an error."
                           << "code" << code << "objects" << objects.size();
        return;
    }
    SerialQueue &queue = Queues::shared().readerDatabaseQueue();
    queue.async([] {
        DataObjectReaderVO record;
        record.userName = SessionState::shared().strUserName();
        record.content_id = LaunchContext::shared().launchBookID();
        DatabaseReaderConnect::deleteDataFromProductInformationTable(record);
    });
    const QList<DataObjectReaderVO> kept = keptAnnotations(objects);
    qCInfo(lcServices) << "annotation pull: objects" << objects.size() << "kept" << kept.size();
    queue.async([kept, completion = std::move(completion)] {
        DatabaseReaderConnect::insertDataToProductInformationTable(kept);
        completion(true);
    });
}

QList<DataObjectReaderVO> ReaderWebServices::keptAnnotations(const QVariantList &objects)
{
    QList<DataObjectReaderVO> kept;
    for (const QVariant &item : objects) {
        if (item.typeId() != QMetaType::QVariantMap) {
            qCInfo(lcServices) << "annotation pull: an element that is no object left out";
            continue;
        }
        DataObjectReaderVO record =
            DatabaseReaderConnect::convertAnnotationDicToDataObjectReaderVO(QJsonObject::fromVariantMap(item.toMap()));
        const auto rejected = [&record](const char *field, const QString &value) {
            qCInfo(lcServices).noquote() << QStringLiteral("Invalid transactionId:: %1").arg(record.transactionId);
            if (field)
                qCInfo(lcServices).noquote() << QStringLiteral("Invalid %1:: %2").arg(QLatin1String(field), value);
        };
        if (isOneOf(record.transactionId, {"null", "0", "(null)"})) {
            rejected(nullptr, {});
            continue;
        }
        if (isOneOf(record.content_id, {"null", "0", "(null)"})) {
            rejected("content_id", record.content_id);
            continue;
        }
        if (isOneOf(record.object_id, {"null", "(null)"})) {
            rejected("object_id", record.object_id);
            continue;
        }
        if (isOneOf(record.userName, {"null", "0", "(null)"})) {
            rejected("userName", record.userName);
            continue;
        }
        if (isOneOf(record.action, {"null", "0", "(null)"}))
            record.action = QStringLiteral("insert");
        const bool noCreation = isOneOf(record.creationDate, {"null", "(null)"});
        const bool noModify = isOneOf(record.modifyDate, {"null", "(null)"});
        if (noCreation && !noModify)
            record.creationDate = record.modifyDate;
        else if (noModify && !noCreation)
            record.modifyDate = record.creationDate;
        record.isDirty = QStringLiteral("true");
        kept.append(record);
    }
    return kept;
}

QVariantMap ReaderWebServices::getCorvelRefreshObject() const
{
    WebServices *services = WebServices::singletonInstance();
    const SharedDictionary &settings = SettingsStore::shared().dicAppSettings();
    QVariantMap fields;
    fields.insert(QStringLiteral("productId"), LaunchContext::shared().launchBookID());
    const QString userKey = QString::fromLatin1(SettingsKeys::kUserName);
    if (settings.contains(userKey))
        fields.insert(QStringLiteral("username"), settings.string(userKey));
    fields.insert(QStringLiteral("breadcrumb"), services->strCorvelPass().get());
    fields.insert(QStringLiteral("realm"), services->strCorvelRealm().get());
    QString domain = services->strServerURL().get();
    domain.remove(QStringLiteral("http://"));
    domain.remove(QStringLiteral("https://"));
    fields.insert(QStringLiteral("domain"), domain);
    const QString tenantKey = CustomLocalizedString("ID_USERDETAIL_TENANT_NAME");
    if (settings.contains(tenantKey))
        fields.insert(QStringLiteral("tenant"), settings.string(tenantKey));
    const QString token = TokenServices::savedToken();
    if (!token.isEmpty())
        fields.insert(QStringLiteral("token"), token);
    fields.insert(QStringLiteral("deviceType"), SessionState::shared().strDeviceType());
    return fields;
}

void ReaderWebServices::refreshCorvelDatabase(const std::shared_ptr<URLSessionManager> &session)
{
    WebServices *services = WebServices::singletonInstance();
    const QString domain = services->strCorvelDomain().get();
    if (!session || domain.isEmpty() || services->strCorvelRealm().get().isEmpty() ||
        services->strCorvelPass().get().isEmpty()) {
        qCInfo(lcServices) << "Corvel refresh skipped: the Corvel settings are not complete";
        return;
    }
    const QUrl url(domain + QStringLiteral("/api/Domains/refresh"));
    // The fields carry the realm's password and the token.
    if (!ServiceAddress::maySendSecrets(url))
        return;
    session->POST(url, getCorvelRefreshObject(), [](const URLSessionTaskResult &result) {
        qCInfo(lcServices) << "Corvel refresh ended, status" << result.statusCode;
    });
}
