// Reader themes of the demo tenant.
//
// GET /product/downloadReaderThemejsonAndAssets.htm?devicetype=9&tenantId=…&readerThemeId=<id>
//     → a zip whose root holds "version.json" ({"readerThemeVersion": "<version>"}) and the reader's
//       style sheet "ostrel-0.3.9.css". The version is "1" until DemoReaderThemes::setVersion changes it.
//       A missing or malformed theme id → 400. Faults of the path (a body that is no zip, 404, a delay or
//       a trickle) come from DemoServer::addFault.
#include "DemoReaderThemes.h"
#include "DemoServer.h"

#include <httplib.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <mutex>

namespace {

// Builds a small theme package for each request that passes the id check and sends it as a zip.
// The handler checks the id, looks up the theme's version, has themePackage write the archive to
// disk and read it back, and returns the bytes. setVersion and the handler meet in one map in the
// server's state, kept under this key, so a newly set version shows in the next download.
const QString kVersionsKey = QStringLiteral("readerThemeVersions");

bool addEntry(zipFile zip, const char *name, const QByteArray &data)
{
    zip_fileinfo info{};
    if (zipOpenNewFileInZip(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION) !=
        ZIP_OK)
        return false;
    const bool written = zipWriteInFileInZip(zip, data.constData(), unsigned(data.size())) == ZIP_OK;
    // The close comes before the look at the write's result, so a failed write does not leave the
    // entry open.
    return zipCloseFileInZip(zip) == ZIP_OK && written;
}

// The theme's package, made through a file in the data folder (minizip writes files).
QByteArray themePackage(DemoServer &demo, const QString &themeId, const QString &version)
{
    // Requests share the one file making.zip, so the lock is held until its bytes are read back;
    // two builds at once would mix their archives.
    static std::mutex making;
    std::lock_guard lock(making);
    const QString folder = demo.dataDir() + QStringLiteral("/readerThemes");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/making.zip");
    QFile::remove(path);
    zipFile zip = zipOpen(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return {};
    const QByteArray versionJson =
        QJsonDocument(QJsonObject{{QStringLiteral("readerThemeVersion"), version}}).toJson(QJsonDocument::Compact);
    const QByteArray css = "/* Demo reader theme " + themeId.toUtf8() + ", version " + version.toUtf8() +
                           " */\nbody { font-family: serif; line-height: 1.5; background: #f7f1e3; color: #2b2b2b; }\n"
                           "h1, h2 { color: #8a4b08; }\n";
    const bool ok = addEntry(zip, "version.json", versionJson) && addEntry(zip, "ostrel-0.3.9.css", css);
    // zipClose stands first in the condition so that the archive is closed even when an entry
    // failed. Closing writes the zip's central directory, so the file cannot be read back before
    // this point.
    if (zipClose(zip, nullptr) != ZIP_OK || !ok)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

namespace DemoReaderThemes {

void setVersion(DemoServer &demo, const QString &themeId, const QString &version)
{
    demo.state().with([&](QVariantMap &values) {
        QVariantMap versions = values.value(kVersionsKey).toMap();
        versions.insert(themeId, version);
        values.insert(kVersionsKey, versions);
        return 0;
    });
}

QString version(DemoServer &demo, const QString &themeId)
{
    // An id without a stored version gives an invalid QVariant and so "1", while an empty text
    // that was set is returned as it is.
    const QVariant set = demo.state().value(kVersionsKey).toMap().value(themeId);
    return set.isValid() ? set.toString() : QStringLiteral("1");
}

} // namespace DemoReaderThemes

DEMO_ROUTES(ReaderThemes)
{
    server.Get(
        "/product/downloadReaderThemejsonAndAssets.htm", [&demo](const httplib::Request &req, httplib::Response &res) {
            static const QRegularExpression idForm(QStringLiteral("^[A-Za-z0-9._-]+$"));
            const QString themeId = QString::fromStdString(req.get_param_value("readerThemeId"));
            // Dots belong to the allowed characters, so "." and ".." match the pattern and need
            // tests of their own. A missing parameter arrives as an empty string, which the
            // pattern refuses.
            if (!idForm.match(themeId).hasMatch() || themeId == QLatin1String(".") || themeId == QLatin1String("..")) {
                res.status = 400;
                res.set_content("<html><body><h1>400 Bad Request</h1></body></html>", "text/html");
                return;
            }
            const QByteArray package = themePackage(demo, themeId, DemoReaderThemes::version(demo, themeId));
            if (package.isEmpty()) {
                res.status = 500;
                return;
            }
            res.set_content(package.toStdString(), "application/zip");
        });
}
