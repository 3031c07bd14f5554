#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

// Property lists (XML and binary) read as QVariant, written as XML.
// Dictionaries become QVariantMap, arrays QVariantList, strings QString,
// integers qint64, reals double, booleans bool, dates QDateTime, data QByteArray.
//
// Every read is safe on hostile input: only regular files are read (never a
// pipe or a device, so a read can't block), up to kMaxFileSize, and bytes
// libplist can't take safely are refused before it sees them.
namespace PropertyList {

// A settings file is a few kilobytes; this leaves ample room.
inline constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;
// Nesting of values, the root counting as one, on reading and on writing.
inline constexpr int kMaxDepth = 100;
// Values made from one property list, every reference to a shared value
// counted again (libplist copies it each time).
inline constexpr qint64 kMaxValues = 200000;
// Bytes of text and data made from one property list, counted the same way.
inline constexpr qint64 kMaxExpandedBytes = 32 * 1024 * 1024;

// Parses XML or binary property-list bytes; nothing for empty, damaged or
// refused input.
std::optional<QVariant> fromBytes(const QByteArray &bytes);
// Reads a file; nothing when it is missing, empty, not a regular file, too
// big, or damaged.
std::optional<QVariant> readFile(const QString &path);
// Reads a file whose root must be a dictionary.
std::optional<QVariantMap> readDictionary(const QString &path);

// Why readSettingsDictionary gave no dictionary.
enum ReadFailure : int {
    kMissing = 1, // nothing stands at the path
    kDamaged = 2, // something does, but it is no dictionary (see below)
};

// Reads one of the application's settings files. A zero-byte file is an empty
// dictionary (it is made that way on first launch). Anything else that gives
// no dictionary is kDamaged: unreadable, not a regular file, too big, refused,
// broken, or with another root. So that a user's session can still be
// recovered by hand, one copy of a damaged file is kept beside it as
// "<name>.damaged" (a later damaged file replaces it) and a line is logged; an
// item that could not be read (a pipe, a device, a file too big or
// unreadable) is moved there itself. A folder at the path is left alone.
Result<QVariantMap> readSettingsDictionary(const QString &path);

// XML form of the value. Values a property list can't hold (null, invalid)
// are dropped from their container instead of failing the whole write.
// Empty when nothing is left, or when the value is nested deeper than
// kMaxDepth.
QByteArray toXml(const QVariant &value);
// Writes the XML form atomically (mode 0600, see AtomicFile).
Status writeFile(const QString &path, const QVariant &value);

} // namespace PropertyList
