#pragma once

#include <QString>

class DemoServer;

// The demo tenant's reader engine packages: GET
// /packages/reader/ostrel-<version>.zip serves the offered version ("102.5"
// until a test sets another) as a good engine or as one of the hostile builds,
// delivered as a test chose; POST /services/download/reader.json offers it.
namespace DemoReaderPackages {

enum class Build {
    Good,            // "ostrel/version.xml" with the version and our engine page ("ostrel/web/build/"
                     // index.html, reader.js, reader.css), which shows that version on its toolbar
    ParentTraversal, // the good engine plus "../x"
    AbsoluteName,    // the good engine plus kAbsoluteName
    Symlink,         // the good engine plus "ostrel/escape", a link to "../../x"
    OutsideTop,      // the good engine plus "other/index.html"
    NoVersionFile,   // the good engine without "ostrel/version.xml"
    Noise,           // bytes that are no zip
};

// How the package is sent.
enum class Delivery {
    Whole,    // 200 with its length
    NotFound, // 404
    Partial,  // 206 with "Content-Range: bytes 0-<last>/<size>" (the whole file)
    NoLength, // 200 chunked: no length
    Slow,     // 200 with its length, in small pieces with pauses
};

// The offer's reply (ours: the server sends the code as a number).
enum class Offer {
    Normal,          // code 200, downloadable while the sent version is older, the package's sha256
    CodeAsText,      // "code": "200"
    NoCode,          // no "code"
    Array,           // a JSON array instead of the object
    LowerV,          // "readerVersion": "v102.5"
    NotDownloadable, // "isDownloadable": false whatever was sent
    OtherHost,       // the package on "other.invalid"
    Http,            // the package address with "http" in place of its scheme on the TLS port
    WrongSha256,     // a "sha256" of other bytes
    SpaceInPath,     // "ostrel-102.5.zip" asked as "ostrel 102.5.zip" (a space the client encodes)
};

inline constexpr char kAbsoluteName[] = "/tmp/dodizi-demo-reader-abs";

void setVersion(DemoServer &demo, const QString &version);
QString version(DemoServer &demo);
void setBuild(DemoServer &demo, Build build);
void setDelivery(DemoServer &demo, Delivery delivery);
void setOffer(DemoServer &demo, Offer offer);
Offer offer(DemoServer &demo);
// The "readerVersion" of the last offer request; empty before any.
QString lastSentVersion(DemoServer &demo);
// A package of the caller's own (a large engine for a benchmark) served and
// hashed in place of the build; empty: the build again.
void setPackage(DemoServer &demo, const QByteArray &package);
// The package's bytes: the caller's own, else as the build set now makes them.
QByteArray packageBytes(DemoServer &demo, const QString &version);
// "/packages/reader/ostrel-<version>.zip"
QString packagePath(const QString &version);

} // namespace DemoReaderPackages
