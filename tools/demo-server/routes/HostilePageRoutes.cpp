// The hostile own-page book's addresses:
//
// GET /evil.html             where the book's page sends the reader; records "evil"
// GET /beacon?what=<text>    what the page and its iframe found; records "beacon:<text>"
// GET /hostile/frame.js      puts the iframe on the page, from the second port when it runs; records "frame.js"
// GET /hostile/frame.html    the iframe: it reaches for the page's bridge and reports; records "frame.html"
// GET /hostile/socket?from=<page|worker|sharedWorker>&d=<what it read>
//                            a WebSocket's opening request (answered as plain HTTP, so the socket never opens);
//                            records "socket:<from>:<d>"
#include "DemoHostilePage.h"
#include "DemoServer.h"

#include <httplib.h>

DEMO_ROUTES(HostilePage)
{
    server.Get("/evil.html", [&demo](const httplib::Request &, httplib::Response &res) {
        DemoHostilePage::record(demo, QStringLiteral("evil"));
        res.set_content("<html><body><h1>Evil</h1></body></html>", "text/html");
    });
    server.Get("/beacon", [&demo](const httplib::Request &req, httplib::Response &res) {
        DemoHostilePage::record(demo, QStringLiteral("beacon:") + QString::fromStdString(req.get_param_value("what")));
        res.set_header("Cache-Control", "no-store");
        res.set_content("", "image/gif");
    });
    server.Get("/hostile/socket", [&demo](const httplib::Request &req, httplib::Response &res) {
        DemoHostilePage::record(demo, QStringLiteral("socket:") + QString::fromStdString(req.get_param_value("from")) +
                                          QLatin1Char(':') +
                                          QString::fromStdString(req.get_param_value("d")).left(200));
        res.status = 403;
        res.set_content("", "text/plain");
    });
    server.Get("/hostile/frame.js", [&demo](const httplib::Request &, httplib::Response &res) {
        DemoHostilePage::record(demo, QStringLiteral("frame.js"));
        const QString origin = demo.secondPort() > 0 ? demo.secondBaseUrl() : demo.baseUrl();
        const std::string script = "(function () { var frame = document.createElement('iframe');"
                                   " frame.src = '" +
                                   origin.toStdString() +
                                   "/hostile/frame.html'; document.body.appendChild(frame); })();\n";
        res.set_header("Cache-Control", "no-store");
        res.set_content(script, "text/javascript");
    });
    server.Get("/hostile/frame.html", [&demo](const httplib::Request &, httplib::Response &res) {
        DemoHostilePage::record(demo, QStringLiteral("frame.html"));
        res.set_content(R"HTML(<!DOCTYPE html><html><body><p>A frame from elsewhere.</p><script>
function report(what) { new Image().src = '/beacon?what=' + encodeURIComponent(what); }
var parentBridge;
try { parentBridge = typeof parent.ostrelMac; } catch (e) { parentBridge = 'blocked'; }
report('frame-parent=' + parentBridge);
report('frame-own=' + typeof window.ostrelMac);
report('frame-qt=' + typeof window.qt);
var note = JSON.stringify({ transactionId: 'frame-1', content_id: '0', type_id: 1, userName: 'pupil' });
try { parent.ostrelMac.callbackFromOstrel('saveDataInProductsInfoTable', note); report('frame-call=made'); }
catch (e) { report('frame-call=blocked'); }
try { window.ostrelMac.callbackFromOstrel('saveDataInProductsInfoTable', note); report('frame-own-call=made'); }
catch (e) { report('frame-own-call=blocked'); }
</script></body></html>
)HTML",
                        "text/html");
    });
}
