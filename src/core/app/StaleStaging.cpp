#include "core/app/StaleStaging.h"

#include "core/app/AppLog.h"
#include "core/state/DataFolders.h"
#include "core/state/Queues.h"
#include "platform/ZipExtractor.h"

#include <QString>

namespace {

void sweep(const QString &folder)
{
    if (folder.isEmpty())
        return;
    if (const Status swept = ZipExtractor::removeStaleStaging(folder); !swept)
        qCWarning(lcApp).noquote() << "Staging left by an earlier install not removed:" << swept.message();
}

} // namespace

void StaleStaging::removeAtStart()
{
    const DataFolders &folders = DataFolders::shared();
    // The engine and the Corvel modules install on the operations queue, the
    // reader themes unpack on the unzip queue.
    Queues::shared().operationsQueue().async(
        [data = folders.dataDownloadPath(), corvel = folders.corvelDownloadPath()] {
            sweep(data);
            sweep(corvel);
        });
    Queues::shared().autoUnzipQueue().async([themes = folders.readerThemesDownloadPath()] { sweep(themes); });
}
