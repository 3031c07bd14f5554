#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class DemoServer;

// The demo's runtime players: the tenant's assessment player status and
// packages, and the Corvel host's release list and module zips (serve it on
// DemoServer::startSecondPort() and point the tenant's "corvelDomain" there).
namespace DemoRuntimePlayers {

// GET /services/secure/assessment/rendering/get-player-status.json?token=&deviceType=
//   →
//   {"object":{"code":200,"playerVersion":"<version>","playerPath":"<base>/packages/assessment/player-<version>.zip"}}
inline constexpr char kStatusPath[] = "/services/secure/assessment/rendering/get-player-status.json";
// "48415" until changed.
void setAssessmentVersion(DemoServer &demo, const QString &version);
// The reply's "playerPath" instead of the server's own package.
void setAssessmentPlayerPath(DemoServer &demo, const QString &address);
// The whole reply instead (a 500 code, a missing version …); an empty object restores the default.
void setAssessmentStatus(DemoServer &demo, const QJsonObject &reply);

// GET /packages/assessment/<name>: "player-<digits>.zip" a player ("index.html",
// "version.txt" holding the digits); "corrupt.zip" no zip; "zipslip.zip" a
// player plus "../escape.txt".
inline constexpr char kAssessmentPackages[] = "/packages/assessment/";

// GET /api/Releases/current → {"module":[…]}: two modules until set.
inline constexpr char kReleasePath[] = "/api/Releases/current";
void setCorvelModules(DemoServer &demo, const QJsonArray &modules);
QJsonArray corvelModules(DemoServer &demo);
// A release entry whose "path" is "/corvel/modules/<name>.zip".
QJsonObject corvelModule(const QString &name, const QString &structure, const QString &version);

// GET /corvel/modules/<name>.zip: "version.json" ({"version": the release's
// version of that path}) and "index.html", or as the kind says.
inline constexpr char kModulePrefix[] = "/corvel/modules/";
// NullVersion: "version.json" holds {"version":"null"}.
enum class ModuleKind { Good, NoVersionFile, ZipSlip, NullVersion };
void setCorvelModuleKind(DemoServer &demo, const QString &name, ModuleKind kind);

} // namespace DemoRuntimePlayers
