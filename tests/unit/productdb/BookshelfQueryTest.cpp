/*
 * Runs the bookshelf query against a small seeded catalogue and checks which product ids come back
 * and in what order. SetUp stores seven products with their facets, then shelf() passes a search
 * text, a list of candidate ids and a BookshelfQueryState to DatabaseConnect and unwraps the
 * Result. The table test covers users, filters, folders, searches and sort orders; the later tests
 * cover a failing query, quotes and wildcards in the search text, and SQL fragments passed as
 * values. The expected lists depend on the seed rows, so the two must change together.
 */
#include "ProductDbFixture.h"
#include "support/TestText.h"

#include "core/productdb/ProductDbSupport.h"

#include <algorithm>

namespace {

using UserType = BookshelfQueryState::UserType;

// The seeds differ in the fields the query looks at: 105 lies in folder 104, 106 is an assessment
// and 107 has no download state. Without a filter, search or open folder these three stay off the
// shelf, which leaves 101 to 104.
class BookshelfQueryTest : public ProductDbTest
{
protected:
    void SetUp() override
    {
        // The base set-up must come first, because the loop below already stores into the
        // database.
        ProductDbTest::SetUp();
        // A nullptr in downloaded, level or order means that the record has no such key at all,
        // which is a different case from an empty text.
        struct Seed
        {
            const char *id, *title, *author, *avl, *downloaded, *parent, *level, *order, *type;
            QStringList grades, subjects;
            const char *modified;
        } seeds[] = {
            {"101", "apple", "Ann", "0", "true", "", "500L", "2", "ebook", {s("Grade 3")}, {s("Math")}, "2024-01-01"},
            {"102", "Banana", "Bob", "1", "false", "", "300L", "1", "ebook", {s("Grade 4")}, {s("Math")}, "2024-03-01"},
            {"103", "cherry", "Cy", "2", "true", "", "BR", "0", "ebook", {s("Grade 3")}, {s("Science")}, "2024-02-01"},
            {"104", "Docs folder", "Di", "2", "true", "", nullptr, nullptr, "ebook", {}, {}, "2023-01-01"},
            {"105", "Date", "Ed", "2", "false", "104", "100L", "1", "ebook", {s("Grade 3")}, {}, "2022-01-01"},
            {"106", "Eggplant", "Fay", "0", "true", "", "1L", "1", "assessment", {s("Grade 3")}, {}, "2022-01-01"},
            {"107", "Fig", "Gus", "0", nullptr, "", "1L", "1", "ebook", {}, {}, "2022-01-01"},
        };
        for (const Seed &seed : seeds) {
            QVariantMap record = product(s(seed.id), {{s("title"), s(seed.title)},
                                                      {s("author"), s(seed.author)},
                                                      {s("isAvlToTeachers"), s(seed.avl)},
                                                      {s("parent"), s(seed.parent)},
                                                      {s("productType"), s(seed.type)}});
            // These three fields may be missing. The remove branch also takes out a value that
            // product() may have put there, so a nullptr seed really reaches the store without the
            // key.
            for (auto [key, value] : {std::pair{"isProductDownloaded", seed.downloaded},
                                      std::pair{"readingLevel", seed.level}, std::pair{"productOrder", seed.order}}) {
                if (value)
                    record.insert(s(key), s(value));
                else
                    record.remove(s(key));
            }
            // A facet without values gets no entry, so 104 and 107 are stored with an empty facet
            // map.
            QVariantMap facets;
            if (!seed.grades.isEmpty())
                facets.insert(s("grade"), seed.grades);
            if (!seed.subjects.isEmpty())
                facets.insert(s("subjects"), seed.subjects);
            // A fatal failure here ends SetUp, and GoogleTest then skips the test body, so no test
            // runs on half a catalogue.
            ASSERT_TRUE(storeRecord(record, s(seed.id), facets));
            // The date is written straight into the row, so that the "recent" order follows the
            // seed dates and not the moment at which each product was stored.
            Sqlite::Connection c = raw();
            Sqlite::Statement st = c.prepare(s("UPDATE Products SET ModifiedDate=? WHERE ProductId=?"));
            ASSERT_TRUE(st.bindAll(QStringList{s(seed.modified), s(seed.id)}) && st.run());
        }
    }
    // Every seeded id is offered to the query, including 105, 106 and 107. When one of them is
    // absent from a result, the query left it out, not the id list.
    QStringList allIds{s("101"), s("102"), s("103"), s("104"), s("105"), s("106"), s("107")};
};

// The shelf of a query that must succeed.
QStringList shelf(const QString &search, const QStringList &ids, const BookshelfQueryState &state)
{
    const Result<QStringList> result = DatabaseConnect::updateBookShelf(search, ids, state);
    // An ASSERT cannot be used in a function that returns a value. The EXPECT records the failure
    // and the caller goes on with an empty list, so a case that expects an empty shelf still fails
    // when the query itself failed.
    EXPECT_TRUE(result) << result.message().toStdString();
    return result.valueOr({});
}

// One row of the table test: the inputs of a single query and the ids it must return.
struct QueryCase
{
    const char *name;
    QString search;
    UserType user;
    quint64 resource;
    QVariantMap filters;
    QString folder;
    QString sort; // "" keeps SQLite's order: compared as a set
    QStringList expected;
    // Left empty, this stands for allIds. A case that wants no ids at all gives one empty string,
    // which the loop strips before the query.
    QStringList ids = {};
};

} // namespace

