// The external tools' provider credentials of the signed-in user, each
// authorised by the token (the query's, or the save body's):
//
// POST /services/epl/saveUserProviderInfo.json
//   body {"data": {"providerUserName", "providerUserPassword", "toolId", "token"}};
//   stores the two texts for the user and tool.
// GET /services/epl/getUserProviderInfo.json?toolId=<id>&token=<token>
//   {"externalToolValueServiceRes": {"code": 200, "thirdPartyUserInfoVO":
//   {"providerUserName", "providerUserPassword", "toolType", "toolName"}}};
//   the user name null while none is stored (or under the switch).
// GET /services/epl/validateUserProviderInfo.json?toolId=<id>&token=<token>
//   {"externalToolValueServiceRes": {"code": 200, "infoAvailable": <stored>}}.
// A bad token answers code 403; a switch (DemoProviderInfo::setCode) any code;
// another makes the validate service slow (setValidateDelayMs).
#include "DemoProviderInfo.h"
#include "DemoServer.h"
#include "DemoUsers.h"

#include <QJsonDocument>

#include <chrono>
#include <thread>

#include <httplib.h>

namespace {

// Answers the three credential requests with JSON under one root key and leaves the data to
// DemoProviderInfo, so what a save stores for a user and tool is what get and validate find
// afterwards. Each handler turns the token into a user through DemoUsers and asks for the forced
// code of its own service. A forced code wins over the 403 for an unknown token in all three, and
// zero stands for no forced code.
const QString kRoot = QStringLiteral("externalToolValueServiceRes");

QJsonObject reply(QJsonObject object)
{
    return QJsonObject{{kRoot, object}};
}

// An answer that carries nothing but the code, for forced codes, refusals and a finished save:
// coded(403) gives {"externalToolValueServiceRes": {"code": 403}}.
QJsonObject coded(int code)
{
    return reply(QJsonObject{{QStringLiteral("code"), code}});
}

QString param(const httplib::Request &req, const char *name)
{
    return QString::fromStdString(req.get_param_value(name));
}

} // namespace

DEMO_ROUTES(ProviderInfo)
{
    using DemoProviderInfo::Service;
    server.Post("/services/epl/saveUserProviderInfo.json",
                [&demo](const httplib::Request &req, httplib::Response &res) {
                    const QJsonObject data = QJsonDocument::fromJson(QByteArray::fromStdString(req.body))
                                                 .object()
                                                 .value(QStringLiteral("data"))
                                                 .toObject();
                    // Recorded before the token and the forced code are looked at, so a refused
                    // save is recorded too. A body that is not JSON, or has no "data" object,
                    // gives an empty object here; its token then reads as an empty text.
                    DemoProviderInfo::setLastSaved(demo, data);
                    const QString user = DemoUsers::tokenUser(demo, data.value(QStringLiteral("token")).toString());
                    // Any forced code ends the request before the store call, so even a forced 200
                    // saves nothing.
                    if (const int forced = DemoProviderInfo::code(demo, Service::Save)) {
                        DemoServer::replyJson(res, coded(forced));
                        return;
                    }
                    if (user.isEmpty()) {
                        DemoServer::replyJson(res, coded(403));
                        return;
                    }
                    // The three values have to be JSON strings: toString() makes an empty text of
                    // a missing value or a number.
                    DemoProviderInfo::store(demo, user, data.value(QStringLiteral("toolId")).toString(),
                                            data.value(QStringLiteral("providerUserName")).toString(),
                                            data.value(QStringLiteral("providerUserPassword")).toString());
                    DemoServer::replyJson(res, coded(200));
                });

    server.Get("/services/epl/getUserProviderInfo.json", [&demo](const httplib::Request &req, httplib::Response &res) {
        const QString user = DemoUsers::tokenUser(demo, param(req, "token"));
        if (const int forced = DemoProviderInfo::code(demo, Service::Get)) {
            DemoServer::replyJson(res, coded(forced));
            return;
        }
        if (user.isEmpty()) {
            DemoServer::replyJson(res, coded(403));
            return;
        }
        const QString toolId = param(req, "toolId");
        const std::optional<QJsonObject> stored = DemoProviderInfo::stored(demo, user, toolId);
        QJsonObject info{{QStringLiteral("toolType"), DemoProviderInfo::toolType(toolId)},
                         {QStringLiteral("toolName"), QStringLiteral("Demo tool %1").arg(toolId)}};
        const bool nullName = !stored || DemoProviderInfo::nullUserName(demo);
        // nullName is true whenever nothing is stored, so stored is dereferenced only when it
        // holds a value. The switch hides the name alone: with credentials stored and the switch
        // on, the name is null and the password is still sent. With nothing stored both are null
        // and the code stays 200.
        info.insert(QStringLiteral("providerUserName"),
                    nullName ? QJsonValue(QJsonValue::Null) : stored->value(QStringLiteral("providerUserName")));
        info.insert(QStringLiteral("providerUserPassword"),
                    stored ? stored->value(QStringLiteral("providerUserPassword")) : QJsonValue(QJsonValue::Null));
        DemoServer::replyJson(
            res, reply(QJsonObject{{QStringLiteral("code"), 200}, {QStringLiteral("thirdPartyUserInfoVO"), info}}));
    });

    server.Get("/services/epl/validateUserProviderInfo.json",
               [&demo](const httplib::Request &req, httplib::Response &res) {
                   // The wait comes first and blocks the thread of this request, so refusals and
                   // forced answers arrive late as well.
                   if (const int delay = DemoProviderInfo::validateDelayMs(demo))
                       std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                   const QString user = DemoUsers::tokenUser(demo, param(req, "token"));
                   const int forced = DemoProviderInfo::code(demo, Service::Validate);
                   // Unlike in the other two services, a forced code does not cut the answer short
                   // here: infoAvailable is still looked up and sent beside it. A bad token with
                   // 500 forced therefore gets code 500 and infoAvailable, not the bare 403.
                   if (user.isEmpty() && !forced) {
                       DemoServer::replyJson(res, coded(403));
                       return;
                   }
                   const bool available = DemoProviderInfo::stored(demo, user, param(req, "toolId")).has_value();
                   DemoServer::replyJson(res, reply(QJsonObject{{QStringLiteral("code"), forced ? forced : 200},
                                                                {QStringLiteral("infoAvailable"), available}}));
               });
}
