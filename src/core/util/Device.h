#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Facts about the machine: its hardware address, the disk-space rule for
// product downloads and free time-stamped file names. The free-space test of
// the queued downloads, which asks the bookshelf, is in
// core/bookshelf/DeviceFreeSpace.h.
namespace Device {

// Hardware address of the interface in use (the interface of the default
// route, else the first non-loopback one by name) as six upper-case
// two-digit bytes joined by ":"; empty on failure (logged "Error: …").
QString getMacAddress();
// "00:1a:2b:3c:4d:5e" and similar texts in the canonical upper-case form;
// empty when the text is not six hexadecimal bytes.
QString formatHardwareAddress(const QString &address);

// The free-space rule: required strictly greater than free; no free-space
// figure answers false.
bool freeMemoryStatusError(qint64 requiredBytes, std::optional<qint64> freeBytes);

// folder + "/" + prefix + "yyMMdd_HHmmss" + "." + extension, for a file
// name that is not taken in the folder. The file is made, empty, at once
// (exclusively, so two callers never get the same name and nothing is
// overwritten): the caller writes into it or replaces it. A taken name
// moves the time stamp on by a second, without waiting for the clock.
// When the folder cannot be written, the first name not listed in it is
// returned and nothing is made. Empty when no free name was found.
QString getUniqueFilenameInFolder(const QString &folder, const QString &prefix, const QString &extension);
// The same from a given time (tests).
QString getUniqueFilenameInFolder(const QString &folder, const QString &prefix, const QString &extension,
                                  const QDateTime &now);

} // namespace Device
