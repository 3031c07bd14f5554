// The reader object record: its description, its JSON writer and the two
// conversions.
#include "core/readerdb/DatabaseReaderConnect.h"
#include "support/TestText.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Text that fails to parse, or whose root is an array, comes back here as an empty object. A
// comparison with an empty expected object therefore cannot tell broken text from "{}".
QJsonObject parse(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

} // namespace

// The checks go by line position, so a label added or moved in the description shifts the indexes
// used here. A new record prints nothing after the labels checked first, because only a null
// string, not an empty one, turns into "(null)".
TEST(ReaderRecord, DescriptionPrintsEveryLabelAndAbsentValuesAsNull)
{
    DataObjectReaderVO record;
    QStringList lines = record.description().split(QLatin1Char('\n'));
    // Fatal on purpose: the indexed reads below go up to 27 and need the full list.
    ASSERT_EQ(lines.size(), 31);
    EXPECT_EQ(lines.first(), s("title :: "));
    EXPECT_EQ(lines.at(1), s("visibilty :: "));
    EXPECT_EQ(lines.at(27), s("iD :: "));
    EXPECT_EQ(lines.last(), s("corvelSharedByFullName :: "));

    record.userName = QString();
    record.transactionId = s("t1");
    lines = record.description().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.at(6), s("userName :: (null)"));
    EXPECT_EQ(lines.at(2), s("transactionId :: t1"));
    // The text given to transactionId shows up twice, at index 2 and again under the iD label.
    EXPECT_EQ(lines.at(27), s("iD :: t1"));
}

// Each case fills a fresh record, lets setJsonData build strJSON and compares the parsed result,
// so key order does not matter.
TEST(ReaderRecord, WriterKeepsOnlyValidTexts)
{
    struct Case
    {
        const char *name;
        std::function<void(DataObjectReaderVO &)> fill;
        QJsonObject expected;
    };
    const Case cases[] = {
        {"new record", [](DataObjectReaderVO &) {}, QJsonObject()},
        {"only the id", [](DataObjectReaderVO &r) { r.transactionId = s("T-1"); },
         QJsonObject{{s("transactionId"), s("T-1")}, {s("id"), s("T-1")}}},
        {"type over tinCanType",
         [](DataObjectReaderVO &r) {
             // With both fields set, only the text of type is written, and it goes under the key
             // "type". tinCanType supplies that key only when it stands alone, as in the next
             // case.
             r.tinCanType = s("statement");
             r.type = s("highlight");
         },
         QJsonObject{{s("type"), s("highlight")}}},
        {"tinCanType alone", [](DataObjectReaderVO &r) { r.tinCanType = s("statement"); },
         QJsonObject{{s("type"), s("statement")}}},
        {"null placeholders left out",
         [](DataObjectReaderVO &r) {
             // The word null in two capitalisations, the "(null)" text and a truly null string
             // each drop their key. Ordinary mixed-case text such as "MiXed" passes unchanged, and
             // corvelUserId does not reach the output even with a value.
             r.title = s("NULL");
             r.color = s("Null");
             r.style = s("(null)");
             r.href = QString();
             r.userName = s("MiXed");
             r.corvelUserId = s("hidden");
         },
         QJsonObject{{s("userName"), s("MiXed")}}},
    };
    for (const Case &c : cases) {
        DataObjectReaderVO record;
        c.fill(record);
        record.setJsonData();
        EXPECT_EQ(parse(record.strJSON), c.expected) << c.name << ": " << record.strJSON.toStdString();
        // No filled value contains a space, so one found here could come only from indented
        // output.
        EXPECT_FALSE(record.strJSON.contains(QLatin1Char(' '))) << c.name;
    }
}

TEST(ReaderRecord, ServerObjectConversionKeepsEveryKeyAndItsType)
{
    // The sample mixes a number, a null, a nested object, a bool and a key the record has no check
    // for, to show fields and stored text being treated differently.
    const QJsonObject object =
        parse(s(R"({"transactionId":"T9","type":"note","type_id":3,"id":"T9","extra":{"a":[1,2]},)"
                R"("title":null,"coord_x":2.5,"index":4.0,"isDirty":"true","src":"s.png","flag":true})"));
    const DataObjectReaderVO record = DatabaseReaderConnect::convertAnnotationDicToDataObjectReaderVO(object);
    // The incoming "type" lands in tinCanType while the record's own type stays empty.
    EXPECT_EQ(record.tinCanType, s("note"));
    EXPECT_EQ(record.type, s(""));
    EXPECT_EQ(record.type_id, s("3"));
    // The incoming "id" is not copied to object_id, which stays empty but not null. The difference
    // counts, since a null string would be described as "(null)".
    EXPECT_EQ(record.object_id, s(""));
    EXPECT_FALSE(record.object_id.isNull());
    EXPECT_EQ(record.title, s("(null)"));
    EXPECT_EQ(record.coord_x, s("2.5"));
    // A whole number loses its fraction as text: 4.0 becomes "4", while 2.5 stays "2.5".
    EXPECT_EQ(record.index, s("4"));
    EXPECT_EQ(record.isDirty, s("true"));
    EXPECT_EQ(record.src, s(""));
    // The stored text is the object itself: unknown keys and JSON types kept.
    EXPECT_EQ(parse(record.strJSON), object);
    EXPECT_TRUE(parse(record.strJSON).value(s("type_id")).isDouble());

    // Nested values as compact JSON text.
    const DataObjectReaderVO nested = DatabaseReaderConnect::convertAnnotationDicToDataObjectReaderVO(
        QJsonObject{{s("data"), QJsonObject{{s("k"), QJsonArray{1, s("x")}}}}, {s("pageTitle"), false}});
    EXPECT_EQ(nested.data, s(R"({"k":[1,"x"]})"));
    // A JSON false becomes "0", unlike isDirty above, whose "true" was already text and is kept as
    // it is.
    EXPECT_EQ(nested.pageTitle, s("0"));
}

TEST(ReaderRecord, ParseGivesAnObjectOrNothing)
{
    EXPECT_FALSE(DatabaseReaderConnect::convertDataObjectReaderVOToAnnotationDic(s("not json")));
    EXPECT_FALSE(DatabaseReaderConnect::convertDataObjectReaderVOToAnnotationDic(QString()));
    const auto parsed = DatabaseReaderConnect::convertDataObjectReaderVOToAnnotationDic(s(R"({"a":1})"));
    // Must stop the test on failure, because the next line dereferences the result.
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->object().value(s("a")).toInt(), 1);
}

// Fractions are cut towards zero, so -3.7 gives "-3". Text is read as leading blanks, an optional
// sign and digits up to the first other character: " +12ab" gives "12", and "x3", with no leading
// digit, gives "0".
TEST(ReaderRecord, IntegerTextOfPageValues)
{
    const std::pair<QJsonValue, const char *> cases[] = {
        {QJsonValue(3), "3"},
        {QJsonValue(s("3")), "3"},
        {QJsonValue(3.7), "3"},
        {QJsonValue(-3.7), "-3"},
        {QJsonValue(s(" +12ab")), "12"},
        {QJsonValue(s("x3")), "0"},
        {QJsonValue(), "0"},
        {QJsonValue(true), "1"},
        {QJsonValue(QJsonArray{3}), "0"},
        {QJsonValue(QJsonValue::Undefined), "0"},
    };
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(ReaderObjectText::integerText(value), s(expected)) << expected;
}
