#pragma once

#include "platform/Result.h"
#include "platform/ZipExtractor.h"

#include <QString>
#include <QStringList>

#include <cstdint>

// Installs a runtime package (the reader engine, a player, a module): a zip
// whose entries all lie under one top folder, whose content becomes the
// destination folder. The package is judged whole before anything is written
// (entry names and kinds, the top folder, the caps below); ZipExtractor then
// unpacks it into its own staging folder beside the destination, the content
// rules run on that folder, and only then does it take the destination's
// place. A refused or failed package leaves the older folder as it was.
class RuntimePackageInstaller
{
public:
    // Caps of every runtime package.
    static constexpr uint64_t kMaxEntries = 20000;
    static constexpr uint64_t kMaxUncompressedBytes = uint64_t(1) << 30;

    RuntimePackageInstaller(QString packagePath, QString topFolder);

    // Files (paths below the top folder, e.g. "version.xml") that must be in
    // the package as plain files.
    void setRequiredFiles(const QStringList &paths) { m_requiredFiles = paths; }
    // A further rule on the unpacked folder, run after the required files.
    void setContentCheck(ZipExtractor::ContentCheck check) { m_contentCheck = std::move(check); }

    // Judges the package without writing anything (names, kinds, top folder, caps).
    Status check() const;
    // Checks, unpacks and swaps the top folder's content in as destination,
    // whose parent folder must exist.
    Status install(const QString &destination) const;

private:
    ZipExtractor extractor() const;

    QString m_packagePath;
    QString m_topFolder;
    QStringList m_requiredFiles;
    ZipExtractor::ContentCheck m_contentCheck;
};
