/*
 * Turns the outcome of a request into a ServiceReply: status, transfer error, kind of body, and
 * the code found in the JSON. The read functions only record what arrived; a dictionary ends up in
 * readDictionary(), where the code is looked up. The check functions then return either that
 * record or a failure for the first problem found. check() insists on the status before it looks
 * at the body, while checkBody() ignores the status and checkCode() reduces everything to one
 * number.
 */
#include "core/services/ServiceReply.h"

#include "core/util/NumberText.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kHttpOk = 200;

// A number gives its whole part, a text the integer at its start; both
// saturate at the bounds of int. Anything else is no code.
std::optional<int> integerOf(const QJsonValue &value)
{
    constexpr int lowest = std::numeric_limits<int>::min();
    constexpr int highest = std::numeric_limits<int>::max();
    // Clamped before the conversion, because converting a double outside the range of int is
    // undefined. 3000000000 gives 2147483647, and -2.7 gives -2.
    if (value.isDouble())
        return int(std::trunc(std::clamp(value.toDouble(), double(lowest), double(highest))));
    if (value.isString())
        return int(leadingInteger(value.toString(), lowest, highest));
    return std::nullopt;
}

} // namespace

std::optional<int> ServiceReply::codeUnder(const QString &rootKey) const
{
    // A missing key or a value that is no object yields an empty object, so the result is nothing
    // rather than an error.
    return integerOf(m_root.value(rootKey).toObject().value(QStringLiteral("code")));
}

void ServiceReply::readDictionary(QJsonObject root, const QString &rootKey, const QString &codeKey)
{
    // The whole dictionary is kept, so codeUnder() can later look under a key other than rootKey.
    m_root = std::move(root);
    if (m_root.isEmpty()) {
        m_body = Body::EmptyDictionary;
        return;
    }
    m_body = Body::Dictionary;
    // An empty rootKey means the code sits at the top level. With rootKey "a", {"a":{"code":5}}
    // makes the inner object m_object and 5 the code.
    const QJsonValue holder = rootKey.isEmpty() ? QJsonValue(m_root) : m_root.value(rootKey);
    // The body still counts as a dictionary, only without a code, which the checks report later.
    if (!holder.isObject())
        return;
    m_object = holder.toObject();
    if (const auto code = integerOf(m_object.value(codeKey))) {
        m_hasCode = true;
        m_code = *code;
    }
}

ServiceReply ServiceReply::read(const ServiceResponseInformation &info, const QString &rootKey, const QString &codeKey)
{
    ServiceReply reply;
    // Without a response the status stays unset, which statusFailure() tells apart from any HTTP
    // status.
    if (info.response)
        reply.m_status = info.response->statusCode;
    reply.m_hasError = info.error.has_value();
    // Data that are absent and data that are present but empty are recorded as different kinds of
    // body.
    if (!info.data) {
        reply.m_body = Body::Missing;
        return reply;
    }
    reply.readData(*info.data, rootKey, codeKey);
    return reply;
}

void ServiceReply::readData(const QByteArray &data, const QString &rootKey, const QString &codeKey)
{
    if (data.isEmpty()) {
        m_body = Body::Empty;
        return;
    }
    // The reader takes an object or an array at the top level, never a bare value.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || document.isNull()) {
        m_body = Body::NotJson;
        return;
    }
    if (!document.isObject()) {
        m_body = Body::NotDictionary;
        return;
    }
    readDictionary(document.object(), rootKey, codeKey);
}

ServiceReply ServiceReply::readBody(const URLSessionTaskResult &result, const QString &rootKey)
{
    ServiceReply reply;
    if (result.hasResponse)
        reply.m_status = result.statusCode;
    reply.m_hasError = result.error.has_value();
    // Parses the raw bytes itself instead of using responseObject. An absent body therefore shows
    // as Empty here, never as Missing.
    reply.readData(result.data, rootKey, QStringLiteral("code"));
    return reply;
}

