/*
 * Checks the form of hardware addresses, the device identifier and its fallback, the free space
 * that the download queue needs, and file names stamped with the time. Addresses run as a
 * parameter table, queue sizes as a loop over cases. The naming tests share a fixture that pins
 * the zone and gives each test its own temporary folder, since asking for a name also creates the
 * file and would otherwise disturb the next test.
 */
#include "core/util/Device.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/bookshelf/DeviceFreeSpace.h"
#include "core/state/SessionState.h"
#include "platform/NetworkInterfaces.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <ctime>

namespace {

// One input with its formatted result; an empty result means that the input is refused.
struct AddressCase
{
    const char *input;
    const char *expected;
};

class HardwareAddressFormat : public ::testing::TestWithParam<AddressCase>
{
};

TEST_P(HardwareAddressFormat, IsSixUpperCaseBytes)
{
    EXPECT_EQ(Device::formatHardwareAddress(QString::fromLatin1(GetParam().input)),
              QString::fromLatin1(GetParam().expected));
}

// A single hex digit is padded (0 becomes 00), dashes turn into colons and letters into capitals.
// Five or seven parts, or a part that is not hex such as zz, give an empty text and not a partly
// formatted address.
INSTANTIATE_TEST_SUITE_P(Table, HardwareAddressFormat,
                         ::testing::Values(AddressCase{"00:1a:2b:3c:4d:5e", "00:1A:2B:3C:4D:5E"},
                                           AddressCase{"0:1a:2b:3c:4d:5e", "00:1A:2B:3C:4D:5E"},
                                           AddressCase{"AA-BB-CC-DD-EE-FF", "AA:BB:CC:DD:EE:FF"}, AddressCase{"", ""},
                                           AddressCase{"00:1a:2b:3c:4d", ""}, AddressCase{"00:1a:2b:3c:4d:5e:6f", ""},
                                           AddressCase{"zz:1a:2b:3c:4d:5e", ""}));

TEST(DeviceFacts, HardwareAddressIsAskedOnceAndKept)
{
    NetworkInterfaces::forgetHardwareAddress();
    const QString first = Device::getMacAddress();
    EXPECT_EQ(Device::getMacAddress(), first);
    // The address may be empty, and then there is no form to check. Otherwise formatting it again
    // must change nothing, which shows that it already has the standard form.
    if (!first.isEmpty()) {
        EXPECT_EQ(Device::formatHardwareAddress(first), first);
    }
}

TEST(DeviceFacts, DeviceIdentifierFallsBackToHardwareAddress)
{
    TestSupport::resetAppState();
    // The text "(null)" counts as no identifier, so the getter answers with the hardware address.
    SessionState::shared().setDeviceUniqueID(QStringLiteral("(null)"));
    EXPECT_EQ(SessionState::shared().deviceUniqueID(), Device::getMacAddress());
    SessionState::shared().setDeviceUniqueID(QStringLiteral("device-42"));
    EXPECT_EQ(SessionState::shared().deviceUniqueID(), QStringLiteral("device-42"));
}

struct SpaceCase
{
    const char *name;
    QList<QVariantMap> queued;
    qint64 required;
};

// Size and progress are passed as texts, so the rule has to convert them itself and cope with one
// that is no number, such as "null".
QVariantMap record(const char *totalSize, const char *progress)
{
    return {{QStringLiteral("totalSize"), QString::fromLatin1(totalSize)},
            {QStringLiteral("productProgess"), QString::fromLatin1(progress)}};
}

TEST(FreeSpaceRule, RequiredSpaceOfTheQueue)
{
    // The figures fit size x (2.5 - progress) for each record, plus 10485760 bytes once for the
    // queue. A half-loaded 100000000 gives 200000000 + 10485760; two records of 1000 give 2500 and
    // 1500 with a single addition. An empty queue, or one whose only size is unknown, needs 0
    // without the addition.
    const SpaceCase cases[] = {
        {"nothing queued", {}, 0},
        {"half downloaded", {record("100000000", "0.5")}, 210485760},
        {"not started and done", {record("1000", "0"), record("1000", "1.0")}, 2500 + 1500 + 10485760},
        {"size unknown", {record("null", "0.5")}, 0},
    };
    for (const SpaceCase &c : cases)
        EXPECT_EQ(BookshelfDownloads::minimumSpaceRequired(c.queued), c.required) << c.name;
}

TEST(FreeSpaceRule, WorkedExample)
{
    // The result of the half-downloaded row above. The call answers true for an error, so false
    // means that the space is enough.
    const qint64 required = 210485760;
    EXPECT_FALSE(Device::freeMemoryStatusError(required, 210485760)); // equal is enough
    EXPECT_TRUE(Device::freeMemoryStatusError(required, 200000000));
    EXPECT_FALSE(Device::freeMemoryStatusError(0, 0));                   // nothing queued, full disk
    EXPECT_FALSE(Device::freeMemoryStatusError(required, std::nullopt)); // unreadable file system
    // Nothing is queued yet in this process.
    EXPECT_FALSE(Device::freeMemoryStatusError());
}

class FreeFileName : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The stamp is local time; pin the zone so the expected names hold.
        m_oldTz = qgetenv("TZ");
        qputenv("TZ", "UTC");
        tzset();
    }
    void TearDown() override
    {
        qputenv("TZ", m_oldTz);
        tzset();
    }
    // Passed in place of the real clock, which fixes the stamp at 240305_140709.
    const QDateTime when{QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC};
    QTemporaryDir dir;
    QByteArray m_oldTz;
};

