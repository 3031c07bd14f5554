/*
 * Encodes raw RGB pixels as a PNG: the signature, then an IHDR, one IDAT with the zlib-packed
 * rows, and an IEND. appendChunk() frames each chunk and put32() writes its numbers with the high
 * byte first.
 */
#include "DemoPng.h"

#include <zlib.h>

namespace {

void put32(QByteArray &out, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xff));
}

// The type must have four characters. The length counts the data alone, while the CRC covers type
// and data, hence the joined copy.
void appendChunk(QByteArray &png, const char *type, const QByteArray &data)
{
    put32(png, quint32(data.size()));
    QByteArray typed(type, 4);
    typed.append(data);
    png.append(typed);
    put32(png, quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), uInt(typed.size()))));
}

} // namespace

namespace DemoPng {

QByteArray fromRgb(int width, int height, const QByteArray &rgb)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    put32(header, quint32(width));
    put32(header, quint32(height));
    header.append(char(8)); // bit depth
    header.append(char(2)); // RGB
    header.append(3, char(0));
    appendChunk(png, "IHDR", header);
    QByteArray rows;
    const qsizetype stride = qsizetype(width) * 3;
    rows.reserve(qsizetype(height) * (stride + 1));
    for (int y = 0; y < height; ++y) {
        rows.append(char(0)); // no filter
        rows.append(rgb.constData() + qsizetype(y) * stride, stride);
    }
    // size goes in as the room available and comes back as the packed length, to which the buffer
    // is then cut.
    uLongf size = compressBound(uLong(rows.size()));
    QByteArray packed(qsizetype(size), Qt::Uninitialized);
    compress(reinterpret_cast<Bytef *>(packed.data()), &size, reinterpret_cast<const Bytef *>(rows.constData()),
             uLong(rows.size()));
    packed.resize(qsizetype(size));
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", {});
    return png;
}

} // namespace DemoPng