// Values within one facet widen the result and different facets narrow it: Grade 3 or Grade 4
// gives 101, 102, 103 and 105, while Grade 3 with Math gives only 101. With a filter and no open
// folder the folder level no longer matters, so 105 appears beside its parent's siblings. Even the
// unknown facet has this effect, although it excludes nothing itself. The assessment 106 has Grade
// 3 too and still stays out.
TEST_F(BookshelfQueryTest, Table)
{
    const QString title = ProductDb::sortTitleText();
    // The largest 64-bit value equals none of the seeded availability values 0, 1 and 2, so a
    // teacher with this resource type gets an empty shelf.
    const quint64 none = ~quint64(0);
    // Facet values in the state carry their own SQL quotes, whereas the seeds store the bare text
    // Grade 3. The teacherResources value below is a bare number.
    const QVariantMap grade3{{s("grade"), QStringList{s("'Grade 3'")}}};
    const QVariantMap grade34{{s("grade"), QStringList{s("'Grade 3'"), s("'Grade 4'")}}};
    const QVariantMap grade3Math{{s("grade"), QStringList{s("'Grade 3'")}}, {s("subjects"), QStringList{s("'Math'")}}};
    const QVariantMap pending{{s("DownloadStatus"), QStringList{s("'false'")}}};
    const QVariantMap downloadedBoth{{s("DownloadStatus"), QStringList{s("'true'"), s("'false'")}}};
    const QVariantMap teacherRes{{s("teacherResources"), QStringList{s("1")}}};
    const QVariantMap unknown{{s("bogus"), QStringList{s("'x'")}}};

    // By lexile, BR (103) and the missing level (104) come before 300L and 500L. By product order,
    // 102 (1) and 101 (2) come first, and both the 0 of 103 and the missing order of 104 go last.
    // Titles sort without regard to case, so apple precedes Banana. A teacher with resource type 1
    // sees 102, whose availability is 1; a student sees the others and gets 102 only through the
    // teacherResources filter.
    const QueryCase cases[] = {
        {"top level by title", {}, UserType::Other, none, {}, {}, title, {s("101"), s("102"), s("103"), s("104")}},
        {"recent",
         {},
         UserType::Other,
         none,
         {},
         {},
         ProductDb::sortRecentText(),
         {s("102"), s("103"), s("101"), s("104")}},
        {"lexile",
         {},
         UserType::Other,
         none,
         {},
         {},
         ProductDb::sortLexileText(),
         {s("103"), s("104"), s("102"), s("101")}},
        {"product order",
         {},
         UserType::Other,
         none,
         {},
         {},
         ProductDb::sortThemeText(),
         {s("102"), s("101"), s("103"), s("104")}},
        {"unknown sort", {}, UserType::Other, none, {}, {}, s("Old sort"), {s("101"), s("102"), s("103"), s("104")}},
        {"teacher class 1", {}, UserType::Teacher, 1, {}, {}, title, {s("102")}},
        {"teacher without resource type", {}, UserType::Teacher, none, {}, {}, title, {}},
        {"student default", {}, UserType::Student, none, {}, {}, title, {s("101"), s("103"), s("104")}},
        {"student teacher resources", {}, UserType::Student, none, teacherRes, {}, title, {s("102")}},
        {"pending download, every level", {}, UserType::Other, none, pending, {}, title, {s("102"), s("105")}},
        {"both download states",
         {},
         UserType::Other,
         none,
         downloadedBoth,
         {},
         title,
         {s("101"), s("102"), s("103"), s("105"), s("104")}},
        {"one facet value", {}, UserType::Other, none, grade3, {}, title, {s("101"), s("103"), s("105")}},
        {"two values of one facet",
         {},
         UserType::Other,
         none,
         grade34,
         {},
         title,
         {s("101"), s("102"), s("103"), s("105")}},
        {"two facets", {}, UserType::Other, none, grade3Math, {}, title, {s("101")}},
        {"two facets, unknown sort", {}, UserType::Other, none, grade3Math, {}, {}, {s("101")}},
        {"search", s("an"), UserType::Other, none, {}, {}, title, {s("101"), s("102")}},
        {"search is case-blind", s("APP"), UserType::Other, none, {}, {}, title, {s("101")}},
        {"search and two facets", s("an"), UserType::Other, none, grade3Math, {}, title, {s("101")}},
        {"search and facet, student",
         s("e"),
         UserType::Student,
         none,
         grade3,
         {},
         title,
         {s("101"), s("103"), s("105")}},
        {"search and facet, recent",
         s("e"),
         UserType::Other,
         none,
         grade3,
         {},
         ProductDb::sortRecentText(),
         {s("103"), s("101"), s("105")}},
        {"open folder", {}, UserType::Other, none, {}, s("104"), title, {s("105")}},
        {"open folder and search", s("Dat"), UserType::Other, none, {}, s("104"), title, {s("105")}},
        {"open folder, search elsewhere", s("app"), UserType::Other, none, {}, s("104"), title, {}},
        {"open folder and facet", {}, UserType::Other, none, grade3, s("104"), {}, {s("105")}},
        {"unknown facet is left out",
         {},
         UserType::Other,
         none,
         unknown,
         {},
         title,
         {s("101"), s("102"), s("103"), s("105"), s("104")}},
        {"no ids", {}, UserType::Other, none, {}, {}, title, {}, {s("")}},
        {"no ids with search and facet", s("a"), UserType::Other, none, grade3, {}, title, {}, {s("")}},
        {"subset of ids", {}, UserType::Other, none, {}, {}, title, {s("101"), s("103")}, {s("101"), s("103")}},
    };
    // Searches look at the author as well as the title: "an" finds 101 through Ann and 102 through
    // Banana. An open folder limits a search to its contents, so "app" inside folder 104 does not
    // find apple.
    for (const QueryCase &c : cases) {
        BookshelfQueryState state;
        state.filters = c.filters;
        state.userType = c.user;
        state.selectedResourceType = c.resource;
        state.currentFolderParentId = c.folder;
        state.sortType = c.sort;
        QStringList ids = c.ids.isEmpty() ? allIds : c.ids;
        // Turns the single empty string of the "no ids" cases into a truly empty list. This has to
        // follow the choice above, where an empty list would have selected allIds.
        ids.removeAll(QString(QLatin1String("")));
        QStringList got = shelf(c.search, ids, state);
        QStringList expected = c.expected;
        // Only these four sort texts promise an order. A new sort case must be added here, or its
        // order goes unchecked.
        const bool ordered = c.sort == title || c.sort == ProductDb::sortRecentText() ||
                             c.sort == ProductDb::sortLexileText() || c.sort == ProductDb::sortThemeText();
        if (!ordered) {
            got.sort();
            expected.sort();
        }
        EXPECT_EQ(got, expected) << c.name;
    }
}

