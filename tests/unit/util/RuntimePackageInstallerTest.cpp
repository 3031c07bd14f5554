/*
 * Installs small zip packages, built on the spot, into temporary folders and checks that each ends
 * up either wholly installed or wholly refused. writeZip makes a package from a list of items, the
 * installer runs on it, and snapshot reads the folder tree back so that it can be compared as one
 * value. Many refused packages are a valid engine with an entry added or dropped, so that a row
 * breaks one rule. A second test covers the optional content check, which runs between unpacking
 * and the appearance of the destination.
 */
#include "core/util/RuntimePackageInstaller.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <sys/stat.h>
#include <vector>

namespace {

// One entry of a package. The defaults give an ordinary compressed file; the last two fields serve
// to make a symlink and an entry whose stated size differs from its data.
struct Item
{
    QByteArray name;
    QByteArray data;
    unsigned mode = 0;     // a Unix mode in the external attributes when set
    uint64_t declared = 0; // written raw (stored) with this size when set
};

// Returns void because ASSERT leaves a function with a bare return. A failure here is recorded,
// but the calling test goes on.
void writeZip(const QString &path, const std::vector<Item> &items)
{
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const Item &item : items) {
        zip_fileinfo info{};
        uLong madeBy = 20;
        if (item.mode) {
            // The mode sits in the upper 16 bits of the attributes and counts as a Unix mode only
            // if the high byte of madeBy is 3. Both are needed for an entry to be seen as a
            // symlink.
            info.external_fa = uLong(item.mode) << 16;
            madeBy |= 3 << 8;
        }
        // A raw entry is written as it is, and its size is taken from the closing call instead of
        // being counted. One byte of data can so claim gigabytes without a large file on disk.
        const bool raw = item.declared != 0;
        ASSERT_EQ(zipOpenNewFileInZip4_64(zip, item.name.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                          raw ? 0 : Z_DEFLATED, Z_DEFAULT_COMPRESSION, raw ? 1 : 0, -MAX_WBITS, 8,
                                          Z_DEFAULT_STRATEGY, nullptr, 0, madeBy, 0, 0),
                  ZIP_OK);
        zipWriteInFileInZip(zip, item.data.constData(), unsigned(item.data.size()));
        if (raw)
            zipCloseFileInZipRaw64(zip, item.declared, 0);
        else
            zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
}

// Every path under root with its contents ("folder" for folders), links not followed.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    QMap<QString, QByteArray> tree;
    // Hidden and system entries are listed too, so a leftover staging folder with a dot name, or a
    // broken link, would show up in the comparison.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        QFile f(info.filePath());
        // The link test comes first, because isDir follows links and would report a link to a
        // folder as a folder.
        tree[QDir(root).relativeFilePath(info.filePath())] =
            info.isSymLink() ? QByteArray("link")
                             : (info.isDir() ? QByteArray("folder") : (f.open(QIODevice::ReadOnly) ? f.readAll() : ""));
    }
    return tree;
}

// A small package that passes: the two files that the test requires, plus one that no rule asks
// for.
const std::vector<Item> kEngine = {
    {"ostrel/version.xml", "<reader><VERSION>101.4</VERSION></reader>"},
    {"ostrel/web/build/index.html", "<html></html>"},
    {"ostrel/web/build/app.js", "// app"},
};

// Copies the engine, without the version file or the page when asked, and appends the extra
// entries. Leaving an entry out also lets an extra take its place, as the row with a folder called
// version.xml does.
std::vector<Item> engineWith(std::vector<Item> extra, bool withVersion = true, bool withPage = true)
{
    std::vector<Item> items;
    for (const Item &item : kEngine) {
        if ((withVersion || item.name != "ostrel/version.xml") &&
            (withPage || item.name != "ostrel/web/build/index.html"))
            items.push_back(item);
    }
    items.insert(items.end(), extra.begin(), extra.end());
    return items;
}

std::vector<Item> tooManyEntries()
{
    std::vector<Item> items = kEngine;
    // The engine entries count as well, and <= runs the loop until the list is one past the cap.
    // Numbering by the current size, from n3 on, keeps the names distinct.
    while (items.size() <= RuntimePackageInstaller::kMaxEntries)
        items.push_back({"ostrel/n" + QByteArray::number(qulonglong(items.size())), {}});
    return items;
}

} // namespace

