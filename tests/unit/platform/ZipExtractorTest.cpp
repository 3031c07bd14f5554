/*
 * Builds zip packages, sound ones and ones broken on purpose, and checks that ZipExtractor either
 * puts a package's whole content at the destination or leaves the folder tree as it was. Most
 * packages are written through minizip from a list of items, whose raw mode lets an entry lie
 * about its size or CRC; the zip64 ones are put together byte by byte. A fixture sets up a
 * temporary tree with an older product and files that must survive. The tests take a snapshot of
 * that tree before a call and compare it afterwards, so a stray, changed or missing file shows up.
 */
#include "platform/ZipExtractor.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <optional>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

// One entry for writeZip. Setting crc or declared switches the entry to raw writing, where the
// headers carry the given value even if it is false; the one left unset falls back to the true
// value.
struct ZipItem
{
    ZipItem(std::string name, QByteArray data, unsigned mode = 0, std::optional<uLong> crc = {},
            std::optional<uint64_t> declared = {}, int method = Z_DEFLATED)
        : name(std::move(name)), data(std::move(data)), mode(mode), crc(crc), declared(declared), method(method)
    {
    }
    std::string name;
    // The content before compression, also for raw entries.
    QByteArray data;
    unsigned mode;                    // a Unix mode in the external attributes when set
    std::optional<uLong> crc;         // written raw with this CRC
    std::optional<uint64_t> declared; // written raw with this uncompressed size
    // Z_DEFLATED, or 0 for an entry stored without compression.
    int method;
};

// Compresses in one call to a bare deflate stream, the form a zip entry holds. The negative window
// bits leave out the zlib header and trailer, which a reader of the entry would take for
// compressed data.
QByteArray rawDeflate(const QByteArray &data)
{
    z_stream s{};
    deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the largest size the output can reach, so a single deflate call with
    // Z_FINISH completes; the buffer is then cut to the bytes really produced.
    QByteArray out(qsizetype(deflateBound(&s, uLong(data.size()))), '\0');
    // next_in may be declared without const, but deflate only reads from it.
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    s.avail_in = uInt(data.size());
    s.next_out = reinterpret_cast<Bytef *>(out.data());
    s.avail_out = uInt(out.size());
    deflate(&s, Z_FINISH);
    out.truncate(qsizetype(s.total_out));
    deflateEnd(&s);
    return out;
}

// The inner call with a null buffer returns the starting value that zlib wants for a new checksum.
uLong crcOf(const QByteArray &data)
{
    return crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size()));
}

// Writes the items in the order given, duplicates and hostile names included. A failed ASSERT
// leaves only this helper, not the test that called it.
void writeZip(const QString &path, const std::vector<ZipItem> &items)
{
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const ZipItem &item : items) {
        zip_fileinfo info{};
        uLong madeBy = 20;
        if (item.mode) {
            // The Unix mode sits in the upper 16 bits of the external attributes, and the 3 in the
            // high byte of madeBy names Unix as the system that gives them meaning. A regular file
            // with mode 04755 is 0x89ED, so the attributes become 0x89ED0000.
            info.external_fa = uLong(item.mode) << 16;
            madeBy |= 3 << 8;
        }
        // In raw mode minizip stores the bytes as they come and takes size and CRC from the
        // closing call; otherwise it works out both itself, and no false value could get in.
        const bool raw = item.crc || item.declared;
        ASSERT_EQ(zipOpenNewFileInZip4_64(zip, item.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, item.method,
                                          Z_DEFAULT_COMPRESSION, raw ? 1 : 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY,
                                          nullptr, 0, madeBy, 0, 0),
                  ZIP_OK);
        // Raw entries must arrive already compressed. Stored ones go in unchanged, and entries
        // that are not raw are deflated by minizip.
        const QByteArray body = raw && item.method == Z_DEFLATED ? rawDeflate(item.data) : item.data;
        ASSERT_EQ(zipWriteInFileInZip(zip, body.constData(), unsigned(body.size())), ZIP_OK);
        if (raw)
            zipCloseFileInZipRaw64(zip, item.declared.value_or(uint64_t(item.data.size())),
                                   item.crc.value_or(crcOf(item.data)));
        else
            zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
}

