// The tenant's web portal, into which the application signs its user by a form POST.
//
// POST /j_spring_security_check?tenant=T  form j_username, j_password, hideHeaderFooter, lang,
//   landingPage, landingPageParam: good credentials set the cookie "PORTALSESSION" and
//   redirect (302) to "/<landingPage>" ("/admin/home.htm" without one); bad ones redirect to
//   "/login.htm?unauthenticatedAccess=true". Each POST is counted ("portalSignIns") and its
//   decoded fields kept ("portalLastForm", a map) for tests.
// GET|POST /security/user/userlogin.htm?username=U  the same for single-sign-on users: no password,
//   a known user is enough.
// GET /rivette/index.html, /assessment/authoring/assessment-bank.htm, /accountdetail.htm,
//   /admin/home.htm  pages that need the cookie (else 302 "/logout.htm"); the account page shows
//   the full name, the rivette page the tenant and links to "/portal/blank.htm".
// GET /portal/blank.htm  a page whose link goes to about:blank.
// GET /logout.htm  the signed-out page.
// The state switch "portalAlwaysLogout" makes every portal page redirect to "/logout.htm".
#include "DemoServer.h"
#include "DemoUsers.h"

#include <QRandomGenerator>

#include <httplib.h>

namespace {

const QString kSessions = QStringLiteral("portalSessions");
const QString kSignIns = QStringLiteral("portalSignIns");
const QString kLastForm = QStringLiteral("portalLastForm");
const QString kAlwaysLogout = QStringLiteral("portalAlwaysLogout");

QString param(const httplib::Request &req, const char *name)
{
    return QString::fromStdString(req.get_param_value(name));
}

void page(httplib::Response &res, const QString &title, const QString &body)
{
    const QString html = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>") + title +
                         QStringLiteral("</title></head><body>") + body + QStringLiteral("</body></html>");
    res.set_content(html.toStdString(), "text/html; charset=utf-8");
}

void signIn(DemoServer &demo, const httplib::Request &req, httplib::Response &res, bool singleSignOn)
{
    const QString user = singleSignOn ? param(req, "username") : param(req, "j_username");
    demo.state().with([&](QVariantMap &values) {
        values.insert(kSignIns, values.value(kSignIns).toInt() + 1);
        QVariantMap form;
        for (const auto &[key, value] : req.params)
            form.insert(QString::fromStdString(key), QString::fromStdString(value));
        values.insert(kLastForm, form);
    });
    const bool known = singleSignOn ? !DemoUsers::userDetail(demo, user.toLower()).isEmpty()
                                    : DemoUsers::signIn(demo, user, param(req, "j_password"), {}).code == 200;
    if (!known) {
        res.set_redirect("/login.htm?unauthenticatedAccess=true");
        return;
    }
    const QString session = QString::number(QRandomGenerator::global()->generate64(), 16);
    demo.state().with([&](QVariantMap &values) {
        QVariantMap sessions = values.value(kSessions).toMap();
        sessions.insert(session, user.toLower());
        values.insert(kSessions, sessions);
    });
    res.set_header(
        "Set-Cookie",
        QString(QStringLiteral("PORTALSESSION=") + session + QStringLiteral("; Path=/; HttpOnly")).toStdString());
    const QString landing = param(req, "landingPage");
    res.set_redirect(
        QString(QLatin1Char('/') + (landing.isEmpty() ? QStringLiteral("admin/home.htm") : landing)).toStdString());
}

// The signed-in user of the request's cookie, empty without one.
QString sessionUser(DemoServer &demo, const httplib::Request &req)
{
    const QString cookies = QString::fromStdString(req.get_header_value("Cookie"));
    for (const QString &cookie : cookies.split(QLatin1Char(';'))) {
        const QString trimmed = cookie.trimmed();
        if (trimmed.startsWith(QLatin1String("PORTALSESSION=")))
            return demo.state().value(kSessions).toMap().value(trimmed.mid(14)).toString();
    }
    return {};
}

// The page's handler, behind the cookie check.
template <typename Fn> auto portalPage(DemoServer &demo, Fn fn)
{
    return [&demo, fn](const httplib::Request &req, httplib::Response &res) {
        const QString user = sessionUser(demo, req);
        if (user.isEmpty() || demo.state().value(kAlwaysLogout).toBool()) {
            res.set_redirect("/logout.htm");
            return;
        }
        fn(req, res, user);
    };
}

} // namespace

DEMO_ROUTES(Portal)
{
    server.Post("/j_spring_security_check",
                [&demo](const httplib::Request &req, httplib::Response &res) { signIn(demo, req, res, false); });
    server.Post("/security/user/userlogin.htm",
                [&demo](const httplib::Request &req, httplib::Response &res) { signIn(demo, req, res, true); });
    server.Get("/rivette/index.html",
               portalPage(demo, [](const httplib::Request &, httplib::Response &res, const QString &user) {
                   page(res, QStringLiteral("Homework"),
                        QStringLiteral("<h1 id=\"landing\">Homework of ") + user.toHtmlEscaped() +
                            QStringLiteral("</h1><p id=\"fragment\"></p><script>document.getElementById('fragment')"
                                           ".textContent = location.hash;</script>"
                                           "<a id=\"blank\" href=\"/portal/blank.htm\">Done</a>"));
               }));
    server.Get("/assessment/authoring/assessment-bank.htm",
               portalPage(demo, [](const httplib::Request &, httplib::Response &res, const QString &) {
                   page(res, QStringLiteral("Assessment bank"),
                        QStringLiteral("<h1 id=\"landing\">Assessment bank</h1>"));
               }));
    server.Get(
        "/admin/home.htm", portalPage(demo, [](const httplib::Request &, httplib::Response &res, const QString &) {
            page(res, QStringLiteral("Administration"), QStringLiteral("<h1 id=\"landing\">Administration</h1>"));
        }));
    server.Get("/accountdetail.htm",
               portalPage(demo, [&demo](const httplib::Request &, httplib::Response &res, const QString &user) {
                   const QJsonObject detail = DemoUsers::userDetail(demo, user);
                   const QString name = detail.value(QStringLiteral("firstName")).toString() + QLatin1Char(' ') +
                                        detail.value(QStringLiteral("lastName")).toString();
                   page(res, QStringLiteral("Account"),
                        QStringLiteral("<h1 id=\"landing\">My account</h1><p>Name: ") + name.toHtmlEscaped() +
                            QStringLiteral("</p><p>User name: ") + user.toHtmlEscaped() +
                            QStringLiteral("</p><p>Plan: individual, renews every year</p>"));
               }));
    server.Get("/portal/blank.htm", [](const httplib::Request &, httplib::Response &res) {
        page(res, QStringLiteral("Done"), QStringLiteral("<a id=\"close\" href=\"about:blank\">Close</a>"));
    });
    server.Get("/logout.htm", [](const httplib::Request &, httplib::Response &res) {
        page(res, QStringLiteral("Signed out"), QStringLiteral("<h1>You are signed out</h1>"));
    });
}