// Engine-shaped packages, good and refused: a refused one leaves the older
// folder and its surroundings exactly as they were, with nothing staged left.
TEST(RuntimePackageInstaller, InstallsWholePackagesAndRefusesTheRestWhole)
{
    // With checkRefuses false, check() accepts the package and only install() finds that a
    // required file is missing or is a folder. In the row for too many bytes, the big entry alone
    // claims exactly the cap, and the engine's own bytes push the total over it.
    struct Case
    {
        const char *label;
        std::vector<Item> items;
        int code; // 0: installed
        bool noise = false;
        bool checkRefuses = true; // check() alone refuses it too
    } cases[] = {
        {"good", kEngine, 0},
        {"no version file", engineWith({}, false), ZipExtractor::Refused, false, false},
        {"no page", engineWith({}, true, false), ZipExtractor::Refused, false, false},
        {"version file is a folder", engineWith({{"ostrel/version.xml/", {}}, {"ostrel/version.xml/a", "x"}}, false),
         ZipExtractor::Refused, false, false},
        {"outside the top folder", engineWith({{"other/x", "x"}}), ZipExtractor::Refused},
        {"parent traversal", engineWith({{"ostrel/../x", "x"}}), ZipExtractor::Refused},
        {"absolute", engineWith({{"/tmp/abs", "x"}}), ZipExtractor::Refused},
        {"symlink", engineWith({{"ostrel/escape", "../../x", S_IFLNK | 0777}}), ZipExtractor::Refused},
        {"more entries than the cap", tooManyEntries(), ZipExtractor::TooLarge},
        {"more bytes than the cap",
         engineWith({{"ostrel/big", "x", 0, RuntimePackageInstaller::kMaxUncompressedBytes}}), ZipExtractor::TooLarge},
        {"noise", {}, ZipExtractor::Unreadable, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Package and data folder both lie under this one, so the snapshot also catches a file
        // written beside the destination.
        QTemporaryDir dir;
        const QString data = dir.path() + QStringLiteral("/data");
        const QString destination = data + QStringLiteral("/ostrel");
        const QString package = dir.path() + QStringLiteral("/reader.zip");
        QDir().mkpath(destination);
        // Stands for an earlier installation. No package contains this file, so it must be gone
        // after a success and still there after a refusal.
        QFile older(destination + QStringLiteral("/older.txt"));
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("older");
        older.close();
        if (c.noise) {
            QFile noise(package);
            ASSERT_TRUE(noise.open(QIODevice::WriteOnly));
            noise.write(QByteArray(4096, 'n'));
        } else {
            writeZip(package, c.items);
        }
        // Taken after the package is written, because the package is itself part of the tree
        // compared later.
        const auto before = snapshot(dir.path());

        RuntimePackageInstaller installer(package, QStringLiteral("ostrel"));
        installer.setRequiredFiles({QStringLiteral("version.xml"), QStringLiteral("web/build/index.html")});
        const Status checked = installer.check();
        const Status installed = installer.install(destination);
        if (c.code == 0) {
            ASSERT_TRUE(installed) << installed.message().toStdString();
            EXPECT_TRUE(checked);
            // Builds the expected tree from the entries plus their parent folders, which the
            // package does not list. For ostrel/web/build/app.js the loop adds ostrel/web/build,
            // then ostrel/web, and stops at ostrel.
            QMap<QString, QByteArray> expected;
            expected[QStringLiteral("ostrel")] = "folder";
            for (const Item &item : c.items) {
                const QString name = QString::fromUtf8(item.name);
                expected[name] = item.data;
                for (QString parent = QFileInfo(name).path(); parent != QLatin1String("ostrel");
                     parent = QFileInfo(parent).path())
                    expected[parent] = "folder";
            }
            // The whole map is compared, so older.txt or a staging folder left in data would be an
            // extra key and fail the test.
            EXPECT_EQ(snapshot(data), expected);
        } else {
            EXPECT_EQ(installed.code(), c.code) << installed.message().toStdString();
            EXPECT_EQ(!checked, c.checkRefuses);
            EXPECT_EQ(snapshot(dir.path()), before);
        }
    }
}

// The optional rule sees the unpacked content before the swap, and its refusal is the package's.
TEST(RuntimePackageInstaller, ContentCheckRunsOnTheUnpackedFolderBeforeTheSwap)
{
    QTemporaryDir dir;
    const QString package = dir.path() + QStringLiteral("/reader.zip");
    const QString destination = dir.path() + QStringLiteral("/ostrel");
    writeZip(package, kEngine);
    // The refusing run goes first and leaves no destination. In the other order the second run
    // would start with one in place, and the check inside the callback would fail.
    for (const bool accept : {false, true}) {
        RuntimePackageInstaller installer(package, QStringLiteral("ostrel"));
        // Keeps the staging path after the callback has returned. A text that is not empty shows
        // that the callback ran, and the path must be gone from disk after either outcome.
        QString seen;
        installer.setContentCheck([&](const QString &unpacked) {
            seen = unpacked;
            EXPECT_FALSE(QFileInfo::exists(destination));
            EXPECT_TRUE(QFileInfo(unpacked + QStringLiteral("/version.xml")).isFile());
            return accept ? Status::success() : Status::failure(ZipExtractor::Refused, QStringLiteral("not ours"));
        });
        const Status installed = installer.install(destination);
        EXPECT_EQ(bool(installed), accept);
        EXPECT_FALSE(seen.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(seen));
        EXPECT_EQ(QFileInfo::exists(destination), accept);
    }
}
