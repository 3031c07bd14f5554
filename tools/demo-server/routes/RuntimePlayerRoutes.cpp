// The assessment player status and packages, the Corvel release list and
// module zips (see DemoRuntimePlayers.h). Faults of the paths (404, 206, a
// body that is no JSON, a list, a delay) come from DemoServer::addFault.
#include "DemoRuntimePlayers.h"
#include "DemoServer.h"

#include <httplib.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QList>
#include <QPair>
#include <QRegularExpression>

#include <mutex>

namespace {

// Offers the assessment player and a set of modules for download, with JSON replies that tell a
// client where to fetch them. The setters store overrides under these state keys; the handlers
// read them on each request and fall back to built-in values where nothing is stored. An archive
// starts as a list of names and contents, is packed by zipOf and usually leaves through sendZip.
// The module handler takes its version from the same list that the release reply sends, so the two
// follow one setting.
const QString kVersionKey = QStringLiteral("players.assessmentVersion");
const QString kPathKey = QStringLiteral("players.assessmentPath");
const QString kStatusKey = QStringLiteral("players.assessmentStatus");
const QString kModulesKey = QStringLiteral("players.corvelModules");
const QString kKindsKey = QStringLiteral("players.corvelKinds");

using Entries = QList<QPair<QByteArray, QByteArray>>;

// A zip of the entries, made through a file in the data folder (minizip writes files).
QByteArray zipOf(DemoServer &demo, const Entries &entries)
{
    static std::mutex making;
    // Held until the bytes are read back, because calls share one making.zip and would otherwise
    // overwrite each other's archive.
    std::lock_guard lock(making);
    const QString folder = demo.dataDir() + QStringLiteral("/players");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/making.zip");
    QFile::remove(path);
    zipFile zip = zipOpen(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return {};
    bool ok = true;
    for (const auto &[name, data] : entries) {
        zip_fileinfo info{};
        // Once ok is false the minizip calls are skipped, so after a failure no later entry is
        // started and the loop merely runs out.
        ok = ok && zipOpenNewFileInZip(zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                       Z_DEFAULT_COMPRESSION) == ZIP_OK;
        ok = ok && zipWriteInFileInZip(zip, data.constData(), unsigned(data.size())) == ZIP_OK;
        ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
    }
    // The archive is closed whatever ok says, which releases the handle; the file is complete for
    // reading once this has succeeded.
    if (zipClose(zip, nullptr) != ZIP_OK || !ok)
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString assessmentVersion(DemoServer &demo)
{
    const QVariant set = demo.state().value(kVersionKey);
    return set.isValid() ? set.toString() : QStringLiteral("48415");
}

QJsonArray defaultModules()
{
    return QJsonArray{
        DemoRuntimePlayers::corvelModule(QStringLiteral("core"), QStringLiteral("player/core"), QStringLiteral("1.0")),
        DemoRuntimePlayers::corvelModule(QStringLiteral("widgets"), QStringLiteral("player/widgets"),
                                         QStringLiteral("2.1"))};
}

void sendZip(httplib::Response &res, const QByteArray &zip)
{
    // An empty array means that the build failed, since even a zip without entries would hold its
    // end record.
    if (zip.isEmpty()) {
        res.status = 500;
        return;
    }
    res.set_content(zip.toStdString(), "application/zip");
}

} // namespace

namespace DemoRuntimePlayers {

void setAssessmentVersion(DemoServer &demo, const QString &version)
{
    demo.state().setValue(kVersionKey, version);
}

void setAssessmentPlayerPath(DemoServer &demo, const QString &address)
{
    demo.state().setValue(kPathKey, address);
}

void setAssessmentStatus(DemoServer &demo, const QJsonObject &reply)
{
    // An empty object is stored as an invalid QVariant, which the status handler treats as nothing
    // set; passing {} thus brings the computed reply back.
    demo.state().setValue(kStatusKey, reply.isEmpty() ? QVariant() : QVariant(reply.toVariantMap()));
}

void setCorvelModules(DemoServer &demo, const QJsonArray &modules)
{
    demo.state().setValue(kModulesKey, modules.toVariantList());
}

QJsonArray corvelModules(DemoServer &demo)
{
    const QVariant set = demo.state().value(kModulesKey);
    // A list that was set empty is still a valid QVariant and gives an empty release, so it does
    // not bring the default modules back.
    return set.isValid() ? QJsonArray::fromVariantList(set.toList()) : defaultModules();
}

QJsonObject corvelModule(const QString &name, const QString &structure, const QString &version)
{
    // This path is both what a client is told to fetch and what the module handler compares with
    // the request path to find the version. The prefix therefore has to agree with the module
    // route.
    const QString path = QString::fromLatin1(kModulePrefix) + name + QStringLiteral(".zip");
    return QJsonObject{{QStringLiteral("name"), name},
                       {QStringLiteral("path"), path},
                       {QStringLiteral("structure"), structure},
                       {QStringLiteral("version"), version}};
}

void setCorvelModuleKind(DemoServer &demo, const QString &name, ModuleKind kind)
{
    demo.state().with([&](QVariantMap &values) {
        QVariantMap kinds = values.value(kKindsKey).toMap();
        // The kind is kept as a plain number, which the module handler casts back to ModuleKind.
        kinds.insert(name, int(kind));
        values.insert(kKindsKey, kinds);
        return 0;
    });
}

} // namespace DemoRuntimePlayers

DEMO_ROUTES(RuntimePlayers)
{
    using namespace DemoRuntimePlayers;
    server.Get(kStatusPath, [&demo](const httplib::Request &, httplib::Response &res) {
        // A stored reply goes out whole, so a version or path set separately has no effect on this
        // reply while it is there.
        const QVariant stored = demo.state().value(kStatusKey);
        if (stored.isValid()) {
            DemoServer::replyJson(res, QJsonObject::fromVariantMap(stored.toMap()));
            return;
        }
        const QString version = assessmentVersion(demo);
        // Without a set path the address follows the version: "48415" ends in player-48415.zip.
        // The package handler takes digits alone in that place, so a version such as "2.1" leads
        // to a name it answers with 404.
        const QVariant path = demo.state().value(kPathKey);
        const QString address = path.isValid() ? path.toString()
                                               : demo.baseUrl() + QLatin1String(kAssessmentPackages) +
                                                     QStringLiteral("player-") + version + QStringLiteral(".zip");
        DemoServer::replyJson(
            res, QJsonObject{{QStringLiteral("object"), QJsonObject{{QStringLiteral("code"), 200},
                                                                    {QStringLiteral("playerVersion"), version},
                                                                    {QStringLiteral("playerPath"), address}}}});
    });

    server.Get(R"(/packages/assessment/([A-Za-z0-9._-]+))",
               [&demo](const httplib::Request &req, httplib::Response &res) {
                   static const QRegularExpression player(QStringLiteral("^player-([0-9]+)\\.zip$"));
                   const QString name = QString::fromStdString(req.matches[1]);
                   const QRegularExpressionMatch match = player.match(name);
                   // Built before the match is tested, because the special archives use these
                   // entries too; for them nothing was captured and version.txt is empty. For
                   // player-7.zip it holds "7", whatever version is set in the state.
                   const Entries playerEntries{{"index.html", "<!DOCTYPE html><title>Assessment player</title>"},
                                               {"version.txt", match.captured(1).toUtf8()}};
                   if (match.hasMatch()) {
                       sendZip(res, zipOf(demo, playerEntries));
                   } else if (name == QLatin1String("zipslip.zip")) {
                       sendZip(res, zipOf(demo, Entries(playerEntries)
                                                    << qMakePair(QByteArray("../escape.txt"), QByteArray("outside"))));
                   } else if (name == QLatin1String("corrupt.zip")) {
                       // A zip's directory lies at its end, so the first half of the bytes begins
                       // like an archive but lacks the end record needed to open it.
                       QByteArray whole = zipOf(demo, playerEntries);
                       res.set_content(whole.left(whole.size() / 2).toStdString(), "application/zip");
                   } else {
                       res.status = 404;
                   }
               });

    server.Get(kReleasePath, [&demo](const httplib::Request &, httplib::Response &res) {
        DemoServer::replyJson(res, QJsonObject{{QStringLiteral("module"), corvelModules(demo)}});
    });

    server.Get(R"(/corvel/modules/([A-Za-z0-9._-]+)\.zip)", [&demo](const httplib::Request &req,
                                                                    httplib::Response &res) {
        const QString name = QString::fromStdString(req.matches[1]);
        const QString path = QString::fromStdString(req.path);
        QString version = QStringLiteral("1.0");
        // Looked up by path, as a list that was set may pair a name with a different path. If
        // several entries share the path the last one counts, and a module outside the list still
        // gets a zip, with version "1.0".
        for (const QJsonValue &module : corvelModules(demo)) {
            if (module[QStringLiteral("path")].toString() == path)
                version = module[QStringLiteral("version")].toString();
        }
        const auto kind = ModuleKind(demo.state().value(kKindsKey).toMap().value(name, int(ModuleKind::Good)).toInt());
        Entries entries{{"index.html", "<!DOCTYPE html><title>" + name.toUtf8() + "</title>"}};
        // NullVersion writes the word "null" as a JSON string, not the JSON value null.
        if (kind != ModuleKind::NoVersionFile)
            entries.append(qMakePair(
                QByteArray("version.json"),
                QJsonDocument(QJsonObject{{QStringLiteral("version"),
                                           kind == ModuleKind::NullVersion ? QStringLiteral("null") : version}})
                    .toJson(QJsonDocument::Compact)));
        // The name goes into the archive as it stands and points one folder above the place of
        // unpacking.
        if (kind == ModuleKind::ZipSlip)
            entries.append(qMakePair(QByteArray("../escape.txt"), QByteArray("outside")));
        sendZip(res, zipOf(demo, entries));
    });
}
