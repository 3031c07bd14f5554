/*
 * Packs and unpacks whole byte arrays in memory with zlib. Both functions give zlib all the input
 * at once and enlarge the output buffer until the stream ends, then cut it to the bytes produced.
 * A result is returned only when zlib reported the end of the stream.
 */
#include "platform/Compression.h"

#include <zlib.h>

namespace Compression {

std::optional<QByteArray> gzipDeflate(const QByteArray &input)
{
    if (input.isEmpty())
        return input;
    z_stream stream{};
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
    stream.avail_in = uInt(input.size());
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    constexpr qsizetype kStep = 16384;
    QByteArray out(kStep, Qt::Uninitialized);
    int status = Z_OK;
    // A pass that fills the buffer without ending the stream is followed by another with 16384
    // bytes more; 20000 bytes of output take two passes.
    do {
        if (qsizetype(stream.total_out) >= out.size())
            out.resize(out.size() + kStep);
        // Recomputed in each pass, because resize may move the buffer.
        stream.next_out = reinterpret_cast<Bytef *>(out.data()) + stream.total_out;
        stream.avail_out = uInt(out.size() - qsizetype(stream.total_out));
        status = deflate(&stream, Z_FINISH);
    } while (stream.avail_out == 0 && status != Z_STREAM_END);
    deflateEnd(&stream);
    if (status != Z_STREAM_END)
        return std::nullopt;
    out.truncate(qsizetype(stream.total_out));
    return out;
}

std::optional<QByteArray> gzipInflate(const QByteArray &input)
{
    if (input.isEmpty())
        return input;
    const qsizetype half = std::max<qsizetype>(1, input.size() / 2);
    // The first guess is one and a half times the input, growing by half the input: 1000 bytes
    // start with 1500, then 2000.
    QByteArray out(input.size() + input.size() / 2, Qt::Uninitialized);
    z_stream stream{};
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
    stream.avail_in = uInt(input.size());
    if (inflateInit2(&stream, 15 + 32) != Z_OK)
        return std::nullopt;
    bool done = false;
    while (true) {
        // Grown before the call, since inflate without output room would report Z_BUF_ERROR, which
        // counts as failure below.
        if (qsizetype(stream.total_out) >= out.size())
            out.resize(out.size() + half);
        stream.next_out = reinterpret_cast<Bytef *>(out.data()) + stream.total_out;
        stream.avail_out = uInt(out.size() - qsizetype(stream.total_out));
        const int status = inflate(&stream, Z_SYNC_FLUSH);
        if (status == Z_STREAM_END) {
            done = true;
            break;
        }
        // A stream cut short stops making progress (Z_BUF_ERROR) with output
        // room left; that, like any other error, is a failure.
        if (status != Z_OK)
            break;
    }
    // inflateEnd stands first so that it frees zlib's state even when the stream was not finished.
    if (inflateEnd(&stream) != Z_OK || !done)
        return std::nullopt;
    out.truncate(qsizetype(stream.total_out));
    return out;
}

} // namespace Compression
