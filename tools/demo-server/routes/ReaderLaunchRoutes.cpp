// Pages the browser opens for the demo tenant's links and LTI tools:
//
// GET /links/<id>.html                         a plain page naming the link product
// GET /ltiConsumerLauncher/ltiLauncher.htm     a stub of the tool launcher; the product id is shown, the
//                                              token only checked for presence (never echoed)
#include "DemoServer.h"

#include <httplib.h>

#include <QString>

DEMO_ROUTES(ReaderLaunch)
{
    server.Get(R"(/links/([0-9]+)\.html)", [](const httplib::Request &req, httplib::Response &res) {
        const std::string id = req.matches[1];
        res.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Link " + id +
                            "</title></head><body><h1>The page of link product " + id + "</h1></body></html>",
                        "text/html");
    });
    server.Get("/ltiConsumerLauncher/ltiLauncher.htm", [](const httplib::Request &req, httplib::Response &res) {
        const QString productId = QString::fromStdString(req.get_param_value("productid"));
        const bool digits = !productId.isEmpty() && productId.toULongLong() > 0;
        if (!digits || req.get_param_value("token").empty()) {
            res.status = 400;
            res.set_content("<html><body><h1>400 Bad Request</h1></body></html>", "text/html");
            return;
        }
        res.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Tool</title></head><body>"
                        "<h1>The demo tool of product " +
                            productId.toStdString() + "</h1></body></html>",
                        "text/html");
    });
}
