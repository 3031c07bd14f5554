#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// Base64 text of bytes and in-memory gzip, as the transport encryption and
// file readers need them.
namespace Encoding {

// Base64 (RFC 4648 alphabet, "=" padding) without line breaks.
QString base64Encoding(const QByteArray &data);
// With lineLength > 0, a "\n" follows every 4-character group that brings the
// current line to lineLength or beyond, so lines are the smallest multiple of
// 4 not below lineLength.
QString base64EncodingWithLineLength(const QByteArray &data, uint32_t lineLength);
// Lenient decoding: characters outside the alphabet are skipped, the first
// "=" ends the text, an incomplete last group without "=" is dropped, and a
// text that is not pure ASCII gives empty data. Never fails.
QByteArray dataWithBase64EncodedString(const QString &text);

// Gzip compression; empty data comes back as it is, nothing when the
// compressor cannot start.
std::optional<QByteArray> gzipDeflate(const QByteArray &data);
// Decompression of gzip or zlib streams; empty data comes back as it is,
// nothing for a damaged or truncated stream.
std::optional<QByteArray> gzipInflate(const QByteArray &data);
// The file's bytes, decompressed when its extension is exactly "gz";
// nothing when it cannot be read or does not decompress.
std::optional<QByteArray> dataWithUncompressedContentsOfFile(const QString &path);

} // namespace Encoding
