// What the demo products' pages report, and a page of ours for their web link:
//
// GET /__demo/beacon?what=<text>  appends the text and the request's user agent to the beacon log (DemoBeacon)
// GET /__demo/page                a plain page
#include "DemoBeacon.h"
#include "DemoServer.h"

#include <httplib.h>

DEMO_ROUTES(Beacon)
{
    server.Get("/__demo/beacon", [&demo](const httplib::Request &req, httplib::Response &res) {
        DemoBeacon::append(demo, QString::fromStdString(req.get_param_value("what")),
                           QString::fromStdString(req.get_header_value("User-Agent")));
        res.set_header("Cache-Control", "no-store");
        res.set_content("", "image/gif");
    });
    server.Get("/__demo/page", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("<html><body><h1>The demo product's web page</h1></body></html>", "text/html");
    });
}
