#pragma once

#include "core/services/URLSession.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// The tenant server's store of a user's provider credentials for an external
// tool: save, read and validate, each one complete request. Replies carry
// their code under "externalToolValueServiceRes". No state.
//
// The blocking operations wait up to the 30-second time-out: they run on a
// serial queue, never on the main thread. The ...Async forms run them on the
// operations queue and hand the result to the main queue, in the order the
// calls were made; a result whose context object is gone is dropped. A
// request goes out only where ServiceAddress::maySendSecrets allows (it
// carries the token and the password); elsewhere it counts as no response
// (105). Every failure shows at most one alert.
class PSSServices
{
public:
    static const QString kReplyRoot; // "externalToolValueServiceRes"

    // A ToolCredentialRecord: "username", "password", "toolType", "toolName".
    using Record = QVariantMap;

    // True when the server answered code 200. Otherwise the save alert
    // ("COD <code>: " and ID_ERROR_CODE_PSS_SAVE) and false; a body that
    // cannot be written sends nothing and alerts 104.
    static bool savePSSUsername(const QString &userName, const QString &password, const QString &toolId);
    // {"data": {"providerUserName", "providerUserPassword", "toolId", "token"}}
    // as compact JSON; no "token" without a saved token. Nothing when a text
    // holds half of a surrogate pair (it has no UTF-8 form).
    static std::optional<QByteArray> preparePOSTDataForSavePSSUsername(const QString &userName, const QString &password,
                                                                       const QString &toolId);
    // The record of a reply with code 200; nothing otherwise (no alert without
    // a body; the service-error alert for other failures when showError).
    static std::optional<Record> getPSSUserInfo(const QString &toolId, bool showError);
    // The four texts from the reply's "thirdPartyUserInfoVO" (providerUserName,
    // providerUserPassword, toolType, toolName), each in its text form: a
    // missing member or a JSON null gives "(null)", a number its decimal text.
    static Record extractRelevantDetailsFromPSSSettings(const QVariantMap &reply);
    // The reply's "externalToolValueServiceRes" for code 200 or 702 (valid,
    // no alert); nothing otherwise (no alert without a body, else, with
    // showError, the service-error alert).
    static std::optional<QVariantMap> validatePSSUserInfo(const QString &toolId, bool showError = true);
    // The reply check: the HTTP status when not 200 (105 without a
    // response), 104 without a body or with an error, 107 for a body that is
    // not JSON, 103 for one that is not a non-empty object, else the code
    // under the root (0 when missing). With showError, any code but 200
    // shows the service-error alert.
    static int isResponseValid(const ServiceResponseInformation &info, bool showError);

    // The request each operation sends (tests and the benchmark read them).
    static HttpRequest saveRequest(const QByteArray &body);
    static HttpRequest getRequest(const QString &toolId);
    static HttpRequest validateRequest(const QString &toolId);

    static void savePSSUsernameAsync(const QString &userName, const QString &password, const QString &toolId,
                                     QObject *context, std::function<void(bool saved)> completion);
    static void getPSSUserInfoAsync(const QString &toolId, bool showError, QObject *context,
                                    std::function<void(std::optional<Record>)> completion);
    static void validatePSSUserInfoAsync(const QString &toolId, QObject *context,
                                         std::function<void(std::optional<QVariantMap>)> completion,
                                         bool showError = true);

private:
    static ServiceResponseInformation send(const HttpRequest &request);
};
