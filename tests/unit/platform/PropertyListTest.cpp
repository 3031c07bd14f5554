/*
 * Sends values out through writeFile and back through readDictionary, or feeds hand-made bytes
 * straight to fromBytes, and checks both the decoded values and what is left on disk. The atomic
 * file layer and the plain XML reader are driven the same way, with inputs that must succeed next
 * to inputs that must fail. Tests that need files work in a temporary folder of their own, so they
 * share nothing and can run in any order. The umask is the exception, being process-wide: the test
 * that changes it restores it before checking its results.
 */
#include "platform/PropertyList.h"
#include "platform/AtomicFile.h"
#include "platform/SerialQueue.h"
#include "platform/XmlDictionary.h"
#include "support/PropertyListSamples.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <functional>

#include <sys/stat.h>

namespace {

QByteArray fromHex(const char *hex)
{
    return QByteArray::fromHex(hex);
}

// Opening with WriteOnly empties a file that already exists, and the data reaches the disk when
// the local QFile is destroyed. A failed ASSERT here returns from this helper only, so the calling
// test carries on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

using TestSupport::readFile;

// A value nested `depth` deep, the root counting as one.
QVariant nested(int depth)
{
    QVariant value = QStringLiteral("leaf");
    // Counting starts at 1 because the leaf is a level itself: nested(1) is "leaf", nested(3) is
    // [["leaf"]].
    for (int i = 1; i < depth; ++i)
        value = QVariantList{value};
    return value;
}

// Uses lstat, so a link is reported with its own mode and not that of its target. The mask drops
// the file type and keeps the permission, setuid, setgid and sticky bits, so the result compares
// directly with a value such as 0600.
mode_t modeOf(const QString &path)
{
    // Zeroed so that a failing lstat does not leave the mode to be read from uninitialised memory.
    struct stat info = {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

} // namespace

TEST(PropertyList, RoundTripKeepsEveryKindOfValue)
{
    QVariantMap nested{{QStringLiteral("list"), QVariantList{1, QStringLiteral("two"), true}}};
    // Each value probes one way of losing data: the text has non-ASCII letters and characters XML
    // must escape, the integer does not fit in 32 bits, and the bytes begin with a NUL. Their
    // length is given as 3 because a plain C string would end at that first byte.
    QVariantMap original{
        {QStringLiteral("text"), QStringLiteral("Grüße & <tags> \"quoted\"")},
        {QStringLiteral("empty"), QString()},
        {QStringLiteral("integer"), qint64(1234567890123)},
        {QStringLiteral("real"), 2.5},
        {QStringLiteral("flag"), false},
        {QStringLiteral("data"), QByteArray("\x00\x01\xff", 3)},
        {QStringLiteral("date"), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), QTimeZone::utc())},
        {QStringLiteral("nested"), nested},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("round.plist"));
    ASSERT_TRUE(PropertyList::writeFile(path, original));
    const auto read = PropertyList::readDictionary(path);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->value(QStringLiteral("text")).toString(), original.value(QStringLiteral("text")).toString());
    EXPECT_EQ(read->value(QStringLiteral("empty")).toString(), QString());
    // The string comparison alone would also pass for a dropped key, since a missing value
    // converts to an empty string.
    EXPECT_TRUE(read->contains(QStringLiteral("empty")));
    EXPECT_EQ(read->value(QStringLiteral("integer")).toLongLong(), 1234567890123);
    EXPECT_DOUBLE_EQ(read->value(QStringLiteral("real")).toDouble(), 2.5);
    // toBool gives false for a missing key and for the number 0 too, so the stored type is checked
    // first.
    EXPECT_EQ(read->value(QStringLiteral("flag")).typeId(), QMetaType::Bool);
    EXPECT_FALSE(read->value(QStringLiteral("flag")).toBool());
    EXPECT_EQ(read->value(QStringLiteral("data")).toByteArray(), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(read->value(QStringLiteral("date")).toDateTime(), original.value(QStringLiteral("date")).toDateTime());
    const QVariantList list = read->value(QStringLiteral("nested")).toMap().value(QStringLiteral("list")).toList();
    // ASSERT rather than EXPECT, because at() must not be reached with an index past the end.
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list.at(0).toLongLong(), 1);
    EXPECT_EQ(list.at(1).toString(), QStringLiteral("two"));
    EXPECT_TRUE(list.at(2).toBool());
}

