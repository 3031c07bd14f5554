#pragma once

#include <QString>

// Names from outside (product ids, file extensions) that become parts of
// paths: only these forms are accepted, so a name never leaves its folder.
namespace SafePath {

// folder + "/" + component when the component is a product id (decimal
// digits only, "^[0-9]+$") and the joined path, cleaned, still lies directly
// in the cleaned folder; empty otherwise (the caller then touches nothing).
QString safePathComponent(const QString &folder, const QString &component);
// True for a file extension of at most 16 ASCII letters and digits (empty included).
bool isSafeExtension(const QString &extension);
// True for a reader theme id that may name files and folders of the themes
// folder: one or more of [A-Za-z0-9._-], and neither "." nor "..".
bool isSafeThemeId(const QString &themeId);

} // namespace SafePath
