// The tenant's web sign-in page, where the application sends a user whose type
// it does not serve.
//
// GET /login.htm?tenant=<tenant id>
//   a plain HTML page naming the tenant. The query as received is kept
//   (DemoServer::lastQuery("/login.htm")), so a test sees the tenant id the
//   browser was given.
#include "DemoServer.h"

#include <httplib.h>

DEMO_ROUTES(LoginPage)
{
    server.Get("/login.htm", [](const httplib::Request &req, httplib::Response &res) {
        const QString tenant = QString::fromStdString(req.get_param_value("tenant")).toHtmlEscaped();
        const QString page = QStringLiteral("<!DOCTYPE html><html><head><title>Sign in</title></head><body>"
                                            "<h1>Sign in</h1><p>School: ") +
                             tenant + QStringLiteral("</p></body></html>");
        res.set_content(page.toStdString(), "text/html; charset=utf-8");
    });
}