// Every path under root with its kind and contents, links not followed.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    QMap<QString, QByteArray> tree;
    // QDir::System also lists FIFOs and broken links, which would otherwise go unnoticed if an
    // extraction left them behind.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString key = QDir(root).relativeFilePath(info.filePath());
        // Asked before isDir, which looks through a link: a link to a folder would otherwise be
        // recorded as a folder.
        if (info.isSymLink())
            tree[key] = "link:" + QFile::encodeName(info.symLinkTarget());
        else if (info.isDir())
            tree[key] = "folder";
        else {
            QFile f(info.filePath());
            f.open(QIODevice::ReadOnly);
            tree[key] = f.readAll();
        }
    }
    return tree;
}

void putFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// A products folder holding an older "101", a neighbour "102", and canaries
// at the places a hostile name aims at.
struct Products
{
    // The members are initialised in this order and each path builds on the ones before it, so the
    // order has to stay. The package lies beside root, not in it, so writing it does not alter a
    // snapshot of root.
    QTemporaryDir dir;
    QString root = dir.path() + QStringLiteral("/root");
    QString products = root + QStringLiteral("/products");
    QString destination = products + QStringLiteral("/101");
    QString package = dir.path() + QStringLiteral("/package.zip");
    Products()
    {
        putFile(destination + QStringLiteral("/old.html"), "older");
        putFile(products + QStringLiteral("/102/index.html"), "neighbour");
        // The canaries stand where a name would land if it were followed. From the destination
        // "../x" leads to products/x, and from the products folder to root/x; the target "../../x"
        // of the link case also leads from the destination to root/x.
        putFile(products + QStringLiteral("/x"), "canary");
        putFile(root + QStringLiteral("/x"), "canary");
        putFile(root + QStringLiteral("/abs"), "canary");
    }
};

struct HostileCase
{
    const char *label;
    std::vector<ZipItem> items;
    // Expected from extract; check must give the same code, except for Damaged, which it does not
    // yet see in these cases.
    int code;
    ZipExtractor::Limits limits = {};
    // Cuts the finished package to half its length.
    bool truncate = false;
};

// 46 bytes repeated 200 times, 9200 in all.
const QByteArray page = QByteArray("<html><body>A page of the book.</body></html>\n").repeated(200);