// An empty result and a failed query both show no books, so the Result has to tell them apart:
// success with an empty list, or failure with a message.
TEST_F(BookshelfQueryTest, AFailedQueryIsNotAnEmptyShelf)
{
    BookshelfQueryState state;
    state.sortType = ProductDb::sortTitleText();
    const QVariantMap grade3{{s("grade"), QStringList{s("'Grade 3'")}}};

    // Nothing matches: a shelf, and an empty one.
    const Result<QStringList> empty = DatabaseConnect::updateBookShelf(s("no such title"), allIds, state);
    ASSERT_TRUE(empty) << empty.message().toStdString();
    EXPECT_TRUE(empty->isEmpty());

    // A damaged database fails whichever statement the state chooses.
    struct Damage
    {
        // The order of the two entries matters. ProductFilters goes first, while Products still
        // exists, so the first failure can only come from the facet lookup. The second entry has
        // no filters and fails on Products itself.
        const char *table;
        QVariantMap filters;
    } damages[] = {{"ProductFilters", grade3}, {"Products", {}}};
    for (const Damage &damage : damages) {
        Sqlite::Connection c = raw();
        ASSERT_TRUE(c.execute(s("DROP TABLE %1").arg(s(damage.table))));
        // The connection is closed before the query runs, so the query meets the changed schema
        // with this handle out of the way.
        c.close();
        state.filters = damage.filters;
        const Result<QStringList> failed = DatabaseConnect::updateBookShelf({}, allIds, state);
        EXPECT_FALSE(failed) << damage.table;
        EXPECT_TRUE(failed.message().contains(s("no such table"))) << failed.message().toStdString();
    }
}

