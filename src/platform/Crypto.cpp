/*
 * Wraps one-shot OpenSSL EVP calls so that callers deal only in QByteArray. Failures come back as
 * values: an empty optional from the cipher and the random source, an empty array from the two
 * hashes, which share one helper.
 */
#include "platform/Crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace {

struct CipherCtxDeleter
{
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// An empty result means failure, since a real digest has a fixed length: even empty input gives 32
// bytes for SHA-256.
QByteArray digest(const EVP_MD *md, const QByteArray &bytes)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.constData(), size_t(bytes.size()), out, &length, md, nullptr) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char *>(out), int(length));
}

} // namespace

namespace Crypto {

std::optional<QByteArray> aes256Cbc(Direction direction, const QByteArray &input, const QByteArray &key,
                                    const QByteArray &iv)
{
    // OpenSSL gets bare pointers and reads 32 and 16 bytes through them, so shorter arrays would
    // be read past their end.
    if (key.size() != 32 || iv.size() != 16)
        return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return std::nullopt;
    const int enc = direction == Direction::Encrypt ? 1 : 0;
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr,
                          reinterpret_cast<const unsigned char *>(key.constData()),
                          reinterpret_cast<const unsigned char *>(iv.constData()), enc) != 1)
        return std::nullopt;
    EVP_CIPHER_CTX_set_padding(ctx.get(), 1);
    // One block more than the input, as the padding may add a whole block.
    QByteArray out(input.size() + 16, Qt::Uninitialized);
    int written = 0;
    if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &written,
                         reinterpret_cast<const unsigned char *>(input.constData()), int(input.size())) != 1)
        return std::nullopt;
    int tail = 0;
    if (EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + written, &tail) != 1)
        return std::nullopt;
    // Encrypting 5 bytes, the update writes 0 and the final call 16, so 16 of the 21 allocated
    // bytes are kept.
    out.truncate(written + tail);
    return out;
}

QByteArray sha256(const QByteArray &bytes)
{
    return digest(EVP_sha256(), bytes);
}

QByteArray md5(const QByteArray &bytes)
{
    return digest(EVP_md5(), bytes);
}

std::optional<QByteArray> randomBytes(int count)
{
    if (count < 0)
        return std::nullopt;
    QByteArray out(count, Qt::Uninitialized);
    // A count of zero gives an empty array, distinct from the empty optional of a failure.
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), count) != 1)
        return std::nullopt;
    return out;
}

} // namespace Crypto