TEST(PropertyList, ValuesWithoutPlistFormAreDroppedNotFatal)
{
    // A JSON null in the settings must not make every later save fail.
    QVariantMap withNull{{QStringLiteral("kept"), QStringLiteral("yes")},
                         {QStringLiteral("null"), QVariant::fromValue(nullptr)},
                         {QStringLiteral("invalid"), QVariant()},
                         {QStringLiteral("inList"), QVariantList{QVariant(), QStringLiteral("x")}}};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("nulls.plist"));
    ASSERT_TRUE(PropertyList::writeFile(path, withNull));
    const auto read = PropertyList::readDictionary(path);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->value(QStringLiteral("kept")).toString(), QStringLiteral("yes"));
    EXPECT_FALSE(read->contains(QStringLiteral("null")));
    EXPECT_FALSE(read->contains(QStringLiteral("invalid")));
    // Dropping an entry from a list closes the gap, so positions are not kept: [invalid, "x"]
    // comes back as ["x"], with "x" now at index 0.
    EXPECT_EQ(read->value(QStringLiteral("inList")).toList(), QVariantList{QStringLiteral("x")});
}

TEST(PropertyList, ReadsBinaryPropertyLists)
{
    // {"AppleLanguage": "de", "count": 7, "nested": {"list": [1, "two", true]}, "ratio": 0.5}
    const QByteArray binary = fromHex(
        "62706c6973743030d4010203040506070d5d4170706c654c616e677561676555636f756e74566e657374656455726174696f5264"
        "651007d10809546c697374a30a0b0c10015374776f09233fe000000000000008111f252c3235373a3f4345494a00000000000001"
        "01000000000000000e00000000000000000000000000000053");
    // The same entry point takes binary and XML input, so callers need not know which form a file
    // has.
    const auto value = PropertyList::fromBytes(binary);
    ASSERT_TRUE(value.has_value());
    const QVariantMap map = value->toMap();
    EXPECT_EQ(map.value(QStringLiteral("AppleLanguage")).toString(), QStringLiteral("de"));
    EXPECT_EQ(map.value(QStringLiteral("count")).toInt(), 7);
    EXPECT_DOUBLE_EQ(map.value(QStringLiteral("ratio")).toDouble(), 0.5);
    EXPECT_EQ(map.value(QStringLiteral("nested")).toMap().value(QStringLiteral("list")).toList().size(), 3);
}

TEST(PropertyList, DamagedOrUnusableFilesReadAsNothing)
{
    QTemporaryDir dir;
    struct Case
    {
        // Serves as the file name inside the temporary folder as well as the label in a failure
        // message, so it must be unique and contain no slash.
        const char *name;
        QByteArray bytes;
    };
    // Not all of these are broken bytes. "arrayRoot" is a list the library itself wrote, refused
    // because readDictionary only accepts a dictionary at the root, and "tooBig" is a single byte
    // over kMaxFileSize.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"garbage", QByteArray("\x01\x02not a plist at all")},
        {"truncated", QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><string>b")},
        {"binaryHeaderOnly", QByteArray("bplist00")},
        {"arrayRoot", PropertyList::toXml(QVariantList{1, 2})},
        {"nulInsideAString", PropertyListSamples::nulInsideAString()},
        {"deepXml", PropertyListSamples::deepXml(30000)},
        {"sharedObjectBomb", PropertyListSamples::sharedObjectBomb()},
        {"tooBig", QByteArray(PropertyList::kMaxFileSize + 1, ' ')},
    };
    for (const Case &c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        writeBytes(path, c.bytes);
        EXPECT_FALSE(PropertyList::readDictionary(path).has_value()) << c.name;
    }
    EXPECT_FALSE(PropertyList::readDictionary(dir.filePath(QStringLiteral("missing"))).has_value());
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    EXPECT_FALSE(PropertyList::readDictionary(dir.filePath(QStringLiteral("folder"))).has_value());
    // Neither a pipe nor a device is ever read (both would block or never end).
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    // With no writer on the other end, an ordinary blocking open for reading would hang the test
    // here instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(PropertyList::readDictionary(fifo).has_value());
    const QString zero = dir.filePath(QStringLiteral("zero"));
    // A link stands in for the device because creating a device node normally needs root. It also
    // means that the kind of file has to be judged by what the link leads to, not by its name.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    EXPECT_FALSE(PropertyList::readDictionary(zero).has_value());
}

