// Product pictures, the addresses that the catalogue's "thumnailImage" and
// "cartImage" give.
//
// GET /thumbnails/<id>_grid.png and /thumbnails/<id>_list.png (any query,
// "rand" included) → a PNG whose colour follows the id, with the product's
// title on it: the grid picture at twice the tile's cover size, the list
// picture at the cover's size and darker; any other name under /thumbnails/
// → 404 with an HTML page. Faults (404 with a page, a stalled reply, a 200 that is no picture)
// come from DemoServer::addFault; DemoServer::maxInFlight("/thumbnails/")
// tells the most picture requests served at once.
#include "DemoCatalogue.h"
#include "DemoPictures.h"
#include "DemoServer.h"

#include <httplib.h>

#include <QRegularExpression>

#include <string_view>

DEMO_ROUTES(Thumbnails)
{
    demo.getUnder(server, "/thumbnails/", [&demo](const httplib::Request &req, httplib::Response &res) {
        static const QRegularExpression name(QStringLiteral("^(\\d{1,9})_(grid|list)\\.png$"));
        const QRegularExpressionMatch match =
            name.match(QString::fromStdString(req.path.substr(std::string_view("/thumbnails/").size())));
        if (!match.hasMatch()) {
            res.status = 404;
            res.set_content("<html><body><h1>404 Not Found</h1></body></html>", "text/html");
            return;
        }
        const quint32 id = match.captured(1).toUInt();
        const bool list = match.captured(2) == QLatin1String("list");
        const QString title = DemoCatalogue::title(demo, match.captured(1)).value_or(match.captured(1));
        const QByteArray png = DemoPictures::picture(id, list, title);
        res.set_content(png.constData(), size_t(png.size()), "image/png");
    });
}
