// Catalogue entries turned into facet rows, download queries and records.
#include "core/bookshelf/BookshelfManager.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "support/TestSupport.h"
#include "support/TestText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// A null name or an invalid range leaves its key out of the element, so a case can tell a missing
// key from an empty value.
QVariantMap filter(const char *name, const QVariant &range)
{
    QVariantMap element;
    if (name)
        element.insert(s("name"), s(name));
    // An empty text is still a valid QVariant and is inserted; only a default QVariant() skips the
    // key. The "empty range" and "missing range" cases depend on this difference.
    if (range.isValid())
        element.insert(s("range"), range);
    return element;
}

// Text that does not parse, or whose top level is not an object, gives an empty map without an
// error. A typing mistake in a case's JSON therefore looks like an entry without keys.
QVariantMap json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object().toVariantMap();
}

QString field(const BookshelfRecords::BuiltRecord &built, const char *key)
{
    return ProductRecords::text(built.record, key);
}

// The default id 42, the folder /data and the fixed UTC time are the source of the thumbnail
// paths, the productid in the download address and the lastUpdated text expected below. Change
// them together with those expectations.
BookshelfRecords::BuiltRecord build(const QVariantMap &entry, const QString &id = s("42"))
{
    return BookshelfRecords::buildRecordFromEntry(entry, id, s("/data"),
                                                  QDateTime(QDate(2026, 3, 4), QTime(9, 5), QTimeZone::utc()));
}

} // namespace

TEST(CatalogueEntry, FacetDictionary)
{
    // Ranges are split at commas and the parts stay as they are: "Grade 1, Grade 2" gives "Grade
    // 1" and " Grade 2" with its leading blank, and "Math," gives "Math" and an empty part. An
    // empty range drops the facet, while a missing one becomes the text "(null)". When a name
    // comes twice, the later element replaces the earlier one.
    const struct
    {
        const char *name;
        QVariantList filters;
        QVariantMap expected;
    } cases[] = {
        {"range", {filter("grade", s("1,2,3"))}, {{s("grade"), QStringList{s("1"), s("2"), s("3")}}}},
        {"number range", {filter("grade", 4)}, {{s("grade"), QStringList{s("4")}}}},
        {"untrimmed",
         {filter("grade", s("Grade 1, Grade 2"))},
         {{s("grade"), QStringList{s("Grade 1"), s(" Grade 2")}}}},
        {"empty range", {filter("grade", s(""))}, {}},
        {"missing range", {filter("grade", QVariant())}, {{s("grade"), QStringList{s("(null)")}}}},
        {"no name", {filter(nullptr, s("1"))}, {}},
        {"repeated name",
         {filter("subjects", s("Math")), filter("subjects", s("Art,Music"))},
         {{s("subjects"), QStringList{s("Art"), s("Music")}}}},
        {"trailing comma", {filter("subjects", s("Math,"))}, {{s("subjects"), QStringList{s("Math"), s("")}}}},
        {"empty list", {}, {}},
    };
    for (const auto &c : cases) {
        const QVariantMap facets = BookshelfRecords::prepareProductFilterListDataForDBWithValue(c.filters, s("7"));
        // The loop below walks the expected facets alone, so a surplus facet would go unnoticed
        // without this comparison. It is also the whole check for the cases that expect an empty
        // map. QVariantMap sorts its keys, so the order of the filters plays no part.
        EXPECT_EQ(facets.keys(), c.expected.keys()) << c.name;
        for (auto it = c.expected.begin(); it != c.expected.end(); ++it)
            EXPECT_EQ(facets.value(it.key()).toStringList(), it.value().toStringList()) << c.name;
    }
}

TEST(CatalogueEntry, DownloadQueryInsertsValuesAsTheyAre)
{
    // The session state and the web services are shared objects, so the reset comes before this
    // test sets its own device, tenant and app ids.
    TestSupport::resetAppState();
    SessionState::shared().setDeviceUniqueID(s("AA:BB:CC:DD:EE:FF"));
    const auto web = WebServices::singletonInstance();
    web->strTenantID().set(s("schoolone"));
    web->strAppID().set(s("7"));
    // The colons of the device id must appear unescaped: the query is compared as a whole,
    // including the order of its parameters.
    EXPECT_EQ(BookshelfRecords::prepareDownloadURLForProduct(s("5012")),
              s("?productid=5012&devicetype=mac&uuid=AA:BB:CC:DD:EE:FF&tenant=schoolone&appid=7&version=2.0"));
    // A null tenant keeps its parameter with nothing after the equals sign; the parameter is not
    // left out.
    web->strTenantID().set(QString());
    EXPECT_EQ(BookshelfRecords::prepareDownloadURLForProduct(s("5012")),
              s("?productid=5012&devicetype=mac&uuid=AA:BB:CC:DD:EE:FF&tenant=&appid=7&version=2.0"));
}

