// The tenant's launch page of an external tool, which the application opens
// in the browser once the token is valid:
//
// GET /product/launchProduct.htm?token=<token>&productid=<id>
//   a page naming the product and its tool for a known token; 403 otherwise.
#include "DemoCatalogue.h"
#include "DemoServer.h"
#include "DemoUsers.h"

#include <httplib.h>

DEMO_ROUTES(LaunchPage)
{
    server.Get("/product/launchProduct.htm", [&demo](const httplib::Request &req, httplib::Response &res) {
        const QString user = DemoUsers::tokenUser(demo, QString::fromStdString(req.get_param_value("token")));
        const QString productId = QString::fromStdString(req.get_param_value("productid"));
        const std::optional<QJsonObject> entry = DemoCatalogue::entry(demo, productId);
        res.set_header("Cache-Control", "no-store");
        if (user.isEmpty() || !entry) {
            res.status = 403;
            res.set_content("<html><body><h1>Not allowed</h1></body></html>", "text/html");
            return;
        }
        const QString tool = entry->value(QStringLiteral("launchToolId")).toString().toHtmlEscaped();
        const QByteArray page = QStringLiteral("<html><body><h1>Demo tool %1</h1><p>Product %2, opened for %3.</p>"
                                               "</body></html>")
                                    .arg(tool, productId.toHtmlEscaped(), user.toHtmlEscaped())
                                    .toUtf8();
        res.set_content(page.constData(), size_t(page.size()), "text/html");
    });
}
