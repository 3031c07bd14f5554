/*
 * Checks Base64 and gzip in both directions, and the reading of files that may be packed. Some
 * expected values are fixed texts and some inputs or results come from Qt's own toBase64 and
 * qCompress, so encoder and decoder do not merely confirm each other. Damaged gzip data must give
 * no value, while Base64 text is read leniently.
 */
#include "core/util/Encoding.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// Repeatable test bytes: 3, 10, 17 and so on, wrapping round at 256.
QByteArray bytes(int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out.append(char(i * 7 + 3));
    return out;
}

} // namespace

TEST(EncodingTest, Base64EncodesWithAndWithoutLineBreaks)
{
    EXPECT_EQ(Encoding::base64Encoding(QByteArrayLiteral("ABC")), QStringLiteral("QUJD"));
    EXPECT_EQ(Encoding::base64Encoding(QByteArrayLiteral("AB")), QStringLiteral("QUI="));
    EXPECT_EQ(Encoding::base64Encoding(QByteArrayLiteral("A")), QStringLiteral("QQ=="));
    for (uint32_t length : {0u, 4u, 76u})
        EXPECT_TRUE(Encoding::base64EncodingWithLineLength({}, length).isEmpty());

    // 11 bytes (the IV of the transport encryption) give 16 characters ending in "=".
    const QString iv = Encoding::base64Encoding(bytes(11));
    // Base64 writes 4 characters for every 3 bytes begun: 11 bytes make 4 groups, the last with 2
    // bytes and so one "=".
    EXPECT_EQ(iv.size(), 16);
    EXPECT_TRUE(iv.endsWith(QLatin1Char('=')));
    EXPECT_EQ(iv, QString::fromLatin1(bytes(11).toBase64()));

    // 57 bytes fill exactly 76 characters, and a full line gets its newline even when nothing
    // follows, hence 77.
    const QString full = Encoding::base64EncodingWithLineLength(bytes(57), 76);
    EXPECT_EQ(full.size(), 77);
    EXPECT_TRUE(full.endsWith(QLatin1Char('\n')));

    // One byte more gives 76 characters, a newline and a last group of 4, 81 in all. The short
    // last line gets no newline.
    const QString more = Encoding::base64EncodingWithLineLength(bytes(58), 76);
    EXPECT_EQ(more.size(), 81);
    EXPECT_EQ(more.count(QLatin1Char('\n')), 1);
    EXPECT_EQ(more.indexOf(QLatin1Char('\n')), 76);
    EXPECT_TRUE(more.endsWith(QStringLiteral("==")));

    // Line length 10: lines of 12 characters.
    const QStringList lines = Encoding::base64EncodingWithLineLength(bytes(30), 10).split(QLatin1Char('\n'));
    // A line breaks only after a whole group of 4 characters, so a length of 10 is first reached
    // at 12.
    EXPECT_EQ(lines.first().size(), 12);
    EXPECT_EQ(lines.at(1).size(), 12);
}

TEST(EncodingTest, Base64DecodesLeniently)
{
    // Characters outside the alphabet are skipped. Decoding ends at the first padding, so the last
    // QUJD of QUJDQQ==QUJD is dropped, and the unfinished group QUI gives nothing.
    const struct
    {
        const char *text;
        QByteArray expected;
    } cases[] = {
        {"QUJD", "ABC"},          {"QU JD\n", "ABC"}, {"QUI=", "AB"}, {"QQ==", "A"},
        {"QUJDQQ==QUJD", "ABCA"}, {"QUI", ""},        {"", ""},       {"!!QUJD??", "ABC"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Encoding::dataWithBase64EncodedString(QString::fromLatin1(c.text)), c.expected) << c.text;
    // Not pure ASCII: nothing.
    EXPECT_TRUE(Encoding::dataWithBase64EncodedString(QStringLiteral("QUJD\u00e9")).isEmpty());
    // Round trip over every byte value.
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    // The 64-character lines put newlines into the text, so the decoder must also pass over the
    // breaks that the encoder writes.
    EXPECT_EQ(Encoding::dataWithBase64EncodedString(Encoding::base64EncodingWithLineLength(all, 64)), all);
}

TEST(EncodingTest, GzipRoundTripAndDamagedStreams)
{
    QByteArray text;
    for (int i = 0; i < 5000; ++i)
        text.append(QByteArray::number(i) + " lines of a book\n");
    const auto packed = Encoding::gzipDeflate(text);
    ASSERT_TRUE(packed.has_value());
    EXPECT_EQ(packed->left(2), QByteArray("\x1f\x8b"));
    const auto unpacked = Encoding::gzipInflate(*packed);
    ASSERT_TRUE(unpacked.has_value());
    EXPECT_EQ(*unpacked, text);

    // zlib wrapper is accepted as well.
    const auto zlib = Encoding::gzipInflate(qCompress(text).mid(4)); // qCompress prefixes a 4-byte length
    ASSERT_TRUE(zlib.has_value());
    EXPECT_EQ(*zlib, text);

    // Half a stream starts correctly but has no end; the part already unpacked must not be
    // returned as if it were whole.
    EXPECT_FALSE(Encoding::gzipInflate(packed->left(packed->size() / 2)).has_value());
    EXPECT_FALSE(Encoding::gzipInflate(QByteArrayLiteral("not a gzip stream")).has_value());
    // Empty input is not a failure: both directions give an empty array, not an absent value.
    EXPECT_EQ(Encoding::gzipDeflate({}), QByteArray());
    EXPECT_EQ(Encoding::gzipInflate({}), QByteArray());
}

TEST(EncodingTest, ReadsFilesDecompressingOnlyLowerCaseGz)
{
    QTemporaryDir dir;
    const QByteArray text = QByteArrayLiteral("page one\npage two\n");
    const QByteArray packed = *Encoding::gzipDeflate(text);
    // Returns the full path for use inside the call under test. The file closes as the lambda
    // ends, so its data is written out before it is read.
    auto write = [&](const QString &name, const QByteArray &data) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return file.fileName();
    };
    EXPECT_EQ(Encoding::dataWithUncompressedContentsOfFile(write(QStringLiteral("a.txt.gz"), packed)), text);
    EXPECT_EQ(Encoding::dataWithUncompressedContentsOfFile(write(QStringLiteral("b.GZ"), packed)), packed);
    EXPECT_EQ(Encoding::dataWithUncompressedContentsOfFile(write(QStringLiteral("c.txt"), text)), text);
    // The name decides, not the content: plain text under .gz fails to unpack and gives no value.
    EXPECT_FALSE(Encoding::dataWithUncompressedContentsOfFile(write(QStringLiteral("d.gz"), text)).has_value());
    EXPECT_FALSE(Encoding::dataWithUncompressedContentsOfFile(dir.filePath(QStringLiteral("missing"))).has_value());
}
