// The filter against the demo server after a real sign-in, over the real
// product database: options narrow the shelf to the products carrying them,
// categories intersect, a chip removed widens again, and hostile or unusual
// values neither break the query nor get lost.
#include "DemoUserServices.h"
#include "LibraryDemoFixture.h"
#include "ListClicks.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/bookshelf/FilterSelection.h"
#include "core/services/FilterServices.h"
#include "core/state/FilterState.h"
#include "core/state/Language.h"
#include "support/TestText.h"
#include "ui/bookshelf/filter/FilterViewController.h"
#include "ui/bookshelf/filter/FiltersScrollView.h"

#include <QJsonArray>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

using namespace SignInTesting;

namespace {

// Builds the filter reply as JSON and drives the popover and the chips over it, comparing the
// shelf with the expected products. Two of the tests give the demo server their own categories
// before sign-in; the language test builds its filter data locally instead. Expected lists are
// either literal ids or worked out by carrying() from the server's catalogue, so they don't depend
// on the database query under test. Each choice waits twice: first for a newly applied shelf
// population, then for the right content. Options toggle, so the order of choices within a test
// matters and choosing an option again takes it off.
QJsonObject jsonOption(const QString &name, const QString &range)
{
    return {{s("id"), name}, {s("name"), name}, {s("range"), range}};
}

// The id names the product facet to filter by, while the title is what the popover lists and
// choose() looks up. The two may differ, as in "subjects" and "Subject".
QJsonObject jsonCategory(const QString &id, const QString &title, const QJsonArray &options)
{
    return {{s("id"), id}, {s("title"), title}, {s("filterList"), options}};
}

QJsonObject filterReply(const QJsonArray &categories)
{
    return {{s("userAccSrvRes"),
             QJsonObject{{s("code"), 200}, {s("diagMessage"), s("SUCCESS")}, {s("contentFilter"), categories}}}};
}

// Takes its list by value, so the caller's order stays as it was. The ids here all have three
// digits, so sorting them as text also puts them in numeric order; literal lists compared with
// shown() must be written ascending.
QStringList sorted(QStringList ids)
{
    ids.sort();
    return ids;
}

// A test must assign library from signIn() before it uses the helpers, which dereference it
// unchecked. Those that call carrying() must fill whole first as well.
class LibraryFilterDemo : public LibraryDemoFixture<RecordingAlerts>
{
protected:
    void TearDown() override
    {
        // The language is shared state that the French pass changes, so it is put back even when a
        // test stops at a failed assertion.
        Language::setLanguage(s("en"));
        LibraryDemoFixture::TearDown();
    }

