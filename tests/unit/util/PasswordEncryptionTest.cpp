#include "core/util/PasswordEncryption.h"
#include "DemoCrypto.h"
#include "core/util/Encoding.h"

#include <gtest/gtest.h>

namespace {
// Base64 of the bytes 0..10: a fixed IV text for the known answers below,
// which were computed apart from this code (SHA-256 of the IV text, its first
// 32 hex digits as the ASCII key, AES-256-CBC, Base64).
const QString kIv = QStringLiteral("AAECAwQFBgcICQo=");
} // namespace

TEST(PasswordEncryptionTest, KnownAnswers)
{
    EXPECT_EQ(CryptLib::sha256(kIv, 32), QStringLiteral("af5e19ede0cfae0b089f68691e9e492c"));
    const struct
    {
        QString plain;
        QString cipher;
    } cases[] = {
        {QStringLiteral("secret"), QStringLiteral("MjMTEs2LpM0lR4xqPcUwSg==")},
        {QString(), QStringLiteral("AxxTQlxhQJQS72sym+0jXw==")},
        {QStringLiteral("p\u00e4ssw\u00f6rd-123"), QStringLiteral("Oclq4jna4O38Guts4p922w==")},
        {QStringLiteral("teacher1@school.example"), QStringLiteral("TnGRXZshhjr4IEMcMzayrRb3aFa2X1Gfl6pcg1JhhB8=")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CryptLib::encryptString(c.plain, kIv), c.cipher) << c.plain.toStdString();
        // The server's side reads it back.
        EXPECT_EQ(DemoCrypto::decryptCredential(c.cipher, kIv).value_or(QStringLiteral("<failed>")), c.plain);
    }
}

TEST(PasswordEncryptionTest, FreshIvTextsAreDecryptedByTheServer)
{
    const QString iv = CryptLib::generateIVRandomNumber();
    EXPECT_EQ(iv.size(), 16);
    EXPECT_TRUE(iv.endsWith(QLatin1Char('=')));
    EXPECT_NE(iv, CryptLib::generateIVRandomNumber());
    const QString user = QStringLiteral("learner.one");
    const auto cipher = CryptLib::encryptString(user, iv);
    ASSERT_TRUE(cipher.has_value());
    EXPECT_EQ(DemoCrypto::decryptCredential(*cipher, iv), user);
    // A cipher text under another IV text does not give the plain text back.
    EXPECT_NE(DemoCrypto::decryptCredential(*cipher, CryptLib::generateIVRandomNumber()).value_or(QString()), user);
}

TEST(PasswordEncryptionTest, CipherLengthsFollowThePadding)
{
    const struct
    {
        int plainBytes;
        int cipherBytes;
    } cases[] = {{0, 16}, {15, 16}, {16, 32}, {17, 32}};
    for (const auto &c : cases) {
        const auto cipher = CryptLib::encryptString(QString(c.plainBytes, QLatin1Char('x')), kIv);
        ASSERT_TRUE(cipher.has_value());
        EXPECT_EQ(Encoding::dataWithBase64EncodedString(*cipher).size(), c.cipherBytes);
    }
    EXPECT_EQ(CryptLib::encryptString(QString(), kIv)->size(), 24);
}

TEST(PasswordEncryptionTest, BytesRoundTripAndKeyBufferRules)
{
    const QByteArray plain = QByteArrayLiteral("0123456789abcdefGHIJ");
    const QString key = CryptLib::sha256(kIv, 32);
    const auto cipher = CryptLib::encrypt(plain, key, kIv);
    ASSERT_TRUE(cipher.has_value());
    EXPECT_EQ(CryptLib::decrypt(*cipher, key, kIv), plain);

    // Another IV text changes only the first block of the plain text.
    const auto other = CryptLib::decrypt(*cipher, key, QStringLiteral("BBECAwQFBgcICQo="));
    ASSERT_TRUE(other.has_value());
    EXPECT_NE(other->left(16), plain.left(16));
    EXPECT_EQ(other->mid(16), plain.mid(16));

    // Wrong key: bad padding, nothing.
    EXPECT_FALSE(CryptLib::decrypt(*cipher, QStringLiteral("wrong"), kIv).has_value());

    // Short keys are zero-padded; 33 characters lose the last; 34 or more
    // keep 32 with the first byte zeroed.
    const QString k32 = QString(32, QLatin1Char('k'));
    EXPECT_EQ(CryptLib::encrypt(plain, k32 + QLatin1Char('z'), kIv), CryptLib::encrypt(plain, k32, kIv));
    EXPECT_NE(CryptLib::encrypt(plain, k32 + QStringLiteral("zz"), kIv), CryptLib::encrypt(plain, k32, kIv));
    EXPECT_EQ(CryptLib::encrypt(plain, k32 + QStringLiteral("zz"), kIv),
              CryptLib::encrypt(plain, QLatin1Char('\0') + QString(31, QLatin1Char('k')), kIv));
    EXPECT_EQ(CryptLib::encrypt(plain, QStringLiteral("abc"), kIv),
              CryptLib::encrypt(plain, QStringLiteral("abc") + QString(29, QLatin1Char('\0')), kIv));
}

TEST(PasswordEncryptionTest, Digests)
{
    EXPECT_EQ(CryptLib::md5(QStringLiteral("abc")), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    const QString full = QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(CryptLib::sha256(QStringLiteral("abc"), 64), full);
    EXPECT_EQ(CryptLib::sha256(QStringLiteral("abc"), 100), full);
    EXPECT_EQ(CryptLib::sha256(QStringLiteral("abc"), 32), full.left(32));
    EXPECT_TRUE(CryptLib::sha256(QStringLiteral("abc"), 0).isEmpty());
    EXPECT_EQ(CryptLib::generateRandomIV(11).size(), 11);
}