TEST(PropertyList, ChecksKeepWhatLibplistCanTakeAndRefuseTheRest)
{
    // Binary lists as other writers make them pass the checks.
    for (const char *hex : {
             // {"a": "x"}
             "62706c6973743030d1010251615178080b0d000000000000010100000000000000030000000000000000000000000000000f",
             // {"a": [1, 1099511627776, -1, 0.5, <7a7a>]}
             "62706c6973743030d101025161a50304050607100113000001000000000013ffffffffffffffff233fe0000000000000427a7a"
             "080b0d13151e27300000000000000101000000000000000800000000000000000000000000000033",
         }) {
        EXPECT_TRUE(PropertyList::fromBytes(fromHex(hex)).has_value()) << hex;
    }
    // The five-element list is decoded once more to look at its values, since the loop above only
    // asks whether anything came back.
    const QVariantList list =
        PropertyList::fromBytes(
            fromHex("62706c6973743030d101025161a50304050607100113000001000000000013ffffffffffffffff233f"
                    "e0000000000000427a7a080b0d13151e2730000000000000010100000000000000080000000000000"
                    "0000000000000000033"))
            ->toMap()
            .value(QStringLiteral("a"))
            .toList();
    ASSERT_EQ(list.size(), 5);
    EXPECT_EQ(list.at(2).toLongLong(), -1);

    using PropertyListSamples::ascii;
    using PropertyListSamples::binary;
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    // "otherVersion" keeps everything after the first 8 bytes of a generated list and swaps only
    // the header. In "xmlNulByte" the NUL is appended as a char, because inside a literal it would
    // end the C string and the rest of the document would be lost.
    const Case refused[] = {
        {"referenceCycle", binary({QByteArray::fromHex("d10102"), ascii("k"), QByteArray::fromHex("a100")})},
        {"referenceOutOfRange", binary({QByteArray::fromHex("d10109"), ascii("k")})},
        {"keyNotAString", binary({QByteArray::fromHex("d10101"), QByteArray::fromHex("1001")})},
        {"objectPastTheTable", binary({QByteArray::fromHex("5f1064") + "short"})},
        {"asciiNul", binary({QByteArray::fromHex("d10102"), ascii("k"), QByteArray::fromHex("53610062")})},
        {"uid", binary({QByteArray::fromHex("d10102"), ascii("k"), QByteArray::fromHex("8001")})},
        {"otherVersion", QByteArray("bplist01") + binary({ascii("x")}).mid(8)},
        {"xmlNulByte",
         QByteArray("<plist><dict><key>k</key><string><![CDATA[a") + '\0' + "b]]></string></dict></plist>"},
        {"xmlNulReference", "<plist><dict><key>k</key><string>a&#x0000;b</string></dict></plist>"},
        {"xmlUnterminatedComment", "<plist><dict><!-- </dict></plist>"},
    };
    // Goes to fromBytes directly, so a refusal comes from the content and not from file checks or
    // from the root not being a dictionary.
    for (const Case &c : refused)
        EXPECT_FALSE(PropertyList::fromBytes(c.bytes).has_value()) << c.name;
}

TEST(PropertyList, DepthIsBoundedTheSameWayOnReadingAndWriting)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("deep.plist"));
    // The deepest value that can be written reads back whole.
    const QVariantMap deepest{{QStringLiteral("v"), nested(PropertyList::kMaxDepth - 1)}};
    ASSERT_TRUE(PropertyList::writeFile(path, deepest));
    ASSERT_TRUE(PropertyList::readDictionary(path).has_value());
    // One level more is neither written (the file stays whole) nor read.
    const Status tooDeep =
        PropertyList::writeFile(path, QVariantMap{{QStringLiteral("v"), nested(PropertyList::kMaxDepth)}});
    EXPECT_FALSE(tooDeep);
    // The message has to name the limit, so that whoever sees the failed save can tell why it was
    // refused.
    EXPECT_TRUE(tooDeep.message().contains(QString::number(PropertyList::kMaxDepth)))
        << tooDeep.message().toStdString();
    // The earlier, shallower file is still readable, which shows that the refused write did not
    // replace or truncate it.
    EXPECT_TRUE(PropertyList::readDictionary(path).has_value());
    // The two calls pin the reading limit from both sides: one step apart, the first refused and
    // the second accepted.
    EXPECT_FALSE(PropertyList::fromBytes(PropertyListSamples::deepXml(PropertyList::kMaxDepth)).has_value());
    EXPECT_TRUE(PropertyList::fromBytes(PropertyListSamples::deepXml(PropertyList::kMaxDepth - 1)).has_value());

    // Far deeper values, as a save thread may be handed, fail there without
    // using up its stack.
    SerialQueue saves(QStringLiteral("test.saves"));
    const QVariantMap veryDeep{{QStringLiteral("v"), nested(5000)}};
    // Starts as true so that a task that never ran cannot pass for the expected failure.
    bool written = true;
    TestSupport::runOnQueue(saves, [&] { written = bool(PropertyList::writeFile(path, veryDeep)); });
    EXPECT_FALSE(written);
}

