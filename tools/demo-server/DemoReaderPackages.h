#pragma once

#include <QString>

class DemoServer;

// The demo tenant's reader engine packages: GET
// /packages/reader/ostrel-<version>.zip serves the offered version ("102.5"
// until a test sets another) as a good engine or as one of the hostile builds.
namespace DemoReaderPackages {

enum class Build {
    Good,            // "ostrel/version.xml" with the version and "ostrel/web/build/index.html"
    ParentTraversal, // the good engine plus "../x"
    AbsoluteName,    // the good engine plus kAbsoluteName
    Symlink,         // the good engine plus "ostrel/escape", a link to "../../x"
    OutsideTop,      // the good engine plus "other/index.html"
    NoVersionFile,   // the good engine without "ostrel/version.xml"
    Noise,           // bytes that are no zip
};

inline constexpr char kAbsoluteName[] = "/tmp/dodizi-demo-reader-abs";

void setVersion(DemoServer &demo, const QString &version);
QString version(DemoServer &demo);
void setBuild(DemoServer &demo, Build build);
// "/packages/reader/ostrel-<version>.zip"
QString packagePath(const QString &version);

} // namespace DemoReaderPackages
