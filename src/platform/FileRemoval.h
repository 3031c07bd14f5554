#pragma once

#include "platform/Result.h"

#include <QString>

// Removal of one entry of a folder that never leaves that folder: the entry
// is opened through the folder's descriptor, a link is removed itself (what
// it points to is never touched) and a folder is emptied the same way, one
// level at a time, before it goes.
namespace FileRemoval {

// Removes folder/name and, for a folder, everything in it. name must be one
// path component (not empty, ".", ".." and without "/"), else nothing is
// touched. A missing entry is a success; a failure names the first path that
// could not be removed.
Status removeEntryInside(const QString &folder, const QString &name);

} // namespace FileRemoval