// The ids passed here are only the two new products, so the seven seeded ones cannot add matches.
TEST_F(BookshelfQueryTest, SearchTextWithQuotesAndPercent)
{
    ASSERT_TRUE(store(s("201"), {{s("title"), s("He said \"hi\"")}}));
    ASSERT_TRUE(store(s("202"), {{s("title"), s("it's 100% fun")}}));
    const QStringList ids{s("201"), s("202")};
    BookshelfQueryState state;
    state.sortType = ProductDb::sortTitleText();
    EXPECT_EQ(shelf(s("\"hi\""), ids, state), QStringList{s("201")});
    EXPECT_EQ(shelf(s("it's"), ids, state), QStringList{s("202")});
    // The percent sign typed by the user acts as a wildcard, but 202 still matches because "100"
    // occurs in its title alone.
    EXPECT_EQ(shelf(s("100%"), ids, state), QStringList{s("202")});
    // "%" and "_" keep their LIKE meaning.
    EXPECT_EQ(shelf(s("%"), ids, state), (QStringList{s("201"), s("202")}));
    // The underscore stands for exactly one character, here the "a" in "said".
    EXPECT_EQ(shelf(s("s_id"), ids, state), QStringList{s("201")});
    // A lone opening quote is an ordinary character for the separate search function too.
    EXPECT_EQ(DatabaseConnect::getProductIDListForSearchTerm(s("\"hi"), ProductDb::sortTitleText(), ids),
              QStringList{s("201")});
}

