#pragma once

#include <QByteArray>

#include <optional>

// AES-256-CBC with PKCS#7 padding, SHA-256, MD5 and strong random bytes on
// OpenSSL's EVP interface. Every function is stateless and thread-safe.
namespace Crypto {

enum class Direction { Encrypt, Decrypt };

// key: exactly 32 bytes, iv: exactly 16 bytes. Nothing when the cipher fails
// (for example bad padding on decryption).
std::optional<QByteArray> aes256Cbc(Direction direction, const QByteArray &input, const QByteArray &key,
                                    const QByteArray &iv);
QByteArray sha256(const QByteArray &bytes);
QByteArray md5(const QByteArray &bytes);
// Nothing when the system's random source fails.
std::optional<QByteArray> randomBytes(int count);

} // namespace Crypto
