// The Corvel service's attachment storage, served on every listener (the
// tests use the second port as the Corvel host):
//
// POST /api/Buckets/base/upload?bucket=B  (multipart, one file part "file")
//   → 200 {"object": {"code": "200", "fileName": name, "url": "<base>/files/<name>"}};
//   the file is kept under the data folder's "corvel-files" and the upload is
//   listed (DemoCorvelUploads::uploads). 400 {"error": …} without exactly one
//   part "file", without a bucket or with a file name that is not a plain name.
// GET /files/<name> → the kept file, 404 otherwise.
// Switches: 404, 201, a 200 with an empty body and a slow reply come from
// DemoServer::addFault on the upload path; DemoCorvelUploads::setHtmlReply
// makes the upload answer 200 with an HTML page.
#include "DemoCorvelUploads.h"
#include "DemoServer.h"

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QVariantList>

namespace {

const QString kUploads = QStringLiteral("corvel.uploads");
const QString kHtmlReply = QStringLiteral("corvel.htmlReply");

QString filesFolder(DemoServer &demo)
{
    return QFileInfo(DemoCorvelUploads::keptFile(demo, QStringLiteral("x"))).path();
}

bool isPlainName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._%-]{0,200}$"));
    return plain.match(name).hasMatch();
}

void badRequest(httplib::Response &res, const QString &why)
{
    DemoServer::replyJson(res, QJsonObject{{QStringLiteral("error"), why}}, 400);
}

} // namespace

DEMO_ROUTES(CorvelUpload)
{
    server.Post("/api/Buckets/base/upload", [&demo](const httplib::Request &req, httplib::Response &res) {
        const QString bucket = QString::fromStdString(req.get_param_value("bucket"));
        if (bucket.isEmpty()) {
            badRequest(res, QStringLiteral("no bucket"));
            return;
        }
        if (req.files.size() != 1 || !req.has_file("file")) {
            badRequest(res, QStringLiteral("one part \"file\" expected"));
            return;
        }
        const httplib::MultipartFormData &part = req.get_file_value("file");
        const QString name = QString::fromStdString(part.filename);
        if (!isPlainName(name)) {
            badRequest(res, QStringLiteral("bad file name"));
            return;
        }
        QDir().mkpath(filesFolder(demo));
        QFile file(filesFolder(demo) + QLatin1Char('/') + name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(part.content.data(), qint64(part.content.size())) != qint64(part.content.size())) {
            DemoServer::replyJson(res, QJsonObject{{QStringLiteral("error"), QStringLiteral("not stored")}}, 500);
            return;
        }
        file.close();
        demo.state().with([&](QVariantMap &values) {
            QVariantList uploads = values.value(kUploads).toList();
            uploads << QVariantMap{{QStringLiteral("bucket"), bucket},
                                   {QStringLiteral("fileName"), name},
                                   {QStringLiteral("contentType"), QString::fromStdString(part.content_type)},
                                   {QStringLiteral("size"), qint64(part.content.size())}};
            values.insert(kUploads, uploads);
        });
        if (demo.state().value(kHtmlReply).toBool()) {
            res.status = 200;
            res.set_content("<html><body><h1>Upload received</h1></body></html>", "text/html");
            return;
        }
        const QString base = QStringLiteral("http://") + QString::fromStdString(req.get_header_value("Host"));
        DemoServer::replyJson(
            res, QJsonObject{{QStringLiteral("object"),
                              QJsonObject{{QStringLiteral("code"), QStringLiteral("200")},
                                          {QStringLiteral("fileName"), name},
                                          {QStringLiteral("url"), QString(base + QStringLiteral("/files/") + name)}}}});
    });

    server.Get(R"(/files/([^/]+))", [&demo](const httplib::Request &req, httplib::Response &res) {
        const QString name = QString::fromStdString(req.matches[1].str());
        QFile file(filesFolder(demo) + QLatin1Char('/') + name);
        if (!isPlainName(name) || !file.open(QIODevice::ReadOnly)) {
            res.status = 404;
            res.set_content("<html><body><h1>404 Not Found</h1></body></html>", "text/html");
            return;
        }
        const QByteArray bytes = file.readAll();
        res.set_content(bytes.toStdString(), "application/octet-stream");
    });
}