    // The popover opened by its button; category and option chosen by their
    // rows as a click on them does; waits for the shelf's query.
    FilterViewController *openPopover()
    {
        library->btnFilterProducts()->click();
        TestSupport::processMainQueue();
        return library->filterPopover();
    }
    // Matches the whole displayed text exactly, so "Grade 2" does not hit "Grades 1 and 2".
    // Returns -1 when no row has the text.
    static int rowOf(QListView *list, const QString &text)
    {
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            if (list->model()->index(row, 0).data().toString() == text)
                return row;
        }
        return -1;
    }
    // Toggles the option: a second call with the same names unchooses it. Returns false when the
    // popover, category or option is not found, or when no new shelf population arrives within 10
    // seconds. An open popover is reused.
    bool choose(const QString &categoryTitle, const QString &optionName)
    {
        FilterViewController *popover = library->filterPopover() ? library->filterPopover() : openPopover();
        if (!popover)
            return false;
        const int categoryRow = rowOf(popover->table1(), categoryTitle);
        if (categoryRow < 0)
            return false;
        // Must come before the option lookup, because the second table lists the options of the
        // current category.
        popover->table1()->setCurrentIndex(popover->table1()->model()->index(categoryRow, 0));
        const int optionRow = rowOf(popover->table2(), optionName);
        if (optionRow < 0)
            return false;
        return runAndWaitForShelf([&] { popover->rangeValueOptionClicked(optionRow); });
    }
    bool runAndWaitForShelf(const std::function<void()> &action)
    {
        // Read before the action, so a population applied while the action still runs is counted
        // too. True means only that some newer population was applied, which is why callers go on
        // to wait for the content they expect.
        const int before = library->populationsApplied();
        action();
        return TestSupport::runMainUntil([&] { return library->populationsApplied() > before; }, 10000);
    }
    // The products of the whole shelf whose catalogue facet holds one of the values.
    QStringList carrying(const QString &facet, const QStringList &values)
    {
        QStringList result;
        for (const QString &id : whole) {
            for (const QJsonValue &entry : DemoCatalogue::entry(demo.server(), id)->value(s("filterList")).toArray()) {
                const QJsonObject object = entry.toObject();
                if (object.value(s("name")).toString() != facet)
                    continue;
                // The range is a comma-separated list compared value by value. With "1,2" and the
                // values 1 and 2, both parts match but the product is added once; a range of "12"
                // would match neither.
                for (const QString &value : object.value(s("range")).toString().split(QLatin1Char(',')))
                    if (values.contains(value) && !result.contains(id))
                        result.append(id);
            }
        }
        return sorted(result);
    }
    QStringList shown() const { return sorted(library->arrProductList()); }

    LibraryViewController *library = nullptr;
    QStringList whole;
};

