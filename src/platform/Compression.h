#pragma once

#include <QByteArray>

#include <optional>

// In-memory gzip on zlib. Failures are results: nothing comes back for a
// stream that cannot start, is damaged or is cut short.
namespace Compression {

// Deflate with the gzip wrapper (window 2^15, default level, memory level 8).
// Empty input comes back as it is.
std::optional<QByteArray> gzipDeflate(const QByteArray &input);
// Inflate with automatic gzip or zlib header detection. Empty input comes
// back as it is; a stream that does not reach its end gives nothing.
std::optional<QByteArray> gzipInflate(const QByteArray &input);

} // namespace Compression
