#pragma once

#include "platform/Result.h"

#include <QString>

#include <cstdint>
#include <functional>

// Unpacks a zip package that came from outside into one folder, or refuses it
// whole. The central directory is judged before anything is written: an entry
// with an absolute name, a ".." or empty component, a backslash or drive
// letter, a control character, a link, device, FIFO or socket mode, a name
// outside the required top folder, or a name given twice refuses the package.
// Every entry is then inflated to its end and must match its declared size and
// CRC; the bytes are counted while inflating, so an entry that grows past its
// declared size stops the unpacking.
//
// The entries go into a fresh hidden staging folder beside the destination,
// which is renamed into place once every entry is in (an older folder is set
// aside and deleted after the swap); the staging folder is removed on any
// failure. No link is ever followed, every removal lies inside the
// destination's parent folder, and files are written without execute or
// set-id bits.
class ZipExtractor
{
public:
    // The codes of a failed check or extraction.
    enum Error {
        Unreadable = 1, // no package, or not a zip
        Refused,        // an entry's name or kind is not allowed
        Damaged,        // truncated, CRC or size mismatch, bad compressed data
        TooLarge,       // over the entry or size cap
        WriteFailed,    // the disk refused (full, no permission …)
    };

    struct Limits
    {
        uint64_t maxEntries = 100000;
        uint64_t maxUncompressedBytes = uint64_t(8) << 30;
    };

    explicit ZipExtractor(QString packagePath);
    ZipExtractor(QString packagePath, Limits limits);

    // Judges the package without writing anything. With a top folder (e.g.
    // "101"), every entry must lie under "<topFolder>/".
    Status check(const QString &topFolder = {}) const;

    // Judges the unpacked folder (its path given) before it takes the
    // destination's place; a failure refuses the package: the folder is
    // removed and the destination stays as it was.
    using ContentCheck = std::function<Status(const QString &unpackedFolder)>;

    // Checks, then unpacks into destination, whose parent folder must exist.
    // With a top folder, the content of "<topFolder>/" becomes destination;
    // without, every entry lands in destination under its own name. A content
    // check, when given, runs on the staging folder before the rename.
    Status extract(const QString &destination, const QString &topFolder = {},
                   const ContentCheck &contentCheck = {}) const;

    // Removes what unpackings into folder left when they were stopped (a
    // crash, a kill): the hidden staging folders and set-aside older folders
    // directly in folder, by the names extract() gives them. Each is removed
    // by FileRemoval's rules (inside folder, no link followed). Only for a
    // time when no unpacking into folder runs. A failure names the first
    // entry that could not be removed; the others are removed all the same.
    static Status removeStaleStaging(const QString &folder);

private:
    QString m_packagePath;
    Limits m_limits;
};