TEST_F(LibraryFilterDemo, TheTeachersChoicesNarrowIntersectAndWidenAgain)
{
    prepare(24, "teacher");
    // One product carries a value with a quote.
    DemoCatalogue::setEntryValue(
        demo.server(), s("113"), s("filterList"),
        QJsonArray{QJsonObject{{s("name"), s("grade")}, {s("range"), s("O'Brien")}},
                   DemoCatalogue::entry(demo.server(), s("113"))->value(s("filterList")).toArray().at(1)});
    // A category far longer than the others, with values t0 to t299, for the row count at the end
    // of the test.
    QJsonArray themes;
    for (int i = 0; i < 300; ++i)
        themes.append(jsonOption(QString(s("Theme ") + QString::number(i)), QString(s("t") + QString::number(i))));
    DemoUserServices::setFilterReply(
        demo.server(), s("Teacher"),
        filterReply({jsonCategory(s("grade"), s("Grade"),
                                  {jsonOption(s("Grades 1 and 2"), s("1,2")), jsonOption(s("Grade 2"), s("2")),
                                   jsonOption(s("O'Brien"), s("O'Brien")), jsonOption(s("<b>Bold</b> grade"), s("5"))}),
                     jsonCategory(s("subjects"), s("Subject"),
                                  {jsonOption(s("Math"), s("Math")), jsonOption(s("Science"), s("Science"))}),
                     jsonCategory(s("grade) OR (1=1"), s("Hostile"), {jsonOption(s("Hostile option"), s("1"))}),
                     jsonCategory(s("notAColumn"), s("Not a facet"), {jsonOption(s("Other option"), s("1"))}),
                     jsonCategory(s("theme"), s("Theme"), themes)}));
    library = signIn("teacher", [](const QStringList &shelf) { return shelf.size() == 14; });
    ASSERT_NE(library, nullptr) << alerts.messages.join(QLatin1Char('|')).toStdString();
    // Taken while no filter is set, because carrying() looks only among these products.
    whole = shown();

    // A grade: only its products; a subject too: the intersection.
    ASSERT_TRUE(choose(s("Grade"), s("Grades 1 and 2")));
    const QStringList grades = carrying(s("grade"), {s("1"), s("2")});
    // Makes sure the grade really leaves something out; otherwise an unfiltered shelf would pass
    // the next check too.
    ASSERT_LT(grades.size(), whole.size());
    EXPECT_TRUE(TestSupport::runMainUntil([&] { return shown() == grades; }))
        << shown().join(QLatin1Char(',')).toStdString();
    ASSERT_TRUE(choose(s("Subject"), s("Science")));
    const QStringList science = carrying(s("subjects"), {s("Science")});
    QStringList both;
    // Walking the sorted grades keeps the intersection sorted, as the comparison with shown()
    // needs.
    for (const QString &id : grades)
        if (science.contains(id))
            both.append(id);
    ASSERT_FALSE(both.isEmpty());
    ASSERT_LT(both.size(), grades.size());
    EXPECT_TRUE(TestSupport::runMainUntil([&] { return shown() == both; }))
        << shown().join(QLatin1Char(',')).toStdString();

    // The shared value: "Grade 2" chosen, "Grades 1 and 2" unchosen keeps the grade-2 products.
    ASSERT_TRUE(choose(s("Grade"), s("Grade 2")));
    // Value 2 belongs to both options. If unchoosing "1,2" dropped both values outright, no grade
    // would be left and the shelf would widen to all the science products.
    ASSERT_TRUE(choose(s("Grade"), s("Grades 1 and 2")));
    QStringList grade2Science;
    for (const QString &id : carrying(s("grade"), {s("2")}))
        if (science.contains(id))
            grade2Science.append(id);
    ASSERT_FALSE(grade2Science.isEmpty());
    EXPECT_TRUE(TestSupport::runMainUntil([&] { return shown() == grade2Science; }))
        << shown().join(QLatin1Char(',')).toStdString();

    // The grade's chip removed: widened to the subject alone.
    library->filterPopover()->close();
    FiltersScrollView *bar = library->filtersScrollView();
    ASSERT_NE(bar, nullptr);
    // Science and "Grade 2" are left. Science was chosen first, so index 1 is the grade's chip.
    ASSERT_EQ(bar->chips().size(), 2);
    ASSERT_TRUE(runAndWaitForShelf([&] { clickRemove(bar->chips().at(1)); }));
    EXPECT_TRUE(TestSupport::runMainUntil([&] { return shown() == science; }))
        << shown().join(QLatin1Char(',')).toStdString();
    ASSERT_TRUE(runAndWaitForShelf([&] { bar->btnClearAllFilters()->click(); }));
    EXPECT_TRUE(TestSupport::runMainUntil([&] { return shown() == whole; }));

    // A value with a quote finds its product; markup shows as text.
    ASSERT_TRUE(choose(s("Grade"), s("O'Brien")));
    EXPECT_TRUE(TestSupport::runMainUntil([&] { return shown() == QStringList{s("113")}; }))
        << shown().join(QLatin1Char(',')).toStdString();
    // Unchooses the quoted value, so the next option filters alone and exactly one chip is
    // expected.
    ASSERT_TRUE(choose(s("Grade"), s("O'Brien")));
    ASSERT_TRUE(choose(s("Grade"), s("<b>Bold</b> grade")));
    ASSERT_EQ(library->filtersScrollView()->chips().size(), 1);
    // The chip shows the option's name with one space on either side, its tags unchanged.
    EXPECT_EQ(library->filtersScrollView()->chips().at(0)->labelFilterTitle().text(), s(" <b>Bold</b> grade "));
    // Takes the last real restriction off, so the whole shelf is the right answer for the two
    // categories that follow.
    ASSERT_TRUE(choose(s("Grade"), s("<b>Bold</b> grade")));

    // A category that is no facet column, and one whose id is SQL: no error,
    // the shelf unrestricted by them.
    alerts.messages.clear();
    // Both choices stay on together. choose() also demands a new population after each, so a query
    // that ended without one would fail here by timing out.
    ASSERT_TRUE(choose(s("Hostile"), s("Hostile option")));
    ASSERT_TRUE(choose(s("Not a facet"), s("Other option")));
    EXPECT_TRUE(TestSupport::runMainUntil([&] { return shown() == whole; }))
        << shown().join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(alerts.messages.isEmpty()) << alerts.messages.join(QLatin1Char('|')).toStdString();

    // 300 options in one category are all listed.
    FilterViewController *popover = library->filterPopover();
    popover->table1()->setCurrentIndex(popover->table1()->model()->index(rowOf(popover->table1(), s("Theme")), 0));
    EXPECT_EQ(popover->table2()->model()->rowCount(), 300);
}

