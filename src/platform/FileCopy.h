#pragma once

#include "platform/Result.h"

#include <QString>

// A whole-file copy into a new file, for the private copy a media product
// plays from. The target must not exist; it is made with mode 0600 and, when
// the copy fails part way (a full disk, a read error), removed again, so a
// failure leaves nothing behind. Any thread; blocking.
namespace FileCopy {

enum class Link { Allowed, Off };

// With Link::Allowed a hard link is tried first (same file system, no data
// copied); otherwise, or when linking fails, the bytes are copied in the
// kernel (copy_file_range), falling back to read and write. Only a regular
// file is copied; a link at source is refused.
Status copyFile(const QString &source, const QString &target, Link link = Link::Allowed);

} // namespace FileCopy
