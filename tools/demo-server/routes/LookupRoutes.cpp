// The look-up pages the reader configuration points the reader's look-ups at:
//
// GET /lookup/<kind>?q=<words>  (kind: google, wikipedia or define) a page
//   naming the look-up and the words; 404 for another kind.
#include "DemoServer.h"

#include <httplib.h>

DEMO_ROUTES(Lookup)
{
    server.Get(R"(/lookup/([^/]+))", [](const httplib::Request &req, httplib::Response &res) {
        const QString kind = QString::fromStdString(req.matches[1].str());
        res.set_header("Cache-Control", "no-store");
        if (kind != QLatin1String("google") && kind != QLatin1String("wikipedia") && kind != QLatin1String("define")) {
            res.status = 404;
            res.set_content("<html><body><h1>No such look-up</h1></body></html>", "text/html");
            return;
        }
        const QString words = QString::fromStdString(req.get_param_value("q"));
        const QByteArray page = QStringLiteral("<html><body><h1>Demo look-up: %1</h1><p id=\"words\">%2</p>"
                                               "</body></html>")
                                    .arg(kind, words.toHtmlEscaped())
                                    .toUtf8();
        res.set_content(page.constData(), size_t(page.size()), "text/html");
    });
}
