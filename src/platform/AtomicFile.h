#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>

// Writes a whole file through a file in the same folder that gets the target's
// name only once whole (an unnamed file linked in when nothing stands there,
// else a temporary file renamed over the target), so a crash or a full disk
// never leaves half a file.
// Every file made here is private to the user (mode 0600, whatever the umask):
// settings and databases hold a pupil's data.
namespace AtomicFile {

// Whether the contents reach the disk before the rename. Unsynced is for files
// that are only a copy of something fetched again when missing (pictures): a
// power cut may then leave the new file empty or short (never a mix with the
// old one).
enum class Durability { Synced, Unsynced };

// Fails with the errno of the step that failed (ENOSPC for a full disk …) and
// leaves what stood at the path untouched. A symbolic link at the path is
// replaced, not written through.
Status write(const QString &path, const QByteArray &contents, Durability durability = Durability::Synced);

// Copies the file at source to path the same way: a crash or a full disk
// leaves either the old file at path or the whole copy. The bytes are moved by
// the kernel (copy_file_range: a clone where the file system can), so a large
// file copies about as fast as cp does it. The source must not change
// meanwhile.
Status copy(const QString &source, const QString &path, Durability durability = Durability::Synced);

// Creates an empty file with mode 0600; fails (EEXIST) when anything, even a
// dangling link, stands at the path.
Status createEmpty(const QString &path);

} // namespace AtomicFile
