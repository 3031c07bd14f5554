#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Facts about the machine: its hardware address, the disk-space rule for
// product downloads and free time-stamped file names.
class Device
{
public:
    // Hardware address of the interface in use (the interface of the default
    // route, else the first non-loopback one by name) as six upper-case
    // two-digit bytes joined by ":"; empty on failure (logged "Error: …").
    static QString getMacAddress();
    // "00:1a:2b:3c:4d:5e" and similar texts in the canonical upper-case form;
    // empty when the text is not six hexadecimal bytes.
    static QString formatHardwareAddress(const QString &address);

    // True when the queued product downloads need more space than is free on
    // the volume of the data folder; false otherwise and when the free space
    // cannot be read (downloads then go on).
    static bool freeMemoryStatusError();
    // The rule itself: required strictly greater than free; no free-space
    // figure answers false.
    static bool freeMemoryStatusError(qint64 requiredBytes, std::optional<qint64> freeBytes);

    // folder + "/" + prefix + "yyMMdd_HHmmss" + "." + extension, for a file
    // name that is not taken in the folder. The file is made, empty, at once
    // (exclusively, so two callers never get the same name and nothing is
    // overwritten): the caller writes into it or replaces it. A taken name
    // moves the time stamp on by a second, without waiting for the clock.
    // When the folder cannot be written, the first name not listed in it is
    // returned and nothing is made. Empty when no free name was found.
    static QString getUniqueFilenameInFolder(const QString &folder, const QString &prefix,
                                             const QString &extension);
    // The same from a given time (tests).
    static QString getUniqueFilenameInFolder(const QString &folder, const QString &prefix,
                                             const QString &extension, const QDateTime &now);
};
