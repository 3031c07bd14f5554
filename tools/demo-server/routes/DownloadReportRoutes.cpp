// The download-completed report on the configuration host.
//
// POST /services/catalog/downloadContentStatus.json  (JSON body {"object": {...}})
//   reply {"productServiceResponse": {"code": 200}}; every body is kept, in
//   order, as text under the state key "downloadReports".
// GET /__demo/download-reports  reply {"reports": [the kept bodies, parsed]}.
#include "DemoServer.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <httplib.h>

namespace {
const QString kReports = QStringLiteral("downloadReports");
}

DEMO_ROUTES(DownloadReport)
{
    server.Post("/services/catalog/downloadContentStatus.json",
                [&demo](const httplib::Request &req, httplib::Response &res) {
                    const QString body = QString::fromUtf8(req.body.data(), qsizetype(req.body.size()));
                    demo.state().with([&](QVariantMap &values) {
                        QStringList reports = values.value(kReports).toStringList();
                        reports.append(body);
                        values.insert(kReports, reports);
                    });
                    DemoServer::replyJson(
                        res, {{QStringLiteral("productServiceResponse"), QJsonObject{{QStringLiteral("code"), 200}}}});
                });

    server.Get("/__demo/download-reports", [&demo](const httplib::Request &, httplib::Response &res) {
        QJsonArray reports;
        for (const QString &body : demo.state().value(kReports).toStringList())
            reports.append(QJsonDocument::fromJson(body.toUtf8()).object());
        DemoServer::replyJson(res, {{QStringLiteral("reports"), reports}});
    });
}