TEST_F(FreeFileName, NamesByTimeStamp)
{
    const QString path =
        Device::getUniqueFilenameInFolder(dir.path(), QStringLiteral("COLLAB-"), QStringLiteral("pdf"), when);
    EXPECT_EQ(path, dir.path() + QStringLiteral("/COLLAB-240305_140709.pdf"));
    EXPECT_TRUE(QFile::exists(path)); // reserved at once
}

TEST_F(FreeFileName, CollisionsTakeTheNextSecondsWithoutOverwriting)
{
    // Takes the first name by hand and gives the file content, so that the end of the test can
    // show it was neither chosen nor truncated.
    QFile taken(dir.filePath(QStringLiteral("COLLAB-240305_140709.pdf")));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("keep me");
    taken.close();

    const QStringList expected = {QStringLiteral("COLLAB-240305_140710.pdf"),
                                  QStringLiteral("COLLAB-240305_140711.pdf"),
                                  QStringLiteral("COLLAB-240305_140712.pdf")};
    // Each call leaves its file behind, so with the clock held at second 09 the next call has to
    // step further: 10, then 11, then 12.
    for (const QString &name : expected) {
        // The same clock reading each time: a name is never handed out twice.
        EXPECT_EQ(Device::getUniqueFilenameInFolder(dir.path(), QStringLiteral("COLLAB-"), QStringLiteral("pdf"), when),
                  dir.filePath(name));
    }
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    EXPECT_EQ(taken.readAll(), QByteArray("keep me"));
}

TEST_F(FreeFileName, EdgeCasesOfTheParts)
{
    // An empty extension leaves the dot; a trailing separator is kept as given.
    EXPECT_EQ(Device::getUniqueFilenameInFolder(dir.path(), QStringLiteral("A-"), QString(), when),
              dir.path() + QStringLiteral("/A-240305_140709."));
    EXPECT_EQ(Device::getUniqueFilenameInFolder(dir.path() + QLatin1Char('/'), QStringLiteral("B-"),
                                                QStringLiteral("png"), when),
              dir.path() + QStringLiteral("//B-240305_140709.png"));
    // A prefix that would leave the folder is refused.
    EXPECT_TRUE(
        Device::getUniqueFilenameInFolder(dir.path(), QStringLiteral("../x"), QStringLiteral("pdf"), when).isEmpty());
}

TEST_F(FreeFileName, MissingFolderIsOnlyNamed)
{
    // The name still comes back, but no file is reserved and the folder is not created on the way.
    const QString missing = dir.filePath(QStringLiteral("missing"));
    EXPECT_EQ(Device::getUniqueFilenameInFolder(missing, QStringLiteral("C-"), QStringLiteral("pdf"), when),
              missing + QStringLiteral("/C-240305_140709.pdf"));
    EXPECT_FALSE(QFileInfo::exists(missing));
}

} // namespace