ServiceReply ServiceReply::read(const URLSessionTaskResult &result, const QString &rootKey, const QString &codeKey)
{
    ServiceReply reply;
    if (result.hasResponse)
        reply.m_status = result.statusCode;
    reply.m_hasError = result.error.has_value();
    // The object was parsed before it came here, so this path never reports NotJson or Empty;
    // without an object the body is Missing.
    const QVariant &object = result.responseObject;
    if (!object.isValid())
        reply.m_body = Body::Missing;
    else if (object.typeId() != QMetaType::QVariantMap)
        reply.m_body = Body::NotDictionary;
    else
        reply.readDictionary(QJsonObject::fromVariantMap(object.toMap()), rootKey, codeKey);
    return reply;
}

std::optional<int> ServiceReply::statusFailure() const
{
    if (!m_status)
        return ServiceResponseCodeNoResponse;
    // Only 200 passes; even another success status such as 204 comes back as a failure.
    if (*m_status != kHttpOk)
        return *m_status;
    return std::nullopt;
}

Result<ServiceReply> ServiceReply::checked(ServiceReply reply)
{
    // The status goes first, so an error page sent with 404 is reported as 404 and not as a reply
    // that is not JSON.
    if (const auto failure = reply.statusFailure()) {
        return Result<ServiceReply>::failure(*failure, reply.hasResponse()
                                                           ? QStringLiteral("HTTP status %1").arg(*failure)
                                                           : QStringLiteral("no response"));
    }
    // After a transfer error the body is not judged, even if some of it arrived.
    if (!reply.hasBody() || reply.hasError())
        return Result<ServiceReply>::failure(ServiceResponseCodeNoData, reply.hasError()
                                                                            ? QStringLiteral("transfer failed")
                                                                            : QStringLiteral("no data"));
    switch (reply.body()) {
    case Body::NotJson:
        return Result<ServiceReply>::failure(ServiceResponseCodeUnreadableReply, QStringLiteral("reply is not JSON"));
    case Body::NotDictionary:
    case Body::EmptyDictionary:
        return Result<ServiceReply>::failure(ServiceResponseCodeInvalidReply,
                                             QStringLiteral("reply is not a non-empty dictionary"));
    default:
        break;
    }
    // Only the presence of a code is required. A code by which the server reports an error still
    // gives success here, so callers must look at its value.
    if (!reply.hasCode())
        return Result<ServiceReply>::failure(ServiceResponseCodeInvalidReply, QStringLiteral("reply has no code"));
    return Result<ServiceReply>::success(std::move(reply));
}

Result<ServiceReply> ServiceReply::check(const ServiceResponseInformation &info, const QString &rootKey,
                                         const QString &codeKey)
{
    return checked(read(info, rootKey, codeKey));
}

Result<ServiceReply> ServiceReply::check(const URLSessionTaskResult &result, const QString &rootKey,
                                         const QString &codeKey)
{
    return checked(read(result, rootKey, codeKey));
}

Result<ServiceReply> ServiceReply::checkBody(const ServiceResponseInformation &info, const QString &rootKey)
{
    // The status is read but not tested, so a reply with status 500 succeeds if it has a code
    // under rootKey. An array or an empty dictionary fails below for want of a code.
    ServiceReply reply = read(info, rootKey);
    if (!reply.hasBody() || reply.hasError())
        return Result<ServiceReply>::failure(ServiceResponseCodeNoData, QStringLiteral("no data"));
    if (reply.body() == Body::NotJson)
        return Result<ServiceReply>::failure(ServiceResponseCodeUnreadableReply, QStringLiteral("reply is not JSON"));
    if (!reply.hasCode())
        return Result<ServiceReply>::failure(ServiceResponseCodeInvalidReply,
                                             QStringLiteral("reply has no code under \"%1\"").arg(rootKey));
    return Result<ServiceReply>::success(std::move(reply));
}

int ServiceReply::checkCode(const ServiceResponseInformation &info)
{
    const Result<ServiceReply> reply = check(info);
    // The server's code and the failure codes share one int: a reply whose code is 7 gives 7, and
    // one with status 404 gives 404.
    return reply ? reply->code() : reply.code();
}