TEST(CatalogueEntry, BuilderNormalisesTheEntry)
{
    TestSupport::resetAppState();
    // Each case builds a record of its own and looks at one key, so one entry can appear in
    // several cases. The mere presence of "folder" switches on the folder rules: parentId "17x"
    // becomes "17", a parent without an id becomes "0", and isAvlToTeachers 1 becomes 2. Without
    // that key the same 1 stays 1.
    const struct
    {
        const char *name;
        // Entries that contain "(null)" in quotes use the raw string delimiter j, because the
        // characters )" inside them would end a plain R"(...)" literal early.
        const char *entry; // JSON
        const char *key;
        // An empty text here matches a null string as well, since QString compares the two as
        // equal. Such a case cannot tell a key with an empty value from a missing key.
        const char *expected;
    } cases[] = {
        {"two render parts", R"({"renderMetadata":"ostrel|2.5"})", "renderMetadata", "ostrel"},
        {"one render part", R"({"renderMetadata":"ostrel"})", "renderMetadata", "ostrel"},
        {"three render parts", R"({"renderMetadata":"a|b|c"})", "renderMetadata", "a|b|c"},
        {"folder true", R"({"folder":true,"parent":{"parentId":"17x"}})", "folder", "true"},
        {"folder parent", R"({"folder":true,"parent":{"parentId":"17x"}})", "parent", "17"},
        {"folder parent without id", R"({"folder":"false","parent":{}})", "parent", "0"},
        {"folder false", R"({"folder":false,"parent":5})", "folder", "false"},
        {"folder false keeps parent", R"({"folder":false,"parent":5})", "parent", "5"},
        {"folder teachers", R"({"folder":false,"isAvlToTeachers":1})", "isAvlToTeachers", "2"},
        {"no folder", R"({"parent":{"parentId":3}})", "folder", ""},
        {"no folder parent", R"({"parent":{"parentId":3}})", "parent", ""},
        {"no folder teachers", R"({"isAvlToTeachers":1})", "isAvlToTeachers", "1"},
        {"link lower case", R"({"productType":"lti_tool","isProductDownloaded":"false"})", "isProductDownloaded",
         "true"},
        {"link extracted", R"({"productType":"External resources"})", "isProductExtracted", "true"},
        {"link not archived", R"({"productType":"LINK"})", "isArchived", "false"},
        {"ebook downloaded given", R"({"productType":"ebook","isProductDownloaded":"true"})", "isProductDownloaded",
         "false"},
        {"empty state kept", R"({"productType":"ebook","isProductDownloaded":""})", "isProductDownloaded", ""},
        {"ebook progress", R"({"productType":"ebook"})", "productProgess", "-1"},
        {"ebook size", R"({"productType":"ebook"})", "totalSize", "null"},
        {"content version", R"({"contentVersion":3})", "ContentVersion", "3"},
        {"content version (null)", R"j({"contentVersion":"(null)"})j", "ContentVersion", "null"},
        {"content version missing", R"({})", "ContentVersion", "null"},
        {"force update missing", R"({})", "ForceUpdate", "null"},
        {"tag list", R"({"listTagName":["Math","Science"]})", "keywords", "Math,Science"},
        {"empty tag list", R"({"listTagName":[]})", "keywords", ""},
        {"description null", R"({"description":"NULL"})", "description", ""},
        {"theme missing", R"({})", "readerThemeId", ""},
        {"tool", R"({"launchToolId":"t-1"})", "launchToolId", "t-1"},
        {"reading level", R"j({"readingLevel":"(NULL)"})j", "readingLevel", ""},
        {"download path", R"({"downloadPath":"http://h/p.zip"})", "downloadPath", "http://h/p.zip?productid=42"},
        {"grid thumbnail", R"({})", "gridThumbnailPath", "/data/42_GRID_THUMBNAIL.png"},
        {"list thumbnail", R"({})", "listThumbnailPath", "/data/42_LIST_THUMBNAIL.png"},
        {"entry values kept", R"({"title":"A book"})", "title", "A book"},
    };
    for (const auto &c : cases) {
        const auto built = build(json(c.entry));
        const QString value = field(built, c.key);
        // The builder appends the whole download query to the path, and its later parameters come
        // from the session. Only the beginning, up to productid=42, is fixed by the entry and the
        // id.
        if (QLatin1String(c.key) == QLatin1String("downloadPath"))
            EXPECT_TRUE(value.startsWith(s(c.expected))) << c.name << ": " << value.toStdString();
        else
            EXPECT_EQ(value, s(c.expected)) << c.name;
    }
    const auto built = build(json(R"({"filterList":[{"name":"grade","range":"1"}],"thumbnailVersion":"2"})"));
    EXPECT_EQ(built.filterList.size(), 1);
    EXPECT_EQ(built.thumbnailVersion, s("2"));
    // The text follows from the time handed over in build(): 4 March 2026, 09:05 UTC, written with
    // seconds and a numeric offset.
    EXPECT_EQ(built.collection.value(s("lastUpdated")), s("2026-03-04 09:05:00 +0000"));
    EXPECT_EQ(built.collection.value(s("collectionName")), s("All Books"));
    EXPECT_EQ(built.collection.value(s("productIds")), s("42"));
    // Asks for the key itself, because reading its text could not show whether it is absent or
    // empty.
    EXPECT_FALSE(built.record.contains(s("renderMetadata"))) << "a missing engine stays missing";
}

TEST(CatalogueEntry, FirstMatchingEntryIsStoredWithoutItsAssignmentDate)
{
    TestSupport::resetAppState();
    // With a database to write to, the stored record stays.
    ASSERT_TRUE(DataFolders::shared().setDirectoryPathForDownloadedData());
    const auto bookshelf = BookshelfManager::singletonInstance();
    // The id 42 occurs once as a number and once as text. Both would match "42", so the title
    // "first" proves that the search stops at the first match.
    const QVariantList entries = QJsonDocument::fromJson(R"([
        {"productId": 7, "title": "other"},
        {"productId": 42, "title": "first", "assignmentModifiedDate": "2026-01-01"},
        {"productId": "42", "title": "second"}])")
                                     .array()
                                     .toVariantList();
    bookshelf->setProductsData(entries, s("42"));
    // No entry has the id 99. Together with the skipped entry 7 this is what the size check of 1
    // below is about.
    bookshelf->setProductsData(entries, s("99"));
    // The record is awaited while the main queue runs, because it need not be there as soon as
    // setProductsData returns.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return bookshelf->bookShelfProductsData().get().contains(s("42")); }));
    const QVariantMap record = bookshelf->bookShelfProductsData().get().value(s("42"));
    EXPECT_EQ(record.value(s("title")), s("first"));
    EXPECT_FALSE(record.contains(s("assignmentModifiedDate")));
    EXPECT_EQ(bookshelf->bookShelfProductsData().get().size(), 1);
    // Lets the database work of this test finish here, so that it does not run on into the next
    // one.
    Queues::shared().databaseQueue().drain();
}

