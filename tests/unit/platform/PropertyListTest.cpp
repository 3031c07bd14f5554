#include "platform/PropertyList.h"
#include "platform/XmlDictionary.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

namespace {

QByteArray fromHex(const char *hex)
{
    return QByteArray::fromHex(hex);
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(PropertyList, RoundTripKeepsEveryKindOfValue)
{
    QVariantMap nested{{QStringLiteral("list"), QVariantList{1, QStringLiteral("two"), true}}};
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
    EXPECT_TRUE(read->contains(QStringLiteral("empty")));
    EXPECT_EQ(read->value(QStringLiteral("integer")).toLongLong(), 1234567890123);
    EXPECT_DOUBLE_EQ(read->value(QStringLiteral("real")).toDouble(), 2.5);
    EXPECT_EQ(read->value(QStringLiteral("flag")).typeId(), QMetaType::Bool);
    EXPECT_FALSE(read->value(QStringLiteral("flag")).toBool());
    EXPECT_EQ(read->value(QStringLiteral("data")).toByteArray(), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(read->value(QStringLiteral("date")).toDateTime(), original.value(QStringLiteral("date")).toDateTime());
    const QVariantList list = read->value(QStringLiteral("nested")).toMap().value(QStringLiteral("list")).toList();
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
    EXPECT_EQ(read->value(QStringLiteral("inList")).toList(), QVariantList{QStringLiteral("x")});
}

TEST(PropertyList, ReadsBinaryPropertyLists)
{
    // {"AppleLanguage": "de", "count": 7, "nested": {"list": [1, "two", true]}, "ratio": 0.5}
    const QByteArray binary = fromHex(
        "62706c6973743030d4010203040506070d5d4170706c654c616e677561676555636f756e74566e657374656455726174696f5264"
        "651007d10809546c697374a30a0b0c10015374776f09233fe000000000000008111f252c3235373a3f4345494a00000000000001"
        "01000000000000000e00000000000000000000000000000053");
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
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"empty", QByteArray()},
        {"garbage", QByteArray("\x01\x02not a plist at all")},
        {"truncated", QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><string>b")},
        {"binaryHeaderOnly", QByteArray("bplist00")},
        {"arrayRoot", PropertyList::toXml(QVariantList{1, 2})},
    };
    for (const Case &c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        writeBytes(path, c.bytes);
        EXPECT_FALSE(PropertyList::readDictionary(path).has_value()) << c.name;
    }
    EXPECT_FALSE(PropertyList::readDictionary(dir.filePath(QStringLiteral("missing"))).has_value());
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    EXPECT_FALSE(PropertyList::readDictionary(dir.filePath(QStringLiteral("folder"))).has_value());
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
    EXPECT_FALSE(PropertyList::writeFile(dir.filePath(QStringLiteral("folder.plist")), QVariantMap()));
    // Repeated writes replace the file whole and leave no temporary files.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(PropertyList::writeFile(path, QVariantMap{{QStringLiteral("a"), i}}));
    EXPECT_EQ(PropertyList::readDictionary(path)->value(QStringLiteral("a")).toInt(), 19);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(XmlDictionary, TrimsDropsEmptyAndListsSiblings)
{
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
    const QVariantMap appInfo = map->value(QStringLiteral("AppInfo")).toMap();
    EXPECT_EQ(appInfo.value(QStringLiteral("AppName")).toString(), QStringLiteral("Dodizi"));
    EXPECT_FALSE(appInfo.contains(QStringLiteral("Empty")));
    EXPECT_FALSE(appInfo.contains(QStringLiteral("Blank")));
    EXPECT_EQ(map->value(QStringLiteral("Item")).toList(),
              (QVariantList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
    EXPECT_FALSE(map->contains(QStringLiteral("Nothing")));
}

TEST(XmlDictionary, MalformedDocumentsGiveNothing)
{
    EXPECT_FALSE(XmlDictionary::fromBytes("<Root><A>x</B></Root>").has_value());
    EXPECT_FALSE(XmlDictionary::fromBytes("").has_value());
    EXPECT_FALSE(XmlDictionary::fromBytes("not xml").has_value());
    const auto onlyRoot = XmlDictionary::fromBytes("<Root/>");
    ASSERT_TRUE(onlyRoot.has_value());
    EXPECT_TRUE(onlyRoot->isEmpty());
}
