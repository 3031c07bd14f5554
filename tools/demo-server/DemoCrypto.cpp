#include "DemoCrypto.h"

#include <QCryptographicHash>

#include <openssl/evp.h>

#include <memory>

namespace {

struct CtxDeleter
{
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

std::optional<QByteArray> cipher(bool encrypt, const QByteArray &input, const QString &ivText)
{
    const QByteArray key = QCryptographicHash::hash(ivText.toLatin1(), QCryptographicHash::Sha256).toHex().left(32);
    QByteArray iv = ivText.toLatin1().left(16);
    iv.append(QByteArray(16 - iv.size(), '\0'));
    std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr,
                                  reinterpret_cast<const unsigned char *>(key.constData()),
                                  reinterpret_cast<const unsigned char *>(iv.constData()), encrypt ? 1 : 0) != 1)
        return std::nullopt;
    QByteArray out(input.size() + 32, '\0');
    int n = 0;
    int tail = 0;
    if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &n,
                         reinterpret_cast<const unsigned char *>(input.constData()), int(input.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + n, &tail) != 1)
        return std::nullopt;
    out.truncate(n + tail);
    return out;
}

} // namespace

namespace DemoCrypto {

std::optional<QString> decryptCredential(const QString &cipherBase64, const QString &ivText)
{
    const auto decoded =
        QByteArray::fromBase64Encoding(cipherBase64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    const std::optional<QByteArray> plain = cipher(false, decoded.decoded, ivText);
    if (!plain)
        return std::nullopt;
    return QString::fromUtf8(*plain);
}

std::optional<QString> encryptCredential(const QString &plain, const QString &ivText)
{
    const std::optional<QByteArray> bytes = cipher(true, plain.toUtf8(), ivText);
    if (!bytes)
        return std::nullopt;
    return QString::fromLatin1(bytes->toBase64());
}

} // namespace DemoCrypto
