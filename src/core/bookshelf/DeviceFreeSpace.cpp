#include "core/bookshelf/DeviceFreeSpace.h"

#include "core/bookshelf/BookshelfManager.h"
#include "core/util/UtilLog.h"

#include <QStandardPaths>
#include <QStorageInfo>

bool Device::freeMemoryStatusError()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QStorageInfo storage(folder);
    std::optional<qint64> freeBytes;
    if (storage.isValid() && storage.isReady() && storage.bytesAvailable() >= 0) {
        freeBytes = storage.bytesAvailable();
    } else {
        qCWarning(lcUtil).noquote()
            << QStringLiteral("Error Obtaining System Memory Info: Domain = %1, Code = %2, description = %3")
                   .arg(QStringLiteral("QStorageInfo"))
                   .arg(-1)
                   .arg(QStringLiteral("cannot read the file system of %1").arg(folder));
    }
    if (!freeBytes)
        return false;
    return freeMemoryStatusError(BookshelfManager::singletonInstance()->getMinimumSpaceRequiredForDownload(),
                                 freeBytes);
}
