// The configuration host: the tenant configuration by application id or
// company name ("Demo School"; another name gives {"object": {"code": 404}}).
#include "DemoServer.h"
#include "DemoTenant.h"
#include "DemoUserServices.h"

#include <httplib.h>

DEMO_ROUTES(Configuration)
{
    server.Get("/services/configuration/getDeviceConfigInfo.json", [&demo](const httplib::Request &req,
                                                                           httplib::Response &res) {
        // An empty parameter counts as absent: "appId=&companyName=Demo School" is looked up by
        // company name, and two empty values get the 400 reply.
        const bool byAppId = req.has_param("appId") && !req.get_param_value("appId").empty();
        const bool byCompany = req.has_param("companyName") && !req.get_param_value("companyName").empty();
        if (!byAppId && !byCompany) {
            DemoServer::replyJson(
                res, {{QStringLiteral("object"),
                       QJsonObject{{QStringLiteral("code"), 400},
                                   {QStringLiteral("message"), QStringLiteral("appId or companyName required")}}}});
            return;
        }
        // The name is compared only when no appId was given, so appId wins if both are present.
        // Case is ignored but the whole text must match: "demo school" finds "Demo School", while
        // "Demo" gives 404.
        if (!byAppId && QString::fromStdString(req.get_param_value("companyName"))
                                .compare(DemoUserServices::companyName(demo), Qt::CaseInsensitive) != 0) {
            DemoServer::replyJson(res, {{QStringLiteral("object"), QJsonObject{{QStringLiteral("code"), 404}}}});
            return;
        }
        QJsonObject object = DemoTenant::tenantConfiguration(demo);
        // Added after the configuration is fetched, because insert replaces an existing key: the
        // reply's "code" is 200 even if the configuration holds one of its own.
        object.insert(QStringLiteral("code"), 200);
        DemoServer::replyJson(res, {{QStringLiteral("object"), object}});
    });
}
