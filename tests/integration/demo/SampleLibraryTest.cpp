// The sample library's packages: the real ones unpack into their product
// folder, and each hostile one is refused for its own fault, so the
// bookshelf's tests of them test what they claim to.
#include "DemoSampleLibrary.h"
#include "platform/ZipExtractor.h"
#include "support/TestText.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using DemoSampleLibrary::Hostile;

} // namespace

// The three packages share one archive path and one folder, so a round writes, unpacks, checks and
// deletes before the next begins. The names are looked up directly below the folder given to
// extract, so a package that landed a level deeper, at 205/205/index.html, would fail.
TEST(SampleLibrary, RealPackagesUnpackIntoTheirProductFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct
    {
        const char *name;
        bool (*write)(const QString &, const QString &);
        QStringList files;
    } cases[] = {
        {"reader book",
         DemoSampleLibrary::writeReaderBook,
         {s("index.html"), s("pages/page-01.html"), s("pages/page-12.html"), s("styles/book.css"),
          s("scripts/reader.js"), s("images/cover.png"), s("images/figure-4.png"), s("notes/Read me.TXT"),
          s("notes/Field guide.pdf")}},
        {"video", DemoSampleLibrary::writeVideoPackage, {s("index.html"), s("media/clip.mp4"), s("media/poster.png")}},
        {"page", DemoSampleLibrary::writePagePackage, {s("index.html")}},
    };
    for (const auto &c : cases) {
        const QString package = dir.path() + s("/205.zip");
        const QString folder = dir.path() + s("/205");
        ASSERT_TRUE(c.write(package, s("205"))) << c.name;
        const Status unpacked = ZipExtractor(package).extract(folder, s("205"));
        ASSERT_TRUE(unpacked.ok()) << c.name << ": " << unpacked.message().toStdString();
        // QFileInfo reports size 0 for a file that does not exist, so this one comparison catches
        // a missing file as well as an empty one.
        for (const QString &file : c.files)
            EXPECT_GT(QFileInfo(folder + QLatin1Char('/') + file).size(), 0) << c.name << " " << file.toStdString();
        // All three cases expect index.html, so one left from the round before could stand in for
        // one the next package failed to deliver.
        ASSERT_TRUE(QDir(folder).removeRecursively());
    }

    // A catalogue entry gets the package of its kind; the same id, the same bytes.
    const QString book = dir.path() + s("/book.zip"), again = dir.path() + s("/again.zip");
    // The entry for product 101 has to lead to the same writer that is called directly below with
    // the id "101". Comparing whole files also means that nothing which varies between two runs,
    // such as the current time, may enter a package.
    ASSERT_TRUE(DemoSampleLibrary::writeProductPackage(
        book,
        QJsonObject{{s("productId"), 101}, {s("productType"), s("ebook")}, {s("renderMetadata"), s("ostrel|2.5")}}));
    ASSERT_TRUE(DemoSampleLibrary::writeReaderBook(again, s("101")));
    QFile first(book), second(again);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), second.readAll());
}

// Each type has its own set of names, partly built from the product id: for product 205 a video
// must hold both 205.mp4 and 205.mov, while a game holds index.html and index.htm whatever its id.
TEST(SampleLibrary, LaunchSamplesCarryEachNameTheirTypeMayOpen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct
    {
        const char *type;
        QStringList files;
    } cases[] = {
        {"video", {s("205.mp4"), s("205.mov")}},
        {"game", {s("index.html"), s("index.htm")}},
        {"PDF", {s("205.pdf")}},
        {"word", {s("205.doc"), s("205.docx")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        const QString package = dir.path() + s("/205.zip");
        const QString folder = dir.path() + s("/205");
        ASSERT_TRUE(DemoSampleLibrary::writeProductPackage(
            package, QJsonObject{{s("productId"), 205},
                                 {s("productType"), s(c.type)},
                                 {s("downloadPath"), s("http://127.0.0.1:1/packages/205.zip")}}));
        ASSERT_TRUE(ZipExtractor(package).extract(folder, s("205")).ok());
        for (const QString &file : c.files)
            EXPECT_GT(QFileInfo(folder + QLatin1Char('/') + file).size(), 0) << file.toStdString();
        ASSERT_TRUE(QDir(folder).removeRecursively());
    }
}

TEST(SampleLibrary, EachHostilePackageIsRefusedForItsOwnFault)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Whether the check of the directory alone already refuses it, the code
    // and a piece of the reason.
    const struct
    {
        // The kind selects the fault that writeHostilePackage builds in; the other three fields
        // say how that fault has to come to light.
        Hostile kind;
        // False for the CRC mismatch and for the entry that inflates past its size, since both
        // show only once the data is decompressed.
        bool refusedByCheck;
        int code;
        // Six of the kinds share the code Refused, so only this piece of the message proves that a
        // package failed for its own fault and not for another.
        const char *reason;
    } cases[] = {
        {Hostile::Truncated, true, ZipExtractor::Unreadable, "not a zip"},
        {Hostile::CrcMismatch, false, ZipExtractor::Damaged, "CRC"},
        {Hostile::NoTopFolder, true, ZipExtractor::Refused, "outside the package's top folder"},
        {Hostile::OtherProduct, true, ZipExtractor::Refused, "\"102/index.html\""},
        {Hostile::ParentTraversal, true, ZipExtractor::Refused, "\"..\""},
        {Hostile::AbsoluteName, true, ZipExtractor::Refused, "absolute"},
        {Hostile::Backslash, true, ZipExtractor::Refused, "backslash"},
        {Hostile::Symlink, true, ZipExtractor::Refused, "symbolic link"},
        {Hostile::TooManyEntries, true, ZipExtractor::TooLarge, "entries"},
        {Hostile::InflatesPastSize, false, ZipExtractor::Damaged, "past its declared size"},
    };
    for (const auto &c : cases) {
        const char *name = DemoSampleLibrary::hostileName(c.kind);
        const QString package = dir.path() + s("/101.zip");
        ASSERT_TRUE(DemoSampleLibrary::writeHostilePackage(package, c.kind, s("101"))) << name;
        const ZipExtractor extractor(package);
        const Status checked = extractor.check(s("101"));
        // An expectation and not an assertion, so that extract is still tried when check gives the
        // wrong answer.
        EXPECT_EQ(!checked.ok(), c.refusedByCheck) << name << ": " << checked.message().toStdString();
        // Called even after check has refused the package, because extract must turn it down by
        // itself.
        const Status unpacked = extractor.extract(dir.path() + s("/101"), s("101"));
        ASSERT_FALSE(unpacked.ok()) << name;
        EXPECT_EQ(unpacked.code(), c.code) << name << ": " << unpacked.message().toStdString();
        EXPECT_TRUE(unpacked.message().contains(QLatin1String(c.reason)))
            << name << ": " << unpacked.message().toStdString();
        // Hidden entries are listed too, so a half-written folder 101 or a temporary file left
        // beside the package fails the test: a refused package leaves nothing behind.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{s("101.zip")})
            << name;
    }
}
