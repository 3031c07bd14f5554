/*
 * Saves, fetches and validates a user's credentials for an external tool on the server. Each
 * operation builds a request, sends it and waits, has isResponseValid reduce the envelope to one
 * code, and then extracts what the caller needs. The blocking methods belong off the main queue;
 * their Async counterparts run them on the operations queue through runOffMain and deliver the
 * result on the main queue. No state is kept here, but each request takes the saved token at the
 * moment it is built.
 */
#include "core/services/PSSServices.h"

#include "core/services/ConfigurationRequest.h"
#include "core/services/ServiceReply.h"
#include "core/services/ServiceResponseCode.h"
#include "core/services/ServicesLog.h"
#include "core/services/TokenServices.h"
#include "core/services/WebServices.h"
#include "core/state/Queues.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/ValueText.h"
#include "platform/MainQueue.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

const QString PSSServices::kReplyRoot = QStringLiteral("externalToolValueServiceRes");

namespace {

// Accepted as a success by validatePSSUserInfo alone; isResponseValid and the other operations
// treat it as a failure.
constexpr int kValidatedCode = 702;

// Without a saved token the query carries the literal text "(null)", so the item is present and
// not empty. The POST body handles the same case differently and leaves the token out.
QString tokenForQuery()
{
    const QString token = TokenServices::savedToken();
    return token.isEmpty() ? QStringLiteral("(null)") : token;
}

// Finds UTF-16 surrogates without their partner. The pair D83D DE00 passes; D83D at the end of the
// text or before a letter is reported, and so is DE00 without a high half before it.
bool hasHalfSurrogate(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                return true;
            // Steps over the low half of a complete pair, which the next round would otherwise
            // report as standing alone.
            ++i;
        } else if (c.isLowSurrogate()) {
            return true;
        }
    }
    return false;
}

// The object under the reply root of a body that is a JSON object.
std::optional<QVariantMap> replyObject(const ServiceResponseInformation &info)
{
    const ServiceReply reply = ServiceReply::read(info, PSSServices::kReplyRoot);
    // The value under the root key must itself be an object; text or a list there gives nothing,
    // not an empty map.
    if (reply.body() != ServiceReply::Body::Dictionary || !reply.root().value(PSSServices::kReplyRoot).isObject())
        return std::nullopt;
    return reply.root().value(PSSServices::kReplyRoot).toObject().toVariantMap();
}

// Runs blocking work on the operations queue and its completion on the main queue. The context
// only decides whether the completion is still wanted: null means it runs regardless, otherwise it
// is dropped once the object is gone.
template <typename T> void runOffMain(QObject *context, std::function<T()> work, std::function<void(T)> completion)
{
    QPointer<QObject> guard(context);
    // A guard is null both when no context was given and when the context has been destroyed; this
    // flag tells the two apart.
    const bool hasContext = context != nullptr;
    Queues::shared().operationsQueue().async(
        [guard, hasContext, work = std::move(work), completion = std::move(completion)] {
            // The context is not consulted before the work, so a save still reaches the server
            // after the page that asked for it has closed.
            T result = work();
            MainQueue::async([guard, hasContext, completion, result = std::move(result)] {
                // Tested on the main queue right before the call, so a context that is destroyed
                // on the main thread cannot disappear between the test and the completion.
                if (hasContext && !guard)
                    return;
                if (completion)
                    completion(result);
            });
        });
}

} // namespace

ServiceResponseInformation PSSServices::send(const HttpRequest &request)
{
    return ConfigurationRequest::send(request);
}

HttpRequest PSSServices::saveRequest(const QByteArray &body)
{
    // With no query items the address gets no "?"; the token travels in the body instead.
    HttpRequest request =
        ConfigurationRequest::get(WebServices::singletonInstance()->strPSSSaveUserInfoService().get(), {});
    request.method = "POST";
    request.headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
    request.body = body;
    return request;
}

HttpRequest PSSServices::getRequest(const QString &toolId)
{
    return ConfigurationRequest::get(WebServices::singletonInstance()->strPSSGetUserInfoService().get(),
                                     {{QStringLiteral("toolId"), toolId}, {QStringLiteral("token"), tokenForQuery()}});
}

HttpRequest PSSServices::validateRequest(const QString &toolId)
{
    return ConfigurationRequest::get(WebServices::singletonInstance()->strPSSValidateUserInfoService().get(),
                                     {{QStringLiteral("toolId"), toolId}, {QStringLiteral("token"), tokenForQuery()}});
}

std::optional<QByteArray> PSSServices::preparePOSTDataForSavePSSUsername(const QString &userName,
                                                                         const QString &password, const QString &toolId)
{
    const QString token = TokenServices::savedToken();
    // A lone surrogate has no valid UTF-8 form, so such a text could not be stored exactly as
    // typed. Refusing it avoids saving a password that differs from the user's. The token and tool
    // id are held to the same rule.
    for (const QString *text : {&userName, &password, &toolId, &token}) {
        if (hasHalfSurrogate(*text))
            return std::nullopt;
    }
    QJsonObject data{{QStringLiteral("providerUserName"), userName},
                     {QStringLiteral("providerUserPassword"), password},
                     {QStringLiteral("toolId"), toolId}};
    // Without a token the member is left out altogether instead of being sent empty.
    if (!token.isEmpty())
        data.insert(QStringLiteral("token"), token);
    // The members sit one level down:
    // {"data":{"providerUserName":…,"providerUserPassword":…,"toolId":…}}, plus "token" when there
    // is one.
    return QJsonDocument(QJsonObject{{QStringLiteral("data"), data}}).toJson(QJsonDocument::Compact);
}

