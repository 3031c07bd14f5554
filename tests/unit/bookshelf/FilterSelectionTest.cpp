// The filter selection: keys, query values, choosing and unchoosing, select
// all and none, the teacher's resources choice, chip texts and removal.
#include "core/bookshelf/FilterSelection.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/services/FilterServices.h"
#include "core/state/DataFolders.h"
#include "core/state/FilterState.h"
#include "core/state/SettingsStore.h"
#include "core/util/LocalizedStrings.h"
#include "platform/Sqlite.h"
#include "support/FreshBookshelf.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

namespace {

// Builds one filter option as the map the selection code reads. The range is a comma-separated
// list, so one option can carry several query values. Without an id the name serves as the id,
// which is enough where a test does not depend on ids.
QVariantMap option(const QString &name, const QString &range, const QString &id = {})
{
    return {{s("id"), id.isEmpty() ? name : id}, {s("name"), name}, {s("range"), range}};
}

// Builds one category. Its id matters more than its title, because the query map is keyed by the
// id. An empty title falls back to the id.
QVariantMap category(const QString &id, const QVariantList &options, const QString &title = {})
{
    return {{s("id"), id}, {s("title"), title.isEmpty() ? id : title}, {s("filterList"), options}};
}

// Replaces the whole category list but leaves the keys already chosen in place. A test that swaps
// categories halfway therefore still holds its earlier choices unless it clears them.
void setCategories(const QVariantList &categories)
{
    FilterState::shared().setDicFilterInfo({{s("userAccSrvRes"), QVariantMap{{s("contentFilter"), categories}}}});
}

// The setting's key and its value are both looked up as localized strings; the ID_ names
// themselves are not what is stored.
void setUserType(const char *typeKey)
{
    SettingsStore::shared().dicAppSettings().setValue(CustomLocalizedString("ID_USERDETAIL_TYPE"),
                                                      CustomLocalizedString(typeKey));
}

// The keys of the chosen options in the order they were chosen. The order of the query values
// follows from it.
QStringList order()
{
    return FilterState::shared().arrFilterSelectionOrder().get();
}
// Maps each chosen key to its pair of category and option position, for example "4" to 1, 1.
QVariantMap selection()
{
    return FilterState::shared().dicFilterSelectionInfo().snapshot();
}
// Maps a category id to the list of values its chosen options ask for, already quoted where
// needed. A category with nothing chosen has no entry.
QVariantMap query()
{
    return FilterState::shared().dicFilterForSQLQuery().snapshot();
}

// The resource type lives in the bookshelf manager, apart from the three filter states above, so
// tests have to check it separately.
quint64 resourceType()
{
    return BookshelfManager::singletonInstance()->selectedResourceType();
}

// Fixture with four small categories and a learner as the user. Tests address categories and
// options by position, so reordering the lists below changes every literal key and position in the
// tests.
class FilterSelectionTest : public FreshBookshelf
{
protected:
    void SetUp() override
    {
        FreshBookshelf::SetUp();
        setUserType("ID_USER_LEARNER_TYPE");
        // 0: grades (two options sharing "2"), 1: subjects, 2: visibility codes, 3: download state.
        setCategories({category(s("grade"), {option(s("Grades 1 and 2"), s("1,2")), option(s("Grade 2"), s("2")),
                                             option(s("Grade 3"), s("3"))}),
                       category(s("subjects"), {option(s("Math"), s("Math")), option(s("Art"), s("Art"))}),
                       category(s("teacherResources"), {option(s("Shared"), s("0,2"))}),
                       category(s("DownloadStatus"),
                                {option(s("Downloaded"), s("true")), option(s("Pending Download"), s("false"))})});
    }
};

// The key is (h + r)(h + r + 1) / 2 + r, written as decimal text. For category 3, option 2 this
// gives 5 * 6 / 2 + 2 = 17, while category 2, option 3 gives 18, so swapped positions do not
// collide. The last case gives a key beyond 32 bits, which fails if the sum is computed in int.
TEST(FilterSelectionKeys, CantorPairingOfCategoryAndOption)
{
    const struct
    {
        qint64 h, r;
        const char *key;
    } cases[] = {{0, 0, "0"},  {1, 0, "1"},  {0, 1, "2"},
                 {2, 0, "3"},  {1, 1, "4"},  {0, 2, "5"},
                 {3, 2, "17"}, {2, 3, "18"}, {0, 1000000, "500001500000"}};
    for (const auto &c : cases)
        EXPECT_EQ(FilterSelection::selectionKey(c.h, c.r), s(c.key)) << c.h << "," << c.r;
}

TEST(FilterSelectionValues, RangesBecomeQuotedValuesExceptVisibilityCodes)
{
    // An empty part between commas remains a value of its own and a leading blank is kept: neither
    // is dropped or trimmed.
    const struct
    {
        const char *category, *range;
        QStringList expected;
    } cases[] = {
        {"grade", "a,,b", {s("'a'"), s("''"), s("'b'")}},
        {"grade", " a", {s("' a'")}},
        {"teacherResources", "0,2", {s("0"), s("2")}},
        // Only the exact id keeps the codes bare.
        {"TeacherResources", "0,2", {s("'0'"), s("'2'")}},
        // The quote doubled inside its quotes.
        {"grade", "O'Brien", {s("'O''Brien'")}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FilterSelection::queryValues(s(c.category), s(c.range)), c.expected) << c.category << " " << c.range;
}

// A value with a quote reaches the product database bound and is read back exactly.
TEST_F(FilterSelectionTest, AValueWithAQuoteFindsItsProduct)
{
    // The query itself is under test, on the test's thread.
    const Sqlite::MainThreadAllowance onTestThread;
    ASSERT_TRUE(DataFolders::shared().setDirectoryPathForDownloadedData());
    ASSERT_FALSE(DatabaseConnect::connectToDatabase().isEmpty());
    // Three names that differ only in their quotes. If the doubling were not undone exactly once
    // on the way to the database, the filter for O'Brien would find product 2 or nothing instead
    // of product 1.
    const std::pair<const char *, const char *> products[] = {{"1", "O'Brien"}, {"2", "O''Brien"}, {"3", "OBrien"}};
    for (const auto &[id, name] : products) {
        const QVariantMap record{
            {s("productId"), s(id)}, {s("productType"), s("ebook")},         {s("title"), s("T")},
            {s("author"), s("A")},   {s("isProductDownloaded"), s("false")}, {s("isAvlToTeachers"), s("0")}};
        // The grade is stored raw, without quotes around it or doubling inside it; only the filter
        // side carries the quoted form. The list returned has one result per product passed in.
        ASSERT_EQ(
            DatabaseConnect::insertOrUpdateCatalogueProducts({{record, s(id), {{s("grade"), QStringList{s(name)}}}}}),
            QList<bool>{true});
    }
    for (const auto &[id, name] : products) {
        SCOPED_TRACE(name);
        setCategories({category(s("grade"), {option(s(name), s(name))})});
        // The key "0" is still chosen from the previous round, and toggling it again would
        // unchoose it. Clearing first makes the next toggle a choice each time.
        FilterSelection::clearAll();
        FilterSelection::toggle(0, 0);
        BookshelfQueryState state;
        state.filters = query();
        // All three ids are offered, so only the filter can narrow the result to one.
        const Result<QStringList> shelf = DatabaseConnect::updateBookShelf({}, {s("1"), s("2"), s("3")}, state);
        // A failed query has to stop here with its message, since valueOr below would turn it into
        // an empty list and hide the cause.
        ASSERT_TRUE(shelf) << shelf.message().toStdString();
        EXPECT_EQ(shelf.valueOr({}), QStringList{s(id)});
    }
}

TEST_F(FilterSelectionTest, AClickChoosesAndASecondUnchooses)
{
    // Category 1, option 1 has the key 2 * 3 / 2 + 1 = 4. The three states must change together:
    // the pair under the key, the key in the order, and the value under the category id.
    FilterSelection::toggle(1, 1);
    EXPECT_EQ(selection(), (QVariantMap{{s("4"), QVariantList{1, 1}}}));
    EXPECT_EQ(order(), QStringList{s("4")});
    EXPECT_EQ(query(), (QVariantMap{{s("subjects"), QStringList{s("'Art'")}}}));
    EXPECT_TRUE(FilterSelection::isChosen(1, 1));
    FilterSelection::toggle(1, 1);
    EXPECT_TRUE(selection().isEmpty());
    EXPECT_TRUE(order().isEmpty());
    EXPECT_TRUE(query().isEmpty());
    EXPECT_FALSE(FilterSelection::isChosen(1, 1));

    // The download state: 'true' and 'false' in the order chosen.
    FilterSelection::toggle(3, 1);
    // Option 1 was chosen before option 0, so its value comes first even though it is listed
    // second.
    FilterSelection::toggle(3, 0);
    EXPECT_EQ(query().value(s("DownloadStatus")).toStringList(), (QStringList{s("'false'"), s("'true'")}));
}

// A value that another chosen option carries stays until both are unchosen,
// whichever goes first; the other values follow the choice order.
TEST_F(FilterSelectionTest, ASharedValueStaysWhileAnyOptionCarryingItIsChosen)
{
    // Option 0 carries 1 and 2, option 1 only 2. Unchoosing option 0 must leave 2, and unchoosing
    // option 1 must leave both 1 and 2, so the values have to be worked out from the options still
    // chosen, not simply subtracted.
    for (const int first : {0, 1}) {
        SCOPED_TRACE(first);
        FilterSelection::clearAll();
        FilterSelection::toggle(0, 0);
        FilterSelection::toggle(0, 1);
        ASSERT_EQ(query().value(s("grade")).toStringList(), (QStringList{s("'1'"), s("'2'")}));
        FilterSelection::toggle(0, first);
        EXPECT_EQ(query().value(s("grade")).toStringList(),
                  first == 0 ? QStringList{s("'2'")} : (QStringList{s("'1'"), s("'2'")}));
        // The chip removal recomputes the same way.
        FilterSelection::toggle(0, first);
        ASSERT_TRUE(FilterSelection::remove(FilterSelection::selectionKey(0, 1 - first)));
        EXPECT_EQ(query().value(s("grade")).toStringList(),
                  first == 0 ? (QStringList{s("'1'"), s("'2'")}) : QStringList{s("'2'")});
    }
    // Select none of a category unchooses all of them.
    FilterSelection::selectNone(0);
    EXPECT_FALSE(query().contains(s("grade")));
}

TEST_F(FilterSelectionTest, SelectAllKeepsWhatWasChosenAndListsNoValueTwice)
{
    FilterSelection::toggle(1, 0);
    FilterSelection::toggle(0, 1);
    // Option 1 of the grades is already chosen and keeps its place, and options 0 and 2 are
    // appended with the keys "0" and "5". The values follow that order: 2 from option 1, then 1
    // from option 0, whose 2 is already listed, then 3.
    FilterSelection::selectAll(0);
    EXPECT_EQ(order(), (QStringList{s("1"), s("2"), s("0"), s("5")}));
    EXPECT_EQ(query().value(s("grade")).toStringList(), (QStringList{s("'2'"), s("'1'"), s("'3'")}));

    // None of the grades: the subject stays as it was.
    FilterSelection::selectNone(0);
    EXPECT_EQ(order(), QStringList{s("1")});
    EXPECT_EQ(selection(), (QVariantMap{{s("1"), QVariantList{1, 0}}}));
    EXPECT_EQ(query(), (QVariantMap{{s("subjects"), QStringList{s("'Math'")}}}));

    // A category without options, and none of a category with nothing chosen.
    setCategories({category(s("grade"), {}), QVariantMap{{s("id"), s("subjects")}}});
    FilterSelection::selectAll(1);
    FilterSelection::selectNone(0);
    EXPECT_EQ(order(), QStringList{s("1")});
    EXPECT_EQ(query(), (QVariantMap{{s("subjects"), QStringList{s("'Math'")}}}));
}

// Fixture for a teacher, for whom the Resources category acts as a single choice held as the
// resource type instead of as ordinary filter options.
class FilterResourcesTest : public FilterSelectionTest
{
protected:
    void SetUp() override
    {
        // The base sets the learner type, so the teacher type has to be set after it.
        FilterSelectionTest::SetUp();
        setUserType("ID_USER_TEACHER_TYPE");
        for (const char *feature : {"ClassResourcesVisibility", "TeacherResourcesVisibility", "MyResourcesVisibility"})
            SettingsStore::shared().dicBookshelfConfigParamInfo().setValue(s(feature),
                                                                           QVariantMap{{s("visibilty"), s("true")}});
    }
    void TearDown() override
    {
        // The language is set through a static call and would otherwise carry over into later
        // tests.
        Language::setLanguage(s("en"));
        FilterSelectionTest::TearDown();
    }
    // The categories as the filter service builds them in the language selected.
    static void buildCategories()
    {
        FilterState::shared().setDicFilterInfo(FilterServices::filterDataFromReply(std::nullopt));
        // The tests address this category as position 0. A fatal assertion returns only from this
        // helper, not from the calling test, and it requires the helper to return void.
        ASSERT_EQ(FilterSelection::categories().value(0).toMap().value(s("id")), s("Resources"));
    }
};

TEST_F(FilterResourcesTest, TheTeachersResourcesChoiceIsOneTypeAndNoSelection)
{
    buildCategories();
    const struct
    {
        const char *name;
        quint64 before;
        qint64 row;
        quint64 after;
    } cases[] = {
        {"type 0, own resources clicked", 0, 2, 2},
        {"the type in force clicked again", 1, 1, 1},
        {"no type, class resources clicked", ~quint64(0), 0, 0},
    };
    // The type takes the number of the row clicked. Clicking the row in force keeps it instead of
    // unchoosing it, unlike an ordinary option. The last case ends with type 0, which the check
    // after select all and none relies on.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        BookshelfManager::singletonInstance()->setSelectedResourceType(c.before);
        FilterSelection::toggle(0, c.row);
        EXPECT_EQ(resourceType(), c.after);
        EXPECT_TRUE(FilterSelection::isChosen(0, c.row));
        EXPECT_TRUE(selection().isEmpty());
        EXPECT_TRUE(order().isEmpty());
        EXPECT_TRUE(query().isEmpty());
    }
    // Select all and none leave the single choice alone.
    FilterSelection::selectAll(0);
    FilterSelection::selectNone(0);
    EXPECT_EQ(resourceType(), 0u);
    EXPECT_TRUE(order().isEmpty());

    // No type of 0 to 2 in force: no option ticked.
    BookshelfManager::singletonInstance()->setSelectedResourceType(~quint64(0));
    for (qint64 r = 0; r < 3; ++r)
        EXPECT_FALSE(FilterSelection::isChosen(0, r)) << r;
}

// The options are known by their ids: names in French, also after a change of
// language since the categories were built.
TEST_F(FilterResourcesTest, TheResourcesChoiceWorksInEveryLanguage)
{
    for (const bool changedAfter : {false, true}) {
        SCOPED_TRACE(changedAfter);
        Language::setLanguage(s(changedAfter ? "en" : "fr"));
        buildCategories();
        Language::setLanguage(s("fr"));
        // Starting from type 0 makes the click on row 2 visible in the type itself.
        BookshelfManager::singletonInstance()->setSelectedResourceType(0);
        FilterSelection::toggle(0, 2);
        EXPECT_EQ(resourceType(), 2u);
        EXPECT_TRUE(FilterSelection::isChosen(0, 2));
        EXPECT_FALSE(FilterSelection::isChosen(0, 0));
        EXPECT_TRUE(order().isEmpty());
    }
}

TEST_F(FilterResourcesTest, ForOtherUsersTheCategoryIsAnOrdinaryOne)
{
    // The categories are built while the teacher is still in force and the user type changes
    // afterwards, so the same category is handled differently only because of the user. The click
    // then gives the key "5" for category 0, option 2, and leaves the type at 0.
    buildCategories();
    setUserType("ID_USER_LEARNER_TYPE");
    BookshelfManager::singletonInstance()->setSelectedResourceType(0);
    FilterSelection::toggle(0, 2);
    EXPECT_EQ(resourceType(), 0u);
    EXPECT_EQ(order(), QStringList{s("5")});
    EXPECT_EQ(query().value(s("Resources")).toStringList(), QStringList{s("'true'")});
}

TEST_F(FilterSelectionTest, ChipTextsCarryBlanksExceptTheDownloadStates)
{
    // The category id is grade, so the download state texts do not depend on the DownloadStatus
    // id. Lower case and surrounding blanks in the name do not prevent them either. Other names
    // get one blank on each side, and markup in them passes through unchanged.
    setCategories({category(s("grade"), {option(s("name"), s("1")), option(s("downloaded"), s("true")),
                                         option(s(" Pending Download "), s("false")), option(s("<b>x</b>"), s("2"))})});
    FilterSelection::selectAll(0);
    EXPECT_EQ(FilterSelection::chipTitle(FilterSelection::selectionKey(0, 0)), s(" name "));
    EXPECT_EQ(FilterSelection::chipTitle(FilterSelection::selectionKey(0, 1)),
              CustomLocalizedString("ID_DOWNLOAD_FILTER_DOWNLOADED_TEXT"));
    EXPECT_EQ(FilterSelection::chipTitle(FilterSelection::selectionKey(0, 2)),
              CustomLocalizedString("ID_DOWNLOAD_FILTER_PENDING_DOWNLOAD_TEXT"));
    EXPECT_EQ(FilterSelection::chipTitle(FilterSelection::selectionKey(0, 3)), s(" <b>x</b> "));
}

TEST_F(FilterSelectionTest, AChipRemovedTakesItsOptionOut)
{
    // The visibility codes leave bare; the other category stays.
    FilterSelection::toggle(2, 0);
    FilterSelection::toggle(1, 0);
    ASSERT_EQ(query().value(s("teacherResources")).toStringList(), (QStringList{s("0"), s("2")}));
    // Key "3" stands for category 2, option 0, as 2 * 3 / 2 + 0 = 3.
    EXPECT_TRUE(FilterSelection::remove(s("3")));
    EXPECT_FALSE(query().contains(s("teacherResources")));
    EXPECT_EQ(order(), QStringList{s("1")});

    // The last of a category: the category's entry goes.
    EXPECT_TRUE(FilterSelection::remove(s("1")));
    EXPECT_TRUE(query().isEmpty());
    EXPECT_TRUE(selection().isEmpty());

    // A category without query entry: the entry and the key only.
    FilterSelection::toggle(1, 0);
    FilterSelection::toggle(0, 2);
    // Takes the query entry away behind the selection's back, so the removal meets a chosen key
    // whose category has no values. It must still succeed and leave the grade alone.
    FilterState::shared().dicFilterForSQLQuery().remove(s("subjects"));
    EXPECT_TRUE(FilterSelection::remove(s("1")));
    EXPECT_EQ(order(), QStringList{s("5")});
    EXPECT_EQ(query(), (QVariantMap{{s("grade"), QStringList{s("'3'")}}}));

    // A key with no entry changes nothing.
    EXPECT_FALSE(FilterSelection::remove(s("4")));
    EXPECT_EQ(order(), QStringList{s("5")});
    EXPECT_EQ(query(), (QVariantMap{{s("grade"), QStringList{s("'3'")}}}));

    // Clear all, and clear all on nothing; the resource type stays.
    BookshelfManager::singletonInstance()->setSelectedResourceType(1);
    // The second round clears a selection that is already empty.
    for (int round = 0; round < 2; ++round) {
        FilterSelection::clearAll();
        EXPECT_TRUE(order().isEmpty());
        EXPECT_TRUE(selection().isEmpty());
        EXPECT_TRUE(query().isEmpty());
    }
    EXPECT_EQ(resourceType(), 1u);
}

} // namespace
