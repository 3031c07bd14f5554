// The tenant server's token request and token validation.
//
// POST /services/authenticate/getToken.json?version=1
//   body {"object": {"userName": <Base64 cipher>, "password": <Base64 cipher>,
//         "tenant", "device", "key": <IV text>, optional "dunmereSO": {"accessToken": code}}}
//   The credentials are decrypted with the IV text in "key". The last request's
//   "object" is kept in the state under "token/lastRequest" for tests.
//   reply {"object": {"code": 200, "token", "userdetail": {...}}}, or
//         {"object": {"code": 3001, "diagMessage"}} for refused credentials.
// GET /services/secure/authenticate/validateToken.json?token=<token>
//   reply {"object": {"code": 200}} for a valid token, {"object": {"code": 403,
//         "diagMessage"}} for an expired or unknown one.
#include "DemoCrypto.h"
#include "DemoServer.h"
#include "DemoUsers.h"

#include <httplib.h>

namespace {

QJsonObject codeObject(int code, const QString &message = {})
{
    QJsonObject object{{QStringLiteral("code"), code}};
    if (!message.isEmpty())
        object.insert(QStringLiteral("diagMessage"), message);
    return object;
}

} // namespace

DEMO_ROUTES(Token)
{
    server.Post("/services/authenticate/getToken.json", [&demo](const httplib::Request &req, httplib::Response &res) {
        const QJsonObject object = DemoServer::parseJsonBody(req).value(QStringLiteral("object")).toObject();
        demo.state().setValue(QStringLiteral("token/lastRequest"), object.toVariantMap());
        const QString iv = object.value(QStringLiteral("key")).toString();
        const auto userName = DemoCrypto::decryptCredential(object.value(QStringLiteral("userName")).toString(), iv);
        const auto password = DemoCrypto::decryptCredential(object.value(QStringLiteral("password")).toString(), iv);
        if (!userName || !password) {
            DemoServer::replyJson(res, {{QStringLiteral("object"), codeObject(400, QStringLiteral("Bad request"))}});
            return;
        }
        const QString ssoCode =
            object.value(QStringLiteral("dunmereSO")).toObject().value(QStringLiteral("accessToken")).toString();
        const DemoUsers::SignIn signIn = DemoUsers::signIn(demo, *userName, *password, ssoCode);
        if (signIn.code != 200) {
            DemoServer::replyJson(
                res, {{QStringLiteral("object"), codeObject(signIn.code, QStringLiteral("Invalid credentials"))}});
            return;
        }
        QJsonObject reply = codeObject(200);
        reply.insert(QStringLiteral("token"), DemoUsers::issueToken(demo, signIn.userName));
        reply.insert(QStringLiteral("userdetail"), DemoUsers::userDetail(demo, signIn.userName));
        DemoServer::replyJson(res, {{QStringLiteral("object"), reply}});
    });

    server.Get("/services/secure/authenticate/validateToken.json", [&demo](const httplib::Request &req,
                                                                           httplib::Response &res) {
        const QString token = QString::fromStdString(req.get_param_value("token"));
        const int status = DemoUsers::tokenStatus(demo, token);
        DemoServer::replyJson(res, {{QStringLiteral("object"),
                                     codeObject(status, status == 200 ? QString() : QStringLiteral("Token expired"))}});
    });
}
