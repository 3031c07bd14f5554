#pragma once

#include "platform/Result.h"

#include <QString>

// The one rule every install of the reader engine passes, the start-up's and
// the update's: a package whose entries all lie under "ostrel/", within the
// runtime caps, with the engine's page and a version file that names a
// version. The version recorded afterwards is the one read from the
// installed version file.
class ReaderEnginePackage
{
public:
    // The engine's name: its folder, its packages' top folder, its row in the
    // reader-version table.
    static QString engineName() { return QStringLiteral("ostrel"); }

    // The text of "VERSION" in an engine's version file; empty when it has none.
    static QString versionInFile(const QString &path);
    // The version of the engine installed in engineFolder; empty without one.
    static QString installedVersion(const QString &engineFolder);

    // Unpacks the package into engineFolder, or refuses it whole and leaves
    // the older engine as it was.
    static Status install(const QString &package, const QString &engineFolder);
};