// Callers act on three outcomes: kMissing, kDamaged, or a dictionary that may be empty. Only the
// damaged outcome may produce a copy, so the copy's absence is checked after the missing and empty
// cases as well.
TEST(PropertyList, SettingsReaderTellsMissingFromDamagedAndKeepsOneCopy)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral(".Settings.plist"));
    const QString copy = path + QStringLiteral(".damaged");

    const auto missing = PropertyList::readSettingsDictionary(path);
    EXPECT_EQ(missing.code(), PropertyList::kMissing);
    EXPECT_FALSE(QFileInfo::exists(copy));

    writeBytes(path, QByteArray());
    const auto empty = PropertyList::readSettingsDictionary(path);
    // An empty file counts as settings with nothing in them, unlike in readDictionary, which gives
    // no value for the same bytes.
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_FALSE(QFileInfo::exists(copy));

    ASSERT_TRUE(PropertyList::writeFile(path, QVariantMap{{QStringLiteral("AppleLanguage"), QStringLiteral("fr")}}));
    const auto valid = PropertyList::readSettingsDictionary(path);
    ASSERT_TRUE(valid);
    EXPECT_EQ(valid->value(QStringLiteral("AppleLanguage")).toString(), QStringLiteral("fr"));

    // A damaged file stays where it is (the next save replaces it); a copy
    // is kept beside it, and a later damaged file replaces that copy.
    for (const QByteArray &damaged :
         {QByteArray("<plist><dict><key>object"), PropertyListSamples::nulInsideAString()}) {
        writeBytes(path, damaged);
        const auto read = PropertyList::readSettingsDictionary(path);
        EXPECT_EQ(read.code(), PropertyList::kDamaged);
        EXPECT_EQ(readFile(path), damaged);
        EXPECT_EQ(readFile(copy), damaged);
        // Settings may hold private data, so the copy must be readable by the owner alone,
        // whatever mode the damaged file had.
        EXPECT_EQ(modeOf(copy), mode_t(0600));
    }
    // Exactly the settings file and one copy, so the second round did not add another. Hidden is
    // needed because both names begin with a dot and would otherwise not be listed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

    // A folder counts as damaged but is not touched.
    QFile::remove(copy);
    const QString folder = dir.filePath(QStringLiteral(".TenantConfig.plist"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral(".TenantConfig.plist")));
    EXPECT_EQ(PropertyList::readSettingsDictionary(folder).code(), PropertyList::kDamaged);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral(".damaged")));
}

