#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The tenant server's side of the credential transport encryption: the key
// is the ASCII text of the first 32 hex digits of SHA-256 over the IV text,
// the IV the IV text's first 16 bytes, AES-256-CBC with PKCS#7 padding, the
// cipher text in Base64.
namespace DemoCrypto {

// Nothing when the text is not Base64 of a valid cipher under that IV text.
std::optional<QString> decryptCredential(const QString &cipherBase64, const QString &ivText);
std::optional<QString> encryptCredential(const QString &plain, const QString &ivText);

} // namespace DemoCrypto