TEST(ZipExtractor, RefusesHostileAndDamagedPackagesWhole)
{
    Products products;
    const std::string absolute = QFile::encodeName(products.root + QStringLiteral("/abs")).toStdString();
    ZipExtractor::Limits threeEntries;
    threeEntries.maxEntries = 3;
    ZipExtractor::Limits smallTotal;
    // Room for exactly two pages, 18400 bytes: in the "too large" case the one byte of the third
    // entry goes over it.
    smallTotal.maxUncompressedBytes = uint64_t(page.size()) * 2;

    // Good entries come first where it matters, so that writing has begun when the fault shows.
    const ZipItem good{"101/index.html", page};
    const ZipItem goodToo{"101/styles/book.css", page};
    // The faulty CRCs differ from the true one in a single bit. "inflates past its size" declares
    // 100 bytes and carries the CRC of just those 100, so an extractor that stopped there would
    // find everything in order; only the surplus gives the entry away. "shorter than declared" has
    // a true CRC and promises one byte more than it holds.
    const std::vector<HostileCase> cases = {
        {"truncated", {good, goodToo}, ZipExtractor::Unreadable, {}, true},
        {"CRC mismatch", {good, {"101/bad.html", page, 0, crcOf(page) ^ 1}}, ZipExtractor::Damaged},
        {"stored CRC mismatch", {good, {"101/bad.jpg", page, 0, crcOf(page) ^ 1, {}, 0}}, ZipExtractor::Damaged},
        {"inflates past its size",
         {good, {"101/big.html", page, 0, crcOf(page.left(100)), 100}},
         ZipExtractor::Damaged},
        {"shorter than declared",
         {good, {"101/short.html", page, 0, {}, uint64_t(page.size()) + 1}},
         ZipExtractor::Damaged},
        {"no top folder", {{"index.html", page}}, ZipExtractor::Refused},
        {"other product", {good, {"102/index.html", "replaced"}}, ZipExtractor::Refused},
        {"dot-dot", {good, {"../x", "replaced"}}, ZipExtractor::Refused},
        {"dot-dot inside", {good, {"101/../x", "replaced"}}, ZipExtractor::Refused},
        {"absolute", {good, {absolute, "replaced"}}, ZipExtractor::Refused},
        {"backslash", {good, {"101\\..\\x", "replaced"}}, ZipExtractor::Refused},
        {"drive letter", {{"C:/101/x", "replaced"}}, ZipExtractor::Refused},
        {"control character", {good, {"101/a\nb", "x"}}, ZipExtractor::Refused},
        {"symlink", {good, {"101/link", "../../x", S_IFLNK | 0777}}, ZipExtractor::Refused},
        {"FIFO", {good, {"101/pipe", "", S_IFIFO | 0644}}, ZipExtractor::Refused},
        {"duplicate", {good, goodToo, good}, ZipExtractor::Refused},
        {"file and folder", {good, {"101/index.html/x", "x"}}, ZipExtractor::Refused},
        {"too many entries", {good, goodToo, {"101/a", "a"}, {"101/b", "b"}}, ZipExtractor::TooLarge, threeEntries},
        {"too large", {good, goodToo, {"101/a", "a"}}, ZipExtractor::TooLarge, smallTotal},
    };
    for (const HostileCase &c : cases) {
        SCOPED_TRACE(c.label);
        QFile::remove(products.package);
        writeZip(products.package, c.items);
        if (c.truncate) {
            // A zip's directory is at its end, so half a file has lost it and the package cannot
            // be listed at all.
            ASSERT_TRUE(QFile::resize(products.package, QFileInfo(products.package).size() / 2));
        }
        // One Products serves all cases, which works because none of them may change the tree.
        const auto before = snapshot(products.root);

        const ZipExtractor extractor(products.package, c.limits);
        const Status checked = extractor.check(QStringLiteral("101"));
        const Status extracted = extractor.extract(products.destination, QStringLiteral("101"));

        EXPECT_FALSE(extracted);
        EXPECT_EQ(extracted.code(), c.code) << extracted.message().toStdString();
        printf("%s: %s\n", c.label, qPrintable(extracted.message()));
        EXPECT_FALSE(extracted.message().isEmpty());
        // A damaged entry is only found while inflating; everything else is judged up front.
        if (c.code == ZipExtractor::Damaged)
            EXPECT_TRUE(checked);
        else
            EXPECT_EQ(checked.code(), c.code);
        EXPECT_EQ(snapshot(products.root), before);
    }
}

TEST(ZipExtractor, UnpacksAGoodPackageInPlaceOfTheOlderFolder)
{
    Products products;
    // Multiplying by 7919 alone would repeat every 256 bytes; mixing in i >> 5 breaks that up, so
    // a block lost, doubled or swapped while copying shows in the comparison.
    QByteArray image(300000, '\0');
    for (qsizetype i = 0; i < image.size(); ++i)
        image[i] = char((i * 7919) ^ (i >> 5));
    // "101/pages/" and "101/pages/deep/" have no entries of their own, so the extractor has to
    // create parent folders from the file names. A name ending in a slash is a folder, while
    // "101/empty.txt" must come out as a file of no bytes.
    const std::vector<ZipItem> items = {
        {"101/", {}, S_IFDIR | 0755},
        {"101/index.html", page},
        {"101/pages/1.html", page + "1"},
        {"101/pages/deep/2.html", page + "2"},
        {"101/images/cover.jpg", image, 0, {}, {}, 0},
        {"101/scripts/run.sh", "#!/bin/sh\n", S_IFREG | 04755},
        {"101/empty.txt", {}},
        {"101/media/", {}},
    };
    writeZip(products.package, items);
    const auto neighbours = snapshot(products.products + QStringLiteral("/102"));

    const Status extracted = ZipExtractor(products.package).extract(products.destination, QStringLiteral("101"));
    ASSERT_TRUE(extracted) << extracted.message().toStdString();

    for (const ZipItem &item : items) {
        // The names already begin with "101/", so they are joined to the products folder, not to
        // the destination.
        const QString path = products.products + QLatin1Char('/') + QString::fromStdString(item.name);
        const QFileInfo info(path);
        ASSERT_TRUE(info.exists()) << item.name;
        EXPECT_FALSE(info.isSymLink());
        if (item.name.back() == '/') {
            EXPECT_TRUE(info.isDir());
            continue;
        }
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), item.data) << item.name;
        struct stat st
        {
        };
        ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
        // The script is packed with mode 04755, yet neither its set-user-ID bit nor its execute
        // bits may reach the disk.
        EXPECT_EQ(st.st_mode & (S_ISUID | S_ISGID | S_IXUSR | S_IXGRP | S_IXOTH), 0u) << item.name;
    }
    // The older folder is replaced, not merged with the new content.
    EXPECT_FALSE(QFile::exists(products.destination + QStringLiteral("/old.html")));
    EXPECT_EQ(snapshot(products.products + QStringLiteral("/102")), neighbours);
    // Nothing left beside the product but its neighbours and the canary.
    EXPECT_EQ(QDir(products.products).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("101"), QStringLiteral("102"), QStringLiteral("x")}));
}

