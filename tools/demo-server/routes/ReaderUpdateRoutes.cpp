// The demo tenant's reader engine offer.
//
// POST /services/download/reader.json   {"downloadSrvArg":{"readerVersion":"101.40",…}} →
//     {"downloadServiceResponse":{"code":200,"isDownloadable":<sent version older than the offered one>,
//      "readerPath":"<base>/packages/reader/ostrel-<version>.zip","readerVersion":"V<version>",
//      "sha256":"<the package's>"}}; DemoReaderPackages::setOffer changes the reply (code as text, none,
//     an array, "v", not downloadable, another host, http, another checksum, a space in the path).
#include "DemoReaderPackages.h"
#include "DemoServer.h"

#include <httplib.h>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// Answers a reader update check by comparing the version sent with the one on offer, and describes
// the package by address and checksum. The handler stores the sent version before it works out the
// reply, and this function gives that text back afterwards. The offer is read once per request and
// then alters single parts of an otherwise regular reply, such as the host, the path, the checksum
// or the outer shape.
QString DemoReaderPackages::lastSentVersion(DemoServer &demo)
{
    return demo.state().value(QStringLiteral("readerUpdateSentVersion")).toString();
}

DEMO_ROUTES(ReaderUpdate)
{
    server.Post("/services/download/reader.json", [&demo](const httplib::Request &req, httplib::Response &res) {
        using Offer = DemoReaderPackages::Offer;
        const QJsonObject argument = QJsonDocument::fromJson(QByteArray::fromStdString(req.body))
                                         .object()
                                         .value(QStringLiteral("downloadSrvArg"))
                                         .toObject();
        // Broken JSON, a body that is no object and a missing "downloadSrvArg" end up as an empty
        // object here, so one test covers them. The stored version then stays that of an earlier
        // request.
        if (argument.isEmpty()) {
            res.status = 400;
            return;
        }
        demo.state().setValue(QStringLiteral("readerUpdateSentVersion"),
                              argument.value(QStringLiteral("readerVersion")).toString());
        const Offer offer = DemoReaderPackages::offer(demo);
        const QString version = DemoReaderPackages::version(demo);
        // Versions are compared as decimal numbers: "101.40" equals 101.4, and "101.9" counts as
        // newer than "101.40". A missing version or one that is no number becomes 0.
        const double sent = argument.value(QStringLiteral("readerVersion")).toString().toDouble();
        QString base = demo.baseUrl();
        // The Http case needs a TLS port, because it takes the TLS address and swaps the scheme
        // alone; without that port the normal base address stays.
        if (offer == Offer::OtherHost)
            base = QStringLiteral("https://other.invalid");
        else if (offer == Offer::Http && demo.tlsPort() > 0)
            base = demo.tlsBaseUrl().replace(QStringLiteral("https:"), QStringLiteral("http:"));
        QString path = base + DemoReaderPackages::packagePath(version);
        if (offer == Offer::SpaceInPath)
            path.replace(QStringLiteral("ostrel-"), QStringLiteral("ostrel "));
        // The extra bytes go into this copy, so the checksum is well formed but does not belong to
        // the package's bytes.
        QByteArray hashed = DemoReaderPackages::packageBytes(demo, version);
        if (offer == Offer::WrongSha256)
            hashed += "other";
        QJsonObject envelope{
            {QStringLiteral("code"), 200},
            {QStringLiteral("isDownloadable"), offer != Offer::NotDownloadable && sent < version.toDouble()},
            {QStringLiteral("readerPath"), path},
            {QStringLiteral("readerVersion"), QString((offer == Offer::LowerV ? u'v' : u'V') + version)},
            {QStringLiteral("sha256"),
             QString::fromLatin1(QCryptographicHash::hash(hashed, QCryptographicHash::Sha256).toHex())},
        };
        if (offer == Offer::CodeAsText)
            envelope.insert(QStringLiteral("code"), QStringLiteral("200"));
        else if (offer == Offer::NoCode)
            envelope.remove(QStringLiteral("code"));
        const QJsonObject reply{{QStringLiteral("downloadServiceResponse"), envelope}};
        // The array goes around the finished reply, so the object inside keeps its regular form.
        if (offer == Offer::Array) {
            res.set_content(QJsonDocument(QJsonArray{reply}).toJson(QJsonDocument::Compact).toStdString(),
                            "application/json");
            return;
        }
        DemoServer::replyJson(res, reply);
    });
}
