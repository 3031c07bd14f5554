#pragma once

#include <QString>

// The Utility helpers of the data folder: the hidden launch folder and
// folder emptying. Any queue; not two createTempHiddenDir at once.
namespace Utility {

// The data folder's "content/.launchedProduct", made anew and empty; a null
// text when it cannot be made (also when the data folder is not set).
QString createTempHiddenDir();
void removeTempHiddenDir();
// Deletes every entry of the folder and keeps the folder. Only folders inside
// the data folder are emptied: anything else is refused and logged.
void removeAllFilesFromDirectoryAtPath(const QString &dirPath);

} // namespace Utility