// Links standing at the destination or inside the older folder are removed as
// links: what they point at stays whole.
TEST(ZipExtractor, ReplacesLinksWithoutFollowingThem)
{
    Products products;
    const QString outside = products.root + QStringLiteral("/outside");
    putFile(outside + QStringLiteral("/canary.txt"), "canary");
    // Two positions are tried: a link inside the folder being replaced, and below one that is
    // itself the destination.
    ASSERT_TRUE(QFile::link(outside, products.destination + QStringLiteral("/escape")));
    const QString linked = products.products + QStringLiteral("/103");
    ASSERT_TRUE(QFile::link(outside, linked));
    writeZip(products.package, {{"index.html", page}});

    ASSERT_TRUE(ZipExtractor(products.package).extract(products.destination));
    ASSERT_TRUE(ZipExtractor(products.package).extract(linked));

    EXPECT_FALSE(QFileInfo(products.destination + QStringLiteral("/escape")).isSymLink());
    EXPECT_FALSE(QFileInfo(linked).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(linked + QStringLiteral("/index.html")));
    // Fails both if the canary was deleted through a link and if index.html was written through
    // one.
    EXPECT_EQ(snapshot(outside), (QMap<QString, QByteArray>{{QStringLiteral("canary.txt"), "canary"}}));
}

