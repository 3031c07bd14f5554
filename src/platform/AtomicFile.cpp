#include "platform/AtomicFile.h"

#include <QFileInfo>
#include <QSaveFile>

namespace AtomicFile {

Result write(const QString &path, const QByteArray &contents)
{
    if (path.isEmpty())
        return {false, QStringLiteral("empty path")};
    if (QFileInfo(path).isDir())
        return {false, QStringLiteral("a folder stands at %1").arg(path)};
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {false, file.errorString()};
    if (file.write(contents) != contents.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return {false, error};
    }
    if (!file.commit())
        return {false, file.errorString()};
    return {true, {}};
}

} // namespace AtomicFile