TEST_F(LibraryFilterDemo, TheResourcesChoiceFiltersAlsoInFrench)
{
    prepare(12, "teacher");
    library = signIn("teacher", [](const QStringList &shelf) { return shelf.size() == 7; });
    ASSERT_NE(library, nullptr) << alerts.messages.join(QLatin1Char('|')).toStdString();
    // Product 110 is missing at the start, so its later appearance comes from the resources
    // choice.
    ASSERT_FALSE(library->arrProductList().contains(s("110")));
    for (const char *language : {"en", "fr"}) {
        SCOPED_TRACE(language);
        Language::setLanguage(s(language));
        // Built without a server reply, after the language is set, so that the titles match the
        // localized texts choose() looks for.
        FilterState::shared().setDicFilterInfo(FilterServices::filterDataFromReply(std::nullopt));
        // Undoes the first pass's choice. Without it the type would still be 2 when the French
        // pass begins, and the check for 2 would prove nothing.
        BookshelfManager::singletonInstance()->setSelectedResourceType(0);
        ASSERT_TRUE(choose(CustomLocalizedString("ID_RESOURCES_FILTER_TEXT"),
                           CustomLocalizedString("ID_MY_RESOURCES_FILTER_TEXT")));
        EXPECT_EQ(BookshelfManager::singletonInstance()->selectedResourceType(), 2u);
        // The teacher's own resources: folder 110 among them, no class resource.
        EXPECT_TRUE(TestSupport::runMainUntil([&] { return library->arrProductList().contains(s("110")); }))
            << library->arrProductList().join(QLatin1Char(',')).toStdString();
        EXPECT_FALSE(library->arrProductList().contains(s("101")));
        // choose() reuses an open popover, so it is closed here for the next language to open one
        // on the rebuilt filter data.
        library->filterPopover()->close();
        TestSupport::processMainQueue();
    }
}

TEST_F(LibraryFilterDemo, ThePupilsVisibilityCodesOption)
{
    prepare(3, "pupil");
    // Gives 103 the code 2, which sets it apart from 101 and 102; the last check shows those two
    // under code 0.
    DemoCatalogue::setEntryValue(demo.server(), s("103"), s("isAvlToTeachers"), 2);
    DemoUserServices::setFilterReply(
        demo.server(), s("Learner"),
        filterReply({jsonCategory(s("teacherResources"), s("Resources"),
                                  {jsonOption(s("Class"), s("0")), jsonOption(s("Shared"), s("2"))})}));
    library = signIn("pupil", [](const QStringList &shelf) { return shelf.size() == 3; });
    ASSERT_NE(library, nullptr) << alerts.messages.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(choose(s("Resources"), s("Shared")));
    EXPECT_TRUE(TestSupport::runMainUntil([&] { return shown() == QStringList{s("103")}; }))
        << shown().join(QLatin1Char(',')).toStdString();
    // Options of one category add up: codes 2 and 0 together bring back all three products, where
    // an intersection would leave none.
    ASSERT_TRUE(choose(s("Resources"), s("Class")));
    EXPECT_TRUE(TestSupport::runMainUntil([&] { return shown() == (QStringList{s("101"), s("102"), s("103")}); }));
    // Takes code 2 off again, so only 0 remains and 103 drops out.
    ASSERT_TRUE(choose(s("Resources"), s("Shared")));
    EXPECT_TRUE(TestSupport::runMainUntil([&] {
        return shown() == (QStringList{s("101"), s("102")});
    })) << shown().join(QLatin1Char(',')).toStdString();
}

} // namespace
