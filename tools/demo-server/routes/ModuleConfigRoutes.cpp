// The tenant server's module configuration (feature switches) by application
// id, and a control route for changing the tenant while the program runs.
#include "DemoServer.h"
#include "DemoTenant.h"

#include <QJsonDocument>

#include <httplib.h>

DEMO_ROUTES(ModuleConfig)
{
    server.Get("/services/configuration/getDeviceConfigAppInfo.json", [&demo](const httplib::Request &req,
                                                                              httplib::Response &res) {
        if (!req.has_param("appId") || req.get_param_value("appId").empty()) {
            DemoServer::replyJson(res, {{QStringLiteral("object"),
                                         QJsonObject{{QStringLiteral("code"), 400},
                                                     {QStringLiteral("message"), QStringLiteral("appId required")}}}});
            return;
        }
        // The switches travel as a JSON text inside the JSON reply.
        const QJsonObject device{{QStringLiteral("AppSettings"),
                                  QJsonObject{{QStringLiteral("APP_OBJECT"), DemoTenant::moduleConfiguration(demo)}}}};
        QJsonValue text = DemoTenant::moduleConfigurationText(demo);
        if (text.isUndefined())
            text = QString::fromUtf8(QJsonDocument(device).toJson(QJsonDocument::Compact));
        DemoServer::replyJson(
            res, {{QStringLiteral("object"),
                   QJsonObject{{QStringLiteral("code"), 200}, {QStringLiteral("configDeviceJson"), text}}}});
    });

    // For the running program: {"key": …, "value": …} changes one field of the
    // tenant configuration; {"feature": …, "visibilty": …} one switch.
    server.Post("/__demo/tenant", [&demo](const httplib::Request &req, httplib::Response &res) {
        const QJsonObject body = DemoServer::parseJsonBody(req);
        bool changed = false;
        if (body.contains(QStringLiteral("key"))) {
            DemoTenant::setTenantField(demo, body.value(QStringLiteral("key")).toString(),
                                       body.value(QStringLiteral("value")));
            changed = true;
        }
        if (body.contains(QStringLiteral("feature"))) {
            DemoTenant::setFeatureVisibility(demo, body.value(QStringLiteral("feature")).toString(),
                                             body.value(QStringLiteral("visibilty")));
            changed = true;
        }
        DemoServer::replyJson(res, {{QStringLiteral("changed"), changed}}, changed ? 200 : 400);
    });
}
