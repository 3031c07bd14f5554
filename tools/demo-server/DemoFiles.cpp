#include "DemoFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QString installedOr(const QString &name, const QString &built)
{
    const QString installed = QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                              QStringLiteral("/../share/dodizi-demo-server/") + name);
    return QFileInfo(installed).isDir() ? installed : built;
}

} // namespace

namespace DemoFiles {

QString mediaFolder()
{
    return installedOr(QStringLiteral("media"), QStringLiteral(DEMO_MEDIA_DIR));
}

QString readerEngineFolder()
{
    return installedOr(QStringLiteral("reader-engine"), QStringLiteral(DEMO_READER_ENGINE_DIR));
}

} // namespace DemoFiles
