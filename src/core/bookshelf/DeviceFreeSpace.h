#pragma once

#include "core/util/Device.h"

// The free-space test of the queued product downloads: the rule of
// core/util/Device.h over the bookshelf's figure.
namespace Device {

// True when the queued product downloads need more space than is free on
// the volume of the data folder; false otherwise and when the free space
// cannot be read (downloads then go on).
bool freeMemoryStatusError();

} // namespace Device
