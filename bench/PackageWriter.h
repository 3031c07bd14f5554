/*
 * Creates a new zip archive, adds entries whole from memory, and finishes in close(), which must
 * come last because it writes the central directory that unpackers read.
 */
#pragma once

// Writes a benchmark's package with minizip, counting its entries and their
// unpacked bytes.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <minizip/zip.h>

struct PackageWriter
{
    PackageWriter(const QString &path, double &unpackedBytes, int &entries)
        : zip(zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE)), unpackedBytes(unpackedBytes),
          entries(entries)
    {
    }
    // A copy would share the zip handle, which can be closed only once.
    PackageWriter(const PackageWriter &) = delete;
    PackageWriter &operator=(const PackageWriter &) = delete;

    // `method` is Z_DEFLATED, or 0 to store.
    void add(const QByteArray &name, const QByteArray &data, int method)
    {
        zip_fileinfo info{};
        zipOpenNewFileInZip64(zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                              Z_DEFAULT_COMPRESSION, 0);
        // The length parameter is 32 bits wide, so one entry's data must stay below 4 GiB.
        zipWriteInFileInZip(zip, data.constData(), unsigned(data.size()));
        zipCloseFileInZip(zip);
        unpackedBytes += double(data.size());
        ++entries;
    }
    bool close() { return zipClose(zip, nullptr) == ZIP_OK; }

    zipFile zip;
    // The caller's own totals: they must outlive the writer, and add() raises them from whatever
    // they held.
    double &unpackedBytes;
    int &entries;
};
