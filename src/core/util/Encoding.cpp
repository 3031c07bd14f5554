/*
 * Turns bytes into Base64 text and back, and passes gzip work to the platform's Compression
 * functions. Encoding takes three bytes at a time and writes four characters; decoding gathers
 * four six-bit values and writes three bytes. The file reader loads the whole file into memory
 * before it decides by extension whether to unpack it.
 */
#include "core/util/Encoding.h"

#include "platform/Compression.h"

#include <QFile>
#include <QFileInfo>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverse of kAlphabet: the position of a character in it, or -1 for one it lacks, which the
// decoder skips.
int decodeValue(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

namespace Encoding {

QString base64Encoding(const QByteArray &data)
{
    return base64EncodingWithLineLength(data, 0);
}

QString base64EncodingWithLineLength(const QByteArray &data, uint32_t lineLength)
{
    QString result;
    result.reserve(data.size() * 4 / 3 + 4);
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    const qsizetype length = data.size();
    // Wider than needed so very long lines still break where asked.
    uint32_t lineCount = 0;
    for (qsizetype i = 0; i < length; i += 3) {
        const qsizetype remaining = length - i;
        const uint32_t b0 = bytes[i];
        const uint32_t b1 = remaining > 1 ? bytes[i + 1] : 0;
        const uint32_t b2 = remaining > 2 ? bytes[i + 2] : 0;
        const uint32_t bits = (b0 << 16) | (b1 << 8) | b2;
        // One leftover byte needs two characters and two need three; "=" fills the rest. The
        // single byte 0x4D gives the values 19 and 16, so "TQ==".
        const int emitted = remaining >= 3 ? 4 : int(remaining) + 1;
        for (int k = 0; k < 4; ++k) {
            if (k < emitted)
                result.append(QLatin1Char(kAlphabet[(bits >> (18 - 6 * k)) & 0x3F]));
            else
                result.append(QLatin1Char('='));
        }
        lineCount += 4;
        // The test comes after whole groups, so a lineLength of 10 breaks after 12 characters. A
        // last group that fills its line gets a break too.
        if (lineLength > 0 && lineCount >= lineLength) {
            lineCount = 0;
            result.append(QLatin1Char('\n'));
        }
    }
    return result;
}

QByteArray dataWithBase64EncodedString(const QString &text)
{
    QByteArray result;
    if (text.isEmpty())
        return result;
    for (const QChar ch : text) {
        if (ch.unicode() > 0x7F)
            return {};
    }
    const QByteArray ascii = text.toLatin1();
    result.reserve(ascii.size() * 3 / 4);
    int group[4] = {0, 0, 0, 0};
    int filled = 0;
    for (const char c : ascii) {
        if (c == '=') {
            // Two values hold one whole byte: 19 and 16 from "TQ==" give 76 | 1 = 77, which is
            // 0x4D again.
            if (filled == 2) {
                result.append(char((group[0] << 2) | (group[1] >> 4)));
            } else if (filled == 3) {
                result.append(char((group[0] << 2) | (group[1] >> 4)));
                result.append(char(((group[1] & 0x0F) << 4) | (group[2] >> 2)));
            }
            // A single value before "=" carries no whole byte; it is dropped.
            return result;
        }
        const int value = decodeValue(c);
        if (value < 0)
            continue;
        group[filled++] = value;
        if (filled == 4) {
            result.append(char((group[0] << 2) | (group[1] >> 4)));
            result.append(char(((group[1] & 0x0F) << 4) | (group[2] >> 2)));
            result.append(char(((group[2] & 0x03) << 6) | group[3]));
            filled = 0;
        }
    }
    return result;
}

std::optional<QByteArray> gzipDeflate(const QByteArray &data)
{
    return Compression::gzipDeflate(data);
}

std::optional<QByteArray> gzipInflate(const QByteArray &data)
{
    return Compression::gzipInflate(data);
}

std::optional<QByteArray> dataWithUncompressedContentsOfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // readAll() returns what it got even after a read error, so the error state has to be asked
    // separately.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    // suffix() is the part after the last dot and the comparison is case-sensitive: "a.tar.gz" is
    // unpacked, "a.GZ" is returned as it is.
    if (QFileInfo(path).suffix() == QLatin1String("gz"))
        return Compression::gzipInflate(bytes);
    return bytes;
}

} // namespace Encoding