TEST(AtomicFile, FilesArePrivateWhateverTheUmask)
{
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("existing"));
    writeBytes(existing, "old");
    ::chmod(QFile::encodeName(existing).constData(), 0644);
    // 0 takes no permissions away, 0022 is a common default, and 0277 even removes the owner's
    // write bit: creating a file with mode 0600 under it gives 0400. Reaching 0600 in all three
    // rounds therefore cannot rest on the mode passed at creation alone.
    for (const mode_t mask : {mode_t(0), mode_t(0022), mode_t(0277)}) {
        // The mask affects the whole process, so the results are only collected while it is set. A
        // failed ASSERT before the restore would leave the test early and pass the mask on to
        // later tests.
        const mode_t previous = ::umask(mask);
        // The mask is written in octal, giving fresh-0, fresh-22 and fresh-277. Separate names per
        // round matter for createEmpty, which refuses a path that exists.
        const QString fresh = dir.filePath(QStringLiteral("fresh-%1").arg(mask, 0, 8));
        const QString empty = dir.filePath(QStringLiteral("empty-%1").arg(mask, 0, 8));
        const Status written = AtomicFile::write(fresh, "contents");
        const Status rewritten = AtomicFile::write(existing, "new");
        const Status created = AtomicFile::createEmpty(empty);
        const QString copied = dir.filePath(QStringLiteral("copied-%1").arg(mask, 0, 8));
        // Under the mask 0277 this file is created without write permission, yet the write works
        // because the descriptor is already open. The chmod then makes it readable by others, so
        // the copy has a mode to tighten.
        writeBytes(copied, "old copy");
        ::chmod(QFile::encodeName(copied).constData(), 0644);
        const Status copiedOver = AtomicFile::copy(fresh, copied, AtomicFile::Durability::Unsynced);
        ::umask(previous);
        ASSERT_TRUE(written) << written.message().toStdString();
        ASSERT_TRUE(rewritten) << rewritten.message().toStdString();
        ASSERT_TRUE(created) << created.message().toStdString();
        ASSERT_TRUE(copiedOver) << copiedOver.message().toStdString();
        // A failure prints the mask in decimal: 0022 shows as 18 and 0277 as 191.
        EXPECT_EQ(modeOf(fresh), mode_t(0600)) << mask;
        EXPECT_EQ(modeOf(existing), mode_t(0600)) << mask;
        EXPECT_EQ(modeOf(empty), mode_t(0600)) << mask;
        EXPECT_EQ(modeOf(copied), mode_t(0600)) << mask;
        EXPECT_EQ(readFile(fresh), QByteArray("contents"));
        EXPECT_EQ(readFile(copied), QByteArray("contents"));
        EXPECT_EQ(QFileInfo(empty).size(), 0);
    }
    // A copy that fails leaves the target as it was and no temporary file.
    const qsizetype entries = QDir(dir.path()).count();
    const Status noSource = AtomicFile::copy(dir.filePath(QStringLiteral("missing")), existing);
    // Status codes are plain errno values here, so callers can compare them with the system
    // constants.
    EXPECT_EQ(noSource.code(), ENOENT);
    EXPECT_EQ(readFile(existing), QByteArray("new"));
    EXPECT_EQ(QDir(dir.path()).count(), entries);
    // Nothing is created over an existing item, and failures say why.
    const Status again = AtomicFile::createEmpty(existing);
    EXPECT_EQ(again.code(), EEXIST);
    EXPECT_EQ(readFile(existing), QByteArray("new"));
    // The parent folder does not exist, and write does not create it.
    const Status noFolder = AtomicFile::write(dir.filePath(QStringLiteral("missing/file")), "x");
    EXPECT_EQ(noFolder.code(), ENOENT);
}

TEST(AtomicFile, WritesOverWhateverStandsAtThePathAndLeavesNothingElse)
{
    // What stands at the path before the write, and whether the write replaces it.
    struct Case
    {
        const char *name;
        // Receives the target path and its folder, so that a case can also put a second item
        // beside the target.
        std::function<void(const QString &path, const QString &folder)> place;
        bool replaced;
    };
    const QList<Case> cases = {
        {"nothing", [](const QString &, const QString &) {}, true},
        {"a file", [](const QString &path, const QString &) { writeBytes(path, "old"); }, true},
        {"a dangling link",
         [](const QString &path, const QString &folder) { QFile::link(folder + QStringLiteral("/gone"), path); }, true},
        {"a link to a file",
         [](const QString &path, const QString &folder) {
             writeBytes(folder + QStringLiteral("/aside"), "aside");
             QFile::link(folder + QStringLiteral("/aside"), path);
         },
         true},
        {"a folder", [](const QString &path, const QString &) { QDir().mkdir(path); }, false},
    };
    for (const Case &c : cases) {
        // Both modes must behave alike apart from syncing. Each gets a new folder, since the first
        // write would otherwise change what the second one meets.
        for (const auto durability : {AtomicFile::Durability::Synced, AtomicFile::Durability::Unsynced}) {
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("target"));
            c.place(path, dir.path());
            // System makes Qt list links whose target is missing. Without it the dangling link
            // would not appear here although it stands at the path.
            const QStringList before =
                QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
            const Status written = AtomicFile::write(path, "new contents", durability);
            const QStringList after =
                QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
            if (c.replaced) {
                ASSERT_TRUE(written) << c.name << written.message().toStdString();
                // The link itself is replaced by a regular file. Following it would have created
                // "gone" or changed "aside".
                EXPECT_FALSE(QFileInfo(path).isSymLink()) << c.name;
                EXPECT_EQ(readFile(path), QByteArray("new contents")) << c.name;
                EXPECT_EQ(modeOf(path), mode_t(0600)) << c.name;
            } else {
                EXPECT_EQ(written.code(), EISDIR) << c.name;
                EXPECT_TRUE(QFileInfo(path).isDir()) << c.name;
            }
            // No temporary file is left beside it, and a link's own target is never written through.
            QStringList expected = before;
            // Only the "nothing" case starts without a target, so there the list may grow by that
            // one name: [] becomes ["target"]. In the other cases the names must be the same as
            // before.
            if (!expected.contains(QStringLiteral("target")))
                expected.append(QStringLiteral("target"));
            expected.sort();
            EXPECT_EQ(after, expected) << c.name;
            if (QFileInfo::exists(dir.filePath(QStringLiteral("aside")))) {
                EXPECT_EQ(readFile(dir.filePath(QStringLiteral("aside"))), QByteArray("aside")) << c.name;
            }
        }
    }
}

