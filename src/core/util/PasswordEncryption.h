#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Transport encryption of the user name and password in the token request.
// The server decrypts what this produces, so the scheme is fixed: a fresh IV
// text per request, the AES-256 key taken from the IV text (the ASCII digits
// of the first 32 hex digits of its SHA-256), AES-256-CBC with PKCS#7 padding,
// Base64 without line breaks on the wire. The key itself is never stored or sent.
class CryptLib
{
public:
    CryptLib() = delete;

    // Key text and IV text go into fixed buffers the way the server expects:
    // a key text of up to 32 bytes is zero-padded to 32, one of 33 loses its
    // last byte, a longer one keeps 32 with the first byte zeroed.
    static std::optional<QByteArray> encrypt(const QByteArray &plain, const QString &key, const QString &iv);
    static std::optional<QByteArray> decrypt(const QByteArray &cipher, const QString &key, const QString &iv);
    // MD5 of the UTF-8 bytes (up to the first zero byte) as 32 lower-case hex digits.
    static QString md5(const QString &text);
    // count bytes from the system's strong random source.
    static QByteArray generateRandomIV(int count);
    // SHA-256 of the text's bytes (up to the first zero byte) as lower-case
    // hex, cut to its first length digits (all 64 when length is larger).
    static QString sha256(const QString &text, int length);
    // 16 characters: the Base64 form of 11 random bytes (ends with "=").
    static QString generateIVRandomNumber();
    // Base64 cipher text of the UTF-8 plain text, nothing when encryption fails.
    static std::optional<QString> encryptString(const QString &plain, const QString &iv);
};
