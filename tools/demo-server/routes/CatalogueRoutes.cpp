// The product catalogue of the demo tenant.
//
// GET /services/catalog/productdetaillist.json?productids=<ids>&username=<user>&version=1.0
//   reply {"productdetail": [entries of the known ids, in request order]};
//   more than 50 ids → 400.
// GET /services/catalog/getMyResources.json?token=<token>
//   reply {"productLibraryServResponse": {"code": 200, "products": [...]}}; a
//   token that is not valid gives code 403 and no products.
// POST /__demo/catalogue {"size": N, "assign": "pupil"} sets the catalogue's
//   size and, with "assign", gives that user every product of it.
#include "DemoCatalogue.h"
#include "DemoServer.h"
#include "DemoUsers.h"

#include <httplib.h>

#include <utility>

DEMO_ROUTES(Catalogue)
{
    server.Get(
        "/services/catalog/productdetaillist.json", [&demo](const httplib::Request &req, httplib::Response &res) {
            const QString joined = QString::fromStdString(req.get_param_value("productids"));
            const QStringList ids = joined.split(QLatin1Char(','), Qt::SkipEmptyParts);
            DemoCatalogue::logRequest(demo, QStringLiteral("details:") + joined);
            if (ids.size() > DemoCatalogue::kMaxIdsPerRequest) {
                DemoServer::replyJson(res, {{QStringLiteral("error"), QStringLiteral("too many product ids")}}, 400);
                return;
            }
            if (const int status = DemoCatalogue::takeDetailsFailure(demo, ids)) {
                DemoServer::replyJson(res, {{QStringLiteral("error"), QStringLiteral("failure")}}, status);
                return;
            }
            // The text replyJson would give, joined from the entries' own texts.
            QByteArray body = QByteArrayLiteral("{\"productdetail\":[");
            bool first = true;
            for (const QString &id : ids) {
                if (const auto entry = DemoCatalogue::entryJson(demo, id.trimmed())) {
                    if (!std::exchange(first, false))
                        body += ',';
                    body += *entry;
                }
            }
            body += "]}";
            res.status = 200;
            res.set_content(body.constData(), size_t(body.size()), "application/json");
        });

    server.Get("/services/catalog/getMyResources.json", [&demo](const httplib::Request &req, httplib::Response &res) {
        DemoCatalogue::logRequest(demo, QStringLiteral("myresources"));
        const QString owner = DemoUsers::tokenUser(demo, QString::fromStdString(req.get_param_value("token")));
        QJsonObject reply{{QStringLiteral("code"), owner.isEmpty() ? 403 : 200}};
        if (!owner.isEmpty())
            reply.insert(QStringLiteral("products"), DemoCatalogue::myResources(demo, owner));
        DemoServer::replyJson(res, {{QStringLiteral("productLibraryServResponse"), reply}});
    });

    server.Post("/__demo/catalogue", [&demo](const httplib::Request &req, httplib::Response &res) {
        const QJsonObject body = DemoServer::parseJsonBody(req);
        DemoCatalogue::setSize(demo, body.value(QStringLiteral("size")).toInt(DemoCatalogue::kDefaultSize),
                               body.value(QStringLiteral("assign")).toString());
        DemoServer::replyJson(res, {{QStringLiteral("size"), DemoCatalogue::size(demo)}});
    });
}
