#pragma once

#include <QString>

// The application bundle: read-only resources shipped with the program
// (start-up configuration, string tables, pages, packages, database schemas).
// They are compiled in under ":/bundle". An installation may lay an overlay
// folder over them (environment variable DODIZI_BUNDLE_DIR, or
// setOverlayDirectory): a file there takes the place of the built-in one.
namespace Bundle {

// Path of resource "name.type" (type without the dot; empty for none), or an
// empty text when the bundle has no such resource. Sub-paths are allowed
// ("lproj/en.lproj").
QString pathForResource(const QString &name, const QString &type = {});
void setOverlayDirectory(const QString &directory);
QString overlayDirectory();
// The executable's name, used for the data folder.
QString executableName();

} // namespace Bundle
