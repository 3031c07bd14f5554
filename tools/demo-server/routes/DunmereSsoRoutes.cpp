// The partner Dunmere's single sign-on, as the configuration host and the
// partner's sign-in page speak it:
//
// GET /api/dunmeresso/security/usercheck.json?username=<name>&isDevice=true
//   "pupil" and "teacher": {"Code": 1, "redirectUrl": "<base>/sso/authorize",
//   "redirectUri": "<base>/sso/callback"}; any other name {"Code": 2}. The
//   checked name is remembered as the one the partner's page signs in.
// GET /sso/authorize
//   the partner's sign-in page: a title and a "Continue" link; it sets the
//   partner's session cookie "dunmere_session". The Cookie header it was sent
//   is kept under "dunmere/authorizeCookie" for tests, the User-Agent header
//   under "dunmere/authorizeUserAgent".
// GET /sso/continue
//   302 to the callback: "code=dunmere-code-1" for "pupil", "username=teacher"
//   for "teacher", "error=denied" while the state "dunmere/deny" is true;
//   while the state "dunmere/continueTo" holds a path and query (for example
//   "/sso/callback?error=access_denied&error_code=7" or
//   "/sso/callback-evil?code=X"), a 302 to that under the server's address.
// GET /sso/callback
//   a plain page (the application is meant never to load it).
// POST /__demo/dunmere {"deny": true|false} sets that switch.
#include "DemoServer.h"

#include <httplib.h>

namespace {

const QString kLastUser = QStringLiteral("dunmere/lastUser");
const QString kDeny = QStringLiteral("dunmere/deny");

} // namespace

DEMO_ROUTES(DunmereSso)
{
    server.Get("/api/dunmeresso/security/usercheck.json", [&demo](const httplib::Request &req, httplib::Response &res) {
        const QString userName = QString::fromStdString(req.get_param_value("username")).trimmed().toLower();
        if (userName != QLatin1String("pupil") && userName != QLatin1String("teacher")) {
            DemoServer::replyJson(res, QJsonObject{{QStringLiteral("Code"), 2}});
            return;
        }
        demo.state().setValue(kLastUser, userName);
        DemoServer::replyJson(
            res, {{QStringLiteral("Code"), 1},
                  {QStringLiteral("redirectUrl"), QString(demo.baseUrl() + QStringLiteral("/sso/authorize"))},
                  {QStringLiteral("redirectUri"), QString(demo.baseUrl() + QStringLiteral("/sso/callback"))}});
    });

    server.Get("/sso/authorize", [&demo](const httplib::Request &req, httplib::Response &res) {
        demo.state().setValue(QStringLiteral("dunmere/authorizeCookie"),
                              QString::fromStdString(req.get_header_value("Cookie")));
        demo.state().setValue(QStringLiteral("dunmere/authorizeUserAgent"),
                              QString::fromStdString(req.get_header_value("User-Agent")));
        res.set_header("Set-Cookie", "dunmere_session=demo; Path=/; HttpOnly");
        res.set_header("Cache-Control", "no-store");
        res.set_content(
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Dunmere sign-in</title></head>"
            "<body style=\"font-family: sans-serif; margin: 40px\">"
            "<h1>Dunmere sign-in</h1><p>Sign in to your school library with your Dunmere account.</p>"
            "<p><a id=\"continue\" href=\"/sso/continue\" style=\"display: inline-block; padding: 10px 24px;"
            " background: #1d6fd8; color: white; text-decoration: none; border-radius: 4px\">Continue</a>"
            "</p></body></html>",
            "text/html; charset=utf-8");
    });

    server.Get("/sso/continue", [&demo](const httplib::Request &, httplib::Response &res) {
        const QString callback = demo.baseUrl() + QStringLiteral("/sso/callback?");
        const QString continueTo = demo.state().value(QStringLiteral("dunmere/continueTo")).toString();
        if (!continueTo.isEmpty()) {
            res.set_redirect(QString(demo.baseUrl() + continueTo).toStdString(), 302);
            return;
        }
        QString query;
        if (demo.state().value(kDeny).toBool())
            query = QStringLiteral("error=denied");
        else if (demo.state().value(kLastUser).toString() == QLatin1String("teacher"))
            query = QStringLiteral("username=teacher");
        else
            query = QStringLiteral("code=dunmere-code-1");
        res.set_redirect(QString(callback + query).toStdString(), 302);
    });

    server.Get("/sso/callback", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("<!DOCTYPE html><html><body>Signed in.</body></html>", "text/html; charset=utf-8");
    });

    server.Post("/__demo/dunmere", [&demo](const httplib::Request &req, httplib::Response &res) {
        demo.state().setValue(kDeny, DemoServer::parseJsonBody(req).value(QStringLiteral("deny")).toBool());
        DemoServer::replyJson(res, {{QStringLiteral("code"), 200}});
    });
}