TEST(PropertyList, FailedWriteLeavesThePreviousFileWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("keep.plist"));
    ASSERT_TRUE(PropertyList::writeFile(path, QVariantMap{{QStringLiteral("a"), 1}}));
    // A value with no property-list form, and a folder standing at the path,
    // both fail without touching what is there.
    EXPECT_FALSE(PropertyList::writeFile(path, QVariant()));
    EXPECT_EQ(PropertyList::readDictionary(path)->value(QStringLiteral("a")).toInt(), 1);
    QDir(dir.path()).mkdir(QStringLiteral("folder.plist"));
    // An empty dictionary can be written, so this failure is due to the folder at the path and not
    // to the value.
    EXPECT_FALSE(PropertyList::writeFile(dir.filePath(QStringLiteral("folder.plist")), QVariantMap()));
    // Repeated writes replace the file whole and leave no temporary files.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(PropertyList::writeFile(path, QVariantMap{{QStringLiteral("a"), i}}));
    EXPECT_EQ(PropertyList::readDictionary(path)->value(QStringLiteral("a")).toInt(), 19);
    // The Files filter leaves out folder.plist, so keep.plist is the one entry. Hidden makes a
    // leftover with a dot name count too.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(XmlDictionary, TrimsDropsEmptyAndListsSiblings)
{
    // The text begins right after the opening parenthesis because an XML declaration is only
    // allowed at the very start of a document.
    const QByteArray xml = R"(<?xml version="1.0"?>
<Root>
  <!-- a comment -->
  <AppInfo>
    <AppName>
        Dodizi
    </AppName>
    <Empty></Empty>
    <Blank>   </Blank>
  </AppInfo>
  <Item>one</Item>
  <Item>two</Item>
  <Item>three</Item>
  <Nothing><Inner/></Nothing>
</Root>)";
    const auto map = XmlDictionary::fromBytes(xml);
    ASSERT_TRUE(map.has_value());
    // The root element's name is not a key: the map holds its children, and an element with child
    // elements becomes a map in turn.
    const QVariantMap appInfo = map->value(QStringLiteral("AppInfo")).toMap();
    EXPECT_EQ(appInfo.value(QStringLiteral("AppName")).toString(), QStringLiteral("Dodizi"));
    EXPECT_FALSE(appInfo.contains(QStringLiteral("Empty")));
    // Trimming comes before the test for emptiness, so three spaces are dropped just like no text
    // at all.
    EXPECT_FALSE(appInfo.contains(QStringLiteral("Blank")));
    // A repeated name collects its values in document order, while a name that occurs once, such
    // as AppName, stays a plain string.
    EXPECT_EQ(map->value(QStringLiteral("Item")).toList(),
              (QVariantList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
    // Dropping works upwards: Inner has no content, which leaves Nothing with none either.
    EXPECT_FALSE(map->contains(QStringLiteral("Nothing")));
}

TEST(XmlDictionary, MalformedDocumentsGiveNothing)
{
    EXPECT_FALSE(XmlDictionary::fromBytes("<Root><A>x</B></Root>").has_value());
    EXPECT_FALSE(XmlDictionary::fromBytes("").has_value());
    EXPECT_FALSE(XmlDictionary::fromBytes("not xml").has_value());
    // A well-formed document without content gives an empty map, so callers can tell it from a
    // parse failure, which gives no value.
    const auto onlyRoot = XmlDictionary::fromBytes("<Root/>");
    ASSERT_TRUE(onlyRoot.has_value());
    EXPECT_TRUE(onlyRoot->isEmpty());
}
