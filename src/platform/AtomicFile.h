#pragma once

#include <QByteArray>
#include <QString>

// Writes a whole file through a temporary file in the same folder that is then
// renamed over the target, so a crash or a full disk never leaves half a file.
namespace AtomicFile {

struct Result
{
    bool ok = false;
    QString error;
};

[[nodiscard]] Result write(const QString &path, const QByteArray &contents);

} // namespace AtomicFile
