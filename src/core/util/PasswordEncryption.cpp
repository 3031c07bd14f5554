/*
 * Encrypts credentials for the token request and supplies the hashes and random bytes this needs.
 * encryptString() derives the key from the IV text with sha256(), passes both through encrypt() to
 * run(), and writes the result as Base64. run() lays out key and IV in fixed buffers for both
 * directions, so encrypt() and decrypt() treat the same texts alike.
 */
#include "core/util/PasswordEncryption.h"

#include "core/util/Encoding.h"
#include "core/util/UtilLog.h"
#include "platform/Crypto.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr int kKeySize = 32;
constexpr int kKeyBuffer = kKeySize + 2;
constexpr int kIvSize = 16;
constexpr int kIvBuffer = kIvSize + 2;

// Bytes of the text up to the first zero byte.
QByteArray cBytes(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return bytes;
}

// Copies the text as UTF-8 with a terminating zero into a buffer of the given
// size (at most size - 1 text bytes), the rest zero.
void copyTerminated(char *buffer, int size, const QByteArray &bytes)
{
    std::memset(buffer, 0, size_t(size));
    const int n = int(std::min<qsizetype>(bytes.size(), size - 1));
    std::memcpy(buffer, bytes.constData(), size_t(n));
}

std::optional<QByteArray> run(Crypto::Direction direction, const QByteArray &input, const QString &keyText,
                              const QString &ivText)
{
    char keyBuffer[kKeyBuffer];
    char ivBuffer[kIvBuffer];
    QString key = keyText;
    bool cut = false;
    // Counted in UTF-16 units, not UTF-8 bytes, so a non-ASCII text can exceed 33 bytes without
    // taking this branch.
    if (key.size() > kKeyBuffer - 1) {
        qCInfo(lcUtil, "Key length is longer %lu", static_cast<unsigned long>(CryptLib::md5(key).size()));
        key = key.left(kKeySize);
        cut = true;
    }
    copyTerminated(keyBuffer, kKeyBuffer, key.toUtf8());
    copyTerminated(ivBuffer, kIvBuffer, ivText.toUtf8());
    // This must follow the copy, which would overwrite it. A 40-character ASCII key is thus used
    // as one zero byte and its characters 2 to 32.
    if (cut)
        keyBuffer[0] = 0;
    return Crypto::aes256Cbc(direction, input, QByteArray(keyBuffer, kKeySize), QByteArray(ivBuffer, kIvSize));
}

} // namespace

std::optional<QByteArray> CryptLib::encrypt(const QByteArray &plain, const QString &key, const QString &iv)
{
    return run(Crypto::Direction::Encrypt, plain, key, iv);
}

std::optional<QByteArray> CryptLib::decrypt(const QByteArray &cipher, const QString &key, const QString &iv)
{
    return run(Crypto::Direction::Decrypt, cipher, key, iv);
}

QString CryptLib::md5(const QString &text)
{
    return QString::fromLatin1(Crypto::md5(cBytes(text)).toHex());
}

QByteArray CryptLib::generateRandomIV(int count)
{
    const std::optional<QByteArray> bytes = Crypto::randomBytes(count);
    // A predictable IV would weaken every credential sent with it: stop.
    if (!bytes)
        qFatal("error generating random bytes: %d", errno);
    return *bytes;
}

QString CryptLib::sha256(const QString &text, int length)
{
    const QString hex = QString::fromLatin1(Crypto::sha256(cBytes(text)).toHex());
    // left() returns the whole string for a negative count, hence the floor of 0.
    return hex.left(std::max(0, length));
}

QString CryptLib::generateIVRandomNumber()
{
    // Eleven bytes make three full groups and one of two bytes, so the text has exactly 16
    // characters and left() cuts nothing.
    return Encoding::base64EncodingWithLineLength(generateRandomIV(11), 0).left(16);
}

std::optional<QString> CryptLib::encryptString(const QString &plain, const QString &iv)
{
    // 32 hex digits are 32 ASCII bytes, so the key fills its size without padding or cutting.
    // Whoever decrypts needs the same IV text to derive it.
    const QString key = sha256(iv, 32);
    const std::optional<QByteArray> cipher = encrypt(plain.toUtf8(), key, iv);
    if (!cipher)
        return std::nullopt;
    return Encoding::base64EncodingWithLineLength(*cipher, 0);
}
