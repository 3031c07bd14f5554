#pragma once

#include <QString>

class DemoServer;

// The demo tenant's reader themes: every theme id is served, in version "1"
// until a test sets another.
namespace DemoReaderThemes {

// The version the theme's package carries in its "version.json" from now on.
void setVersion(DemoServer &demo, const QString &themeId, const QString &version);
QString version(DemoServer &demo, const QString &themeId);

} // namespace DemoReaderThemes
