/*
 * Puts a fresh copy of the source tree's reader engine under the current data folder and names the
 * page inside it. Both functions ask DataFolders for the folder on each call, so it has to be
 * settled before either runs.
 */
#include "support/ReaderEngineSupport.h"

#include "core/state/DataFolders.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace TestSupport {

QString readerEnginePage()
{
    return DataFolders::shared().dataDownloadPath() + QStringLiteral("/ostrel/web/build/index.html");
}

bool placeReaderEngine()
{
    const QString source = QStringLiteral(DODIZI_READER_ENGINE_DIR);
    const QString target = DataFolders::shared().dataDownloadPath() + QStringLiteral("/ostrel");
    // With an empty data folder the target would be "/ostrel" at the file system's root, and the
    // next step removes the target recursively.
    if (DataFolders::shared().dataDownloadPath().isEmpty())
        return false;
    // QFile::copy refuses to overwrite an existing file, so an earlier copy has to go first.
    QDir(target).removeRecursively();
    QDirIterator files(source, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString from = files.next();
        const QString to = target + from.mid(source.size());
        if (!QDir().mkpath(QFileInfo(to).path()) || !QFile::copy(from, to))
            return false;
    }
    return QFileInfo(readerEnginePage()).isFile();
}

} // namespace TestSupport