int PSSServices::isResponseValid(const ServiceResponseInformation &info, bool showError)
{
    const ServiceReply reply = ServiceReply::read(info, kReplyRoot);
    int code = 0;
    // The order of the tests sets which failure is reported. The HTTP status comes first, so a
    // failing status wins over a code of 200 in the body; next come missing data or a transfer
    // error, then text that is not JSON, then JSON of the wrong shape. Only after those is the
    // server's own code read, and 0 stands for a missing one.
    if (const std::optional<int> failure = reply.statusFailure())
        code = *failure;
    else if (!reply.hasBody() || reply.hasError())
        code = ServiceResponseCodeNoData;
    else if (reply.body() == ServiceReply::Body::NotJson)
        code = ServiceResponseCodeUnreadableReply;
    else if (reply.body() != ServiceReply::Body::Dictionary)
        code = ServiceResponseCodeInvalidReply;
    else
        code = reply.codeUnder(kReplyRoot).value_or(0);
    // Any code but success counts as an error here, including 702, so callers that accept further
    // codes must pass false and decide about the message themselves.
    if (showError && code != ServiceResponseCodeSuccess)
        WebServices::singletonInstance()->displayServicesErrorMessage();
    return code;
}

bool PSSServices::savePSSUsername(const QString &userName, const QString &password, const QString &toolId)
{
    // The general error message is switched off because a failed save shows its own message, with
    // the code, further down.
    const std::optional<QByteArray> body = preparePOSTDataForSavePSSUsername(userName, password, toolId);
    // A save without its body would only be refused: nothing is sent.
    const int code = body ? isResponseValid(send(saveRequest(*body)), false) : int(ServiceResponseCodeNoData);
    if (code == ServiceResponseCodeSuccess)
        return true;
    qCWarning(lcServices) << "External tool credentials not saved: code" << code;
    WebServices::singletonInstance()->displayMessage(CustomLocalizedString("ID_ERROR_CODE_PSS_SAVE"), code);
    return false;
}

std::optional<PSSServices::Record> PSSServices::getPSSUserInfo(const QString &toolId, bool showError)
{
    const ServiceResponseInformation info = send(getRequest(toolId));
    // An exchange without data ends before isResponseValid is reached, so showError has no effect
    // on it and no message appears.
    if (!info.data || info.data->isEmpty())
        return std::nullopt;
    if (isResponseValid(info, showError) != ServiceResponseCodeSuccess)
        return std::nullopt;
    // The envelope is read once more because isResponseValid gives back just the code. The whole
    // root map is passed on, since the extraction steps through the root key itself.
    return extractRelevantDetailsFromPSSSettings(ServiceReply::read(info, kReplyRoot).rootMap());
}

PSSServices::Record PSSServices::extractRelevantDetailsFromPSSSettings(const QVariantMap &reply)
{
    // A missing object on the way converts to an empty map, so the record has its four keys even
    // when the reply lacks the user information.
    const QVariantMap info = reply.value(kReplyRoot).toMap().value(QStringLiteral("thirdPartyUserInfoVO")).toMap();
    // Looks up a member under the server's name and brings it to text, so that values sent in
    // another type fit the record as well.
    const auto text = [&](const char *member) { return ValueText::textForm(info.value(QString::fromLatin1(member))); };
    return Record{{QStringLiteral("username"), text("providerUserName")},
                  {QStringLiteral("password"), text("providerUserPassword")},
                  {QStringLiteral("toolType"), text("toolType")},
                  {QStringLiteral("toolName"), text("toolName")}};
}

std::optional<QVariantMap> PSSServices::validatePSSUserInfo(const QString &toolId, bool showError)
{
    const ServiceResponseInformation info = send(validateRequest(toolId));
    if (!info.data || info.data->isEmpty())
        return std::nullopt;
    // Called without a message because 702 is a good answer here but would count as an error
    // there; the message follows only after both accepted codes are ruled out.
    const int code = isResponseValid(info, false);
    if (code != ServiceResponseCodeSuccess && code != kValidatedCode) {
        if (showError)
            WebServices::singletonInstance()->displayServicesErrorMessage();
        return std::nullopt;
    }
    // Returns the object below the root key with the server's own member names, unlike
    // getPSSUserInfo, which renames them.
    return replyObject(info);
}

void PSSServices::savePSSUsernameAsync(const QString &userName, const QString &password, const QString &toolId,
                                       QObject *context, std::function<void(bool)> completion)
{
    // The arguments are captured by value because the caller has usually returned by the time the
    // work runs.
    runOffMain<bool>(
        context, [userName, password, toolId] { return savePSSUsername(userName, password, toolId); },
        std::move(completion));
}

void PSSServices::getPSSUserInfoAsync(const QString &toolId, bool showError, QObject *context,
                                      std::function<void(std::optional<Record>)> completion)
{
    // A failed fetch still calls the completion, with nothing in the optional; the call is skipped
    // only when the context is gone.
    runOffMain<std::optional<Record>>(
        context, [toolId, showError] { return getPSSUserInfo(toolId, showError); }, std::move(completion));
}

void PSSServices::validatePSSUserInfoAsync(const QString &toolId, QObject *context,
                                           std::function<void(std::optional<QVariantMap>)> completion, bool showError)
{
    // The completion can receive an object for code 200 or 702, so a caller that needs to tell
    // them apart has to read the code in the map.
    runOffMain<std::optional<QVariantMap>>(
        context, [toolId, showError] { return validatePSSUserInfo(toolId, showError); }, std::move(completion));
}
