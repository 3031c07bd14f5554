// Product pictures, the addresses that the catalogue's "thumnailImage" and
// "cartImage" give.
//
// GET /thumbnails/<id>_grid.png and /thumbnails/<id>_list.png (any query,
// "rand" included) → a small PNG whose colour follows the id (the list
// picture is darker); any other name under /thumbnails/ → 404 with an HTML
// page. Faults (404 with a page, a stalled reply, a 200 that is no picture)
// come from DemoServer::addFault; DemoServer::maxInFlight("/thumbnails/")
// tells the most picture requests served at once.
#include "DemoServer.h"

#include <httplib.h>
#include <zlib.h>

#include <QRegularExpression>

namespace {

void appendChunk(QByteArray &png, const char *type, const QByteArray &data)
{
    const quint32 length = quint32(data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        png.append(char((length >> shift) & 0xff));
    QByteArray typed(type, 4);
    typed.append(data);
    png.append(typed);
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), uInt(typed.size())));
    for (int shift = 24; shift >= 0; shift -= 8)
        png.append(char((crc >> shift) & 0xff));
}

// An 8×8 RGB picture of one colour.
QByteArray makePng(quint8 red, quint8 green, quint8 blue)
{
    constexpr int side = 8;
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    for (quint32 value : {quint32(side), quint32(side)})
        for (int shift = 24; shift >= 0; shift -= 8)
            header.append(char((value >> shift) & 0xff));
    header.append(char(8)); // bit depth
    header.append(char(2)); // RGB
    header.append(3, char(0));
    appendChunk(png, "IHDR", header);
    QByteArray rows;
    for (int y = 0; y < side; ++y) {
        rows.append(char(0)); // no filter
        for (int x = 0; x < side; ++x) {
            rows.append(char(red));
            rows.append(char(green));
            rows.append(char(blue));
        }
    }
    uLongf size = compressBound(uLong(rows.size()));
    QByteArray packed(qsizetype(size), Qt::Uninitialized);
    compress(reinterpret_cast<Bytef *>(packed.data()), &size, reinterpret_cast<const Bytef *>(rows.constData()),
             uLong(rows.size()));
    packed.resize(qsizetype(size));
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", {});
    return png;
}

} // namespace

DEMO_ROUTES(Thumbnails)
{
    server.Get(R"(/thumbnails/([^/]+))", [](const httplib::Request &req, httplib::Response &res) {
        static const QRegularExpression name(QStringLiteral("^(\\d{1,9})_(grid|list)\\.png$"));
        const QRegularExpressionMatch match = name.match(QString::fromStdString(req.matches[1].str()));
        if (!match.hasMatch()) {
            res.status = 404;
            res.set_content("<html><body><h1>404 Not Found</h1></body></html>", "text/html");
            return;
        }
        const quint32 id = match.captured(1).toUInt();
        const bool list = match.captured(2) == QLatin1String("list");
        const quint8 shade = list ? 2 : 1;
        const QByteArray png =
            makePng(quint8((id * 37) % 256 / shade), quint8((id * 91) % 256 / shade), quint8((id * 53) % 256 / shade));
        res.set_content(png.toStdString(), "image/png");
    });
}
