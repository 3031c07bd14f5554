// The user's assigned products (a request of this tenant server that the
// sign-in sends after the token).
//
// GET /services/user/assignedproducts.json?token=<token>&userName=<user name>
//   reply {"object": {"code": 200, "productsIds": {"listProductId": "101,102"}}}
//   "listProductId" is a text of ids separated by ",", a number or a list of
//   ids. A token that is not valid, or that belongs to another user, gives
//   {"object": {"code": 403, "diagMessage"}}.
#include "DemoServer.h"
#include "DemoUsers.h"

#include <httplib.h>

DEMO_ROUTES(AssignedProducts)
{
    server.Get("/services/user/assignedproducts.json", [&demo](const httplib::Request &req, httplib::Response &res) {
        const QString token = QString::fromStdString(req.get_param_value("token"));
        const QString userName = QString::fromStdString(req.get_param_value("userName")).toLower();
        const QString owner = DemoUsers::tokenUser(demo, token);
        if (owner.isEmpty() || owner != userName) {
            DemoServer::replyJson(res, {{QStringLiteral("object"), QJsonObject{{QStringLiteral("code"), 403},
                                                                               {QStringLiteral("diagMessage"),
                                                                                QStringLiteral("Token expired")}}}});
            return;
        }
        QJsonObject object{{QStringLiteral("code"), 200}};
        const QJsonValue ids = DemoUsers::productsIds(demo, owner);
        if (!ids.isUndefined())
            object.insert(QStringLiteral("productsIds"), ids);
        DemoServer::replyJson(res, {{QStringLiteral("object"), object}});
    });
}