TEST(CatalogueEntry, IdsThatAreNotDigitsAreRefused)
{
    // The last id is written in Arabic-Indic digits. Unicode counts them as digits, so a check
    // with QChar::isDigit would accept them; only 0 to 9 may pass.
    for (const char *id : {"", "12a", "../1", "-3", " 4", "١٢"})
        EXPECT_FALSE(ProductRecords::isAcceptableProductId(s(id))) << id;
    // Leading zeros are allowed, and the id is judged as text.
    EXPECT_TRUE(ProductRecords::isAcceptableProductId(s("0042")));
    // The product database's limit: 19 digits.
    EXPECT_TRUE(ProductRecords::isAcceptableProductId(QString(19, QLatin1Char('9'))));
    // One digit over the limit is enough for a refusal, whatever the digits are.
    EXPECT_FALSE(ProductRecords::isAcceptableProductId(QString(20, QLatin1Char('1'))));
    EXPECT_FALSE(ProductRecords::isAcceptableProductId(QString(100000, QLatin1Char('7'))));
    // An id that is refused gives an empty path, so "../x" cannot lead out of the data folder.
    EXPECT_EQ(ProductRecords::thumbnailPath(s("/data"), s("../x"), "_GRID_THUMBNAIL"), QString());
    // A folder that already ends in a slash does not get a second one.
    EXPECT_EQ(ProductRecords::thumbnailPath(s("/data/"), s("5"), "_GRID_THUMBNAIL"), s("/data/5_GRID_THUMBNAIL.png"));
}