TEST(ZipExtractor, UnpacksWithoutATopFolderAndFailsOnAMissingPackage)
{
    Products products;
    writeZip(products.package, {{"index.html", page}, {"css/a.css", "a"}});
    const QString fresh = products.products + QStringLiteral("/fresh");
    ASSERT_TRUE(ZipExtractor(products.package).extract(fresh));
    QFile f(fresh + QStringLiteral("/css/a.css"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "a");

    // The destination holds the older product here, which a missing package must not cost.
    const auto before = snapshot(products.root);
    const Status missing =
        ZipExtractor(products.dir.path() + QStringLiteral("/none.zip")).extract(products.destination);
    EXPECT_EQ(missing.code(), ZipExtractor::Unreadable);
    EXPECT_EQ(snapshot(products.root), before);
}

// Appends the lowest size bytes of value, lowest first; higher bytes are dropped. 0x04034b50 in 4
// bytes becomes 50 4b 03 04, the "PK" mark of a local header.
void appendLittleEndian(QByteArray &out, uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

// A package of one stored entry "101/book.bin", written byte by byte as a
// zip64 writer does for a large entry: both headers give the uncompressed
// size as 0xFFFFFFFF and, when there is one, the zip64 extra field (0x0001)
// gives the size declared.
QByteArray zip64Package(const QByteArray &data, std::optional<uint64_t> declared)
{
    const QByteArray name = "101/book.bin";
    QByteArray extra;
    if (declared) {
        // Field id, length of the payload, then the 8-byte size: 12 bytes in all. Without a
        // declared size extra stays empty and both headers give its length as 0.
        appendLittleEndian(extra, 0x0001, 2);
        appendLittleEndian(extra, 8, 2);
        appendLittleEndian(extra, *declared, 8);
    }
    const uint64_t crc = crcOf(data);
    // The run of fields that the local header and the directory entry share in the same order. It
    // reads extra by reference, so extra has to be complete before the first call.
    const auto common = [&](QByteArray &out) {
        appendLittleEndian(out, 45, 2); // version needed: zip64
        appendLittleEndian(out, 0, 2);  // flags
        appendLittleEndian(out, 0, 2);  // stored
        appendLittleEndian(out, 0, 2);  // time
        appendLittleEndian(out, 0x21, 2);
        appendLittleEndian(out, crc, 4);
        appendLittleEndian(out, uint64_t(data.size()), 4);
        appendLittleEndian(out, 0xFFFFFFFFu, 4);
        appendLittleEndian(out, uint64_t(name.size()), 2);
        appendLittleEndian(out, uint64_t(extra.size()), 2);
    };
    QByteArray zip;
    appendLittleEndian(zip, 0x04034b50, 4);
    common(zip);
    zip += name + extra + data;

    // The end record needs the directory's offset and length, so both are measured while building.
    // With the 12-byte body and a zip64 field, the local part takes 30 + 12 + 12 + 12 = 66 bytes
    // and the directory 46 + 12 + 12 = 70.
    const qsizetype directoryStart = zip.size();
    appendLittleEndian(zip, 0x02014b50, 4);
    appendLittleEndian(zip, 45, 2); // made by
    common(zip);
    appendLittleEndian(zip, 0, 2); // comment
    appendLittleEndian(zip, 0, 2); // disk
    appendLittleEndian(zip, 0, 2); // internal attributes
    appendLittleEndian(zip, 0, 4); // external attributes
    appendLittleEndian(zip, 0, 4); // local header offset
    zip += name + extra;
    const qsizetype directorySize = zip.size() - directoryStart;

    appendLittleEndian(zip, 0x06054b50, 4);
    appendLittleEndian(zip, 0, 2);
    appendLittleEndian(zip, 0, 2);
    // The entry count appears twice, for this disk and for the whole archive.
    appendLittleEndian(zip, 1, 2);
    appendLittleEndian(zip, 1, 2);
    appendLittleEndian(zip, uint64_t(directorySize), 4);
    appendLittleEndian(zip, uint64_t(directoryStart), 4);
    appendLittleEndian(zip, 0, 2);
    return zip;
}

TEST(ZipExtractor, ReadsZip64SizesBeforeWritingAnything)
{
    const QByteArray data = "a small body";
    // 12 GiB is a multiple of 2^32, so a size narrowed to 32 bits would read as 0 and slip under
    // the limit. Without the zip64 field, 0xFFFFFFFF is a marker that points to nothing, and check
    // already reports that as damage.
    const struct
    {
        const char *label;
        std::optional<uint64_t> declared;
        int code; // 0: unpacks
    } cases[] = {
        {"12 GiB declared", uint64_t(12) << 30, ZipExtractor::TooLarge},
        {"no zip64 field", std::nullopt, ZipExtractor::Damaged},
        {"true size", uint64_t(data.size()), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Made anew for each case, since the one that unpacks changes the tree.
        Products products;
        QFile file(products.package);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(zip64Package(data, c.declared));
        file.close();
        const auto before = snapshot(products.root);

        const ZipExtractor extractor(products.package);
        const Status checked = extractor.check(QStringLiteral("101"));
        const Status extracted = extractor.extract(products.destination, QStringLiteral("101"));
        if (c.code == 0) {
            ASSERT_TRUE(checked) << checked.message().toStdString();
            ASSERT_TRUE(extracted) << extracted.message().toStdString();
            QFile unpacked(products.destination + QStringLiteral("/book.bin"));
            ASSERT_TRUE(unpacked.open(QIODevice::ReadOnly));
            EXPECT_EQ(unpacked.readAll(), data);
        } else {
            // Refused by the directory check: nothing was written, not even a staging folder.
            EXPECT_EQ(checked.code(), c.code) << checked.message().toStdString();
            EXPECT_EQ(extracted.code(), c.code);
            EXPECT_EQ(snapshot(products.root), before);
        }
    }
}

} // namespace