// Each value would change the meaning of a statement if it were pasted into the SQL text. The
// checks show it either compared as plain text, which matches nothing, or refused. The row and
// table counts at the end confirm that no statement had a side effect.
TEST_F(BookshelfQueryTest, InjectionAttemptsAreInert)
{
    BookshelfQueryState state;
    state.sortType = ProductDb::sortTitleText();
    const QString attack = s("x') OR 1=1; DROP TABLE Products; --");
    EXPECT_TRUE(shelf(attack, allIds, state).isEmpty());
    EXPECT_TRUE(shelf(s("\" OR \"\"=\""), allIds, state).isEmpty());
    // Ids have to be plain decimal text. 0x65 is 101 in hexadecimal, yet it must not select
    // product 101.
    EXPECT_TRUE(shelf({}, {s("101) OR (1=1"), s("0x65")}, state).isEmpty());

    state.filters = {{s("grade IN ('x') OR 1=1 --"), QStringList{s("'x'")}}};
    // The five are 101 to 105, the same set as for the unknown facet in the table test: the
    // category adds no condition, but its presence still opens every folder level.
    EXPECT_EQ(shelf({}, allIds, state).size(), 5); // category skipped
    state.filters = {{s("grade"), QStringList{s("'x') OR ('1'='1")}}};
    EXPECT_TRUE(shelf({}, allIds, state).isEmpty());
    state.filters = {{s("DownloadStatus"), QStringList{s("'true') OR (1=1")}}};
    EXPECT_TRUE(shelf({}, allIds, state).isEmpty());
    state.filters = {{s("teacherResources"), QStringList{s("0) OR (1=1")}}};
    state.userType = UserType::Student;
    EXPECT_TRUE(shelf({}, allIds, state).isEmpty());
    // Clears the student user type and the filters as well, so the folder id is the only condition
    // under test.
    state = {};
    state.currentFolderParentId = s("' OR ''='");
    EXPECT_TRUE(shelf({}, allIds, state).isEmpty());

    // Writers and readers refuse or bind every id and name.
    EXPECT_FALSE(store(s("1; DROP TABLE Products")));
    // The record's own id is valid here and only the separate id argument is not, so both have to
    // be checked. The one-argument update further down covers a bad id inside the record.
    EXPECT_FALSE(storeRecord(product(s("101")), s("101 OR 1=1")));
    EXPECT_FALSE(DatabaseConnect::updateDataToProductTable(product(s("101")), s("101 OR 1=1"), {}));
    EXPECT_FALSE(DatabaseConnect::updateDataToProductTable(product(s("101 OR 1=1"))));
    EXPECT_TRUE(DatabaseConnect::getProductsDataFromProductTableForProduct(s("101 OR 1=1")).isEmpty());
    // This reader hands the id back instead of returning an empty list, so the check is that the
    // text returns whole and is not taken for product 101.
    EXPECT_EQ(DatabaseConnect::getFreeBookDataFromProductTable({s("101 OR 1=1")}), QStringList{s("101 OR 1=1")});
    EXPECT_TRUE(DatabaseConnect::getthubmailVersionForProductWithId(s("1 OR 1=1")).isEmpty());
    EXPECT_TRUE(DatabaseConnect::getThumbnailVersionsForProductIds({s("1 OR 1=1"), s("101) OR (1=1")}).isEmpty());
    // A collection name is free text, so it is accepted and must read back unchanged. The ids
    // placed in a collection are not free text and are refused below.
    const QString name = s("\"; DROP TABLE Product_Collection; --");
    EXPECT_TRUE(storeInCollection({s("101")}, name, s("t")));
    EXPECT_EQ(DatabaseConnect::getProductIdFromProductCollection(name), s("101"));
    EXPECT_FALSE(storeInCollection({s("1) OR (1=1")}, s("All Books"), s("t")));
    // Deleting a name that matches no row still counts as success. The list that follows shows
    // that the one real collection survived and that the refused "All Books" was not created.
    EXPECT_TRUE(DatabaseConnect::deleteDataFromProductCollection(s("x\" OR \"\"=\"")));
    EXPECT_EQ(DatabaseConnect::getCollectionNamesFromProductCollection(), QStringList{name});
    // The write succeeds under the whole odd text as the reader's name, so a lookup of plain
    // "ostrel" finds nothing.
    EXPECT_TRUE(DatabaseConnect::updateReaderVersionToDatabase(s("ostrel\" OR \"\"=\""), s("1')--")));
    EXPECT_FALSE(DatabaseConnect::getReaderVersionFromDatabase(s("ostrel")).has_value());
    // The same holds for a theme id: it is kept as one text, and theme 1 does not exist
    // afterwards.
    EXPECT_TRUE(DatabaseConnect::insertOrUpdateReaderThemeInfoToTable(
        {{s("readerThemeId"), s("1 OR 1=1")}, {s("readerThemeVersion"), s("2")}}));
    EXPECT_TRUE(DatabaseConnect::getReaderThemeDataForReaderThemeWithId(s("1")).isEmpty());
    Sqlite::Connection c = raw();
    // SQL parameters can stand for values but not for column names, so a column argument that is
    // not a known plain name has to be refused.
    EXPECT_FALSE(DatabaseConnect::updateReaderVersionColumn(s("Reader_Name = 'x', Reader_Version_Update"), s("1"), c,
                                                            s("ostrel")));

    // Seven is the number of seeds: the refused stores added no row and the fragments removed
    // none.
    EXPECT_EQ(scalar(s("SELECT count(*) FROM Products")), 7);
    EXPECT_EQ(scalar(s("SELECT count(*) FROM sqlite_master WHERE type='table' AND name IN "
                       "('Products','Product_Collection','Reader_Types','ReaderTheme')")),
              4);
}
