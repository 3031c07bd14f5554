#pragma once

#include "core/util/Device.h"

#include <QString>

#include <functional>
#include <optional>

// The free-space test of the queued product downloads: the rule of
// core/util/Device.h over the bookshelf's figure.
namespace Device {

// True when the queued product downloads need more space than is free on
// the volume of the data folder; false otherwise and when the free space
// cannot be read (downloads then go on).
bool freeMemoryStatusError();

// The bytes free on the volume of the data folder, where the packages and
// their partial files land; nothing when they cannot be read.
std::optional<qint64> freeSpaceOfDataFolder();

// Tests: answers for the file system, given the folder asked about; an
// empty function restores the file system.
void setFreeSpaceProbeForTesting(std::function<std::optional<qint64>(const QString &folder)> probe);

} // namespace Device
