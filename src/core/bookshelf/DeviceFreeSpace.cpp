/*
 * Answers how much space is free for downloads and whether the queued ones exceed it. The figure
 * comes from the test probe when one is set, else from QStorageInfo, and the boolean test passes
 * it with the download manager's requirement to the overload that compares them.
 */
#include "core/bookshelf/DeviceFreeSpace.h"

#include "core/bookshelf/BookshelfManager.h"
#include "core/state/DataFolders.h"
#include "core/util/UtilLog.h"

#include <QStorageInfo>

namespace {

std::function<std::optional<qint64>(const QString &)> &freeSpaceProbe()
{
    // Built empty on first use and handed out by reference, so the setter and the reader work on
    // the same object.
    static std::function<std::optional<qint64>(const QString &)> probe;
    return probe;
}

} // namespace

std::optional<qint64> Device::freeSpaceOfDataFolder()
{
    const QString folder = DataFolders::shared().dataDownloadPath();
    if (freeSpaceProbe())
        return freeSpaceProbe()(folder);
    const QStorageInfo storage(folder);
    // A negative count is how QStorageInfo reports an unreadable volume, so it must not pass as a
    // size.
    if (!folder.isEmpty() && storage.isValid() && storage.isReady() && storage.bytesAvailable() >= 0)
        return storage.bytesAvailable();
    qCWarning(lcUtil).noquote() << QStringLiteral(
                                       "Error Obtaining System Memory Info: Domain = %1, Code = %2, description = %3")
                                       .arg(QStringLiteral("QStorageInfo"))
                                       .arg(-1)
                                       .arg(QStringLiteral("cannot read the file system of %1").arg(folder));
    return std::nullopt;
}

void Device::setFreeSpaceProbeForTesting(std::function<std::optional<qint64>(const QString &folder)> probe)
{
    freeSpaceProbe() = std::move(probe);
}

bool Device::freeMemoryStatusError()
{
    const std::optional<qint64> freeBytes = freeSpaceOfDataFolder();
    if (!freeBytes)
        return false;
    return freeMemoryStatusError(
        BookshelfManager::singletonInstance()->downloads().getMinimumSpaceRequiredForDownload(), freeBytes);
}
