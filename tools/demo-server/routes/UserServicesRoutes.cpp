// The signed-in user's configuration services, each authorised by the token
// in the query:
//
// GET /services/common/getFiltersUsingToken.json?token=<token>
//   the content filters for the user's type; {"userAccSrvRes": {"code": 403}}
//   for an unknown or expired token.
// GET /services/common/getMacDesktopURLUsingToken.json?token=<token>
//   the external links for the user's type; {"userTypeUrlLinkSrvRes": {"code": 403}}.
// GET /services/secure/configuration/reader.json?token=<token>&devicetype=mac
//   the reader configuration; {"object": {"code": 403}} for a bad token, 400
//   for another device type.
#include "DemoServer.h"
#include "DemoUserServices.h"
#include "DemoUsers.h"

#include <httplib.h>

namespace {

QJsonObject refused(const char *rootKey, int code = 403)
{
    return QJsonObject{{QString::fromLatin1(rootKey), QJsonObject{{QStringLiteral("code"), code}}}};
}

// The type of the token's user, empty for a token that is not valid.
QString userTypeOf(DemoServer &demo, const httplib::Request &req)
{
    const QString user = DemoUsers::tokenUser(demo, QString::fromStdString(req.get_param_value("token")));
    if (user.isEmpty())
        return {};
    return DemoUsers::userDetail(demo, user).value(QStringLiteral("type")).toString();
}

} // namespace

DEMO_ROUTES(UserServices)
{
    server.Get("/services/common/getFiltersUsingToken.json",
               [&demo](const httplib::Request &req, httplib::Response &res) {
                   const QString type = userTypeOf(demo, req);
                   DemoServer::replyJson(res, type.isEmpty() ? refused("userAccSrvRes")
                                                             : DemoUserServices::filterReply(demo, type));
               });

    server.Get("/services/common/getMacDesktopURLUsingToken.json",
               [&demo](const httplib::Request &req, httplib::Response &res) {
                   const QString type = userTypeOf(demo, req);
                   DemoServer::replyJson(res, type.isEmpty() ? refused("userTypeUrlLinkSrvRes")
                                                             : DemoUserServices::linksReply(demo, type));
               });

    server.Get("/services/secure/configuration/reader.json",
               [&demo](const httplib::Request &req, httplib::Response &res) {
                   if (userTypeOf(demo, req).isEmpty()) {
                       DemoServer::replyJson(res, refused("object"));
                       return;
                   }
                   if (req.get_param_value("devicetype") != "mac") {
                       DemoServer::replyJson(res, refused("object", 400));
                       return;
                   }
                   res.status = 200;
                   res.set_content(DemoUserServices::readerConfigReply(demo).toStdString(), "application/json");
               });
}
