// The filter popover, the chip bar and the shared popover holder as real
// widgets over the library screen: highlight, ticks, row heights, the title
// and author switch, keys, chips in choice order, their sizes and scrolling.
#include "LibraryFixture.h"
#include "support/TestText.h"

#include "core/bookshelf/FilterSelection.h"
#include "core/services/SessionDependencies.h"
#include "core/services/SyncManager.h"
#include "core/state/FilterState.h"
#include "core/state/Queues.h"
#include "core/state/SettingsKeys.h"
#include "platform/PropertyList.h"
#include "ui/bookshelf/LibraryTileDelegate.h"
#include "ui/bookshelf/filter/FilterViewController.h"
#include "ui/bookshelf/filter/FiltersScrollView.h"
#include "ui/bookshelf/filter/LibraryFilterPopover.h"
#include "ui/bookshelf/filter/ToggleSwitch.h"

#include <QAccessible>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace {

// An empty id falls back to the name, so option("Math", "Math") gets the id "Math". The resource
// options pass ids of their own, such as "Class Resources" under the name "Class".
QVariantMap option(const QString &name, const QString &range, const QString &id = {})
{
    return {{s("id"), id.isEmpty() ? name : id}, {s("name"), name}, {s("range"), range}};
}

// The options keep the order given here. The tests address them by position, so moving a category
// or an option changes what a pair such as (0, 2) means.
QVariantMap category(const QString &id, const QString &title, const QVariantList &options)
{
    return {{s("id"), id}, {s("title"), title}, {s("filterList"), options}};
}

// The new list replaces the old one whole. A test that wants to add a category has to read the
// current list first and write it back extended.
void setCategories(const QVariantList &categories)
{
    FilterState::shared().setDicFilterInfo({{s("userAccSrvRes"), QVariantMap{{s("contentFilter"), categories}}}});
}

// Serves both as the option's name and as the text measured in the row height test, so the two
// stay in step when the wording changes.
const QString kLongName = s("A name long enough to need three or four lines in the option list of the popover, "
                            "since it goes on and on");

// Counts the delegate's calls.
struct CountingDelegate : FilterMenuViewControllerDelegate, FilterScrollerViewDelegate
{
    // One override answers for both delegate interfaces, so the same counter can take the
    // library's place on the popover and on the chip bar.
    void updateFilters() override { ++calls; }
    int calls = 0;
};

// Every test starts with a learner, an empty selection and three categories: header 0 is Grade
// with three options, header 1 is Subject with two, header 2 is the download state with two. A
// pair (h, r) in the tests is header and row in that list, so (1, 1) is Art and (2, 0) is
// Downloaded.
class LibraryFilter : public LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        // The selection is kept in shared state that outlives a single test, so it is cleared here
        // and again in TearDown. A leftover choice would show up as an extra tick or chip.
        FilterSelection::clearAll();
        SettingsStore::shared().dicBookshelfConfigParamInfo().setValue(s("FiltersVisibilty"),
                                                                       QVariantMap{{s("visibilty"), s("true")}});
        setUserType("ID_USER_LEARNER_TYPE");
        setCategories(
            {category(s("grade"), s("Grade"),
                      {option(s("Grade 1"), s("1")), option(kLongName, s("2")), option(s("Grade 3"), s("3"))}),
             category(s("subjects"), s("Subject"), {option(s("Math"), s("Math")), option(s("Art"), s("Art"))}),
             category(s("DownloadStatus"), s("DOWNLOAD STATUS"),
                      {option(s("Downloaded"), s("true")), option(s("Pending Download"), s("false"))})});
        // Comes last, when the visibility setting, the user type and the categories are already in
        // place for the library to work from.
        library->featureConfigurations();
    }
    void TearDown() override
    {
        // Cleared before the base fixture takes its own part down.
        FilterSelection::clearAll();
        LibraryFixture::TearDown();
    }
    // Both the setting's key and its value are looked-up texts, so callers pass the string id,
    // such as "ID_USER_TEACHER_TYPE", and not the text itself.
    static void setUserType(const char *typeKey)
    {
        SettingsStore::shared().dicAppSettings().setValue(CustomLocalizedString("ID_USERDETAIL_TYPE"),
                                                          CustomLocalizedString(typeKey));
    }
    // Runs an action and waits until the library has applied one more population. The assertion
    // inside ends this helper alone; the calling test goes on after a timeout and fails there as
    // well.
    template <typename Fn> void nextPopulation(Fn run)
    {
        // Read before the action runs, so a population applied during run() itself also counts.
        const int before = library->populationsApplied();
        run();
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return library->populationsApplied() > before; }));
        // Lets work that is still waiting on the main queue finish before the caller looks at
        // widgets.
        TestSupport::processMainQueue();
    }
    // Goes through the real button, so the library makes and wires the popover as it does for a
    // user. The result can be null, which is why callers assert on it first.
    FilterViewController *openPopover()
    {
        library->btnFilterProducts()->click();
        QApplication::processEvents();
        return library->filterPopover();
    }
    static QVariant rowData(QListView *list, int row, int role = Qt::DisplayRole)
    {
        return list->model()->index(row, 0).data(role);
    }
    static bool ticked(QListView *list, int row) { return rowData(list, row, Qt::CheckStateRole) == Qt::Checked; }
    // The highlight is a role of the categories' model, not a colour read from the screen. The
    // role number has to match the one that model answers to.
    static bool highlighted(QListView *list, int row) { return rowData(list, row, Qt::UserRole + 2).toBool(); }
    // Returns the texts exactly as the labels hold them, in the bar's order. Ordinary options
    // carry a space at each end, as in " Art ".
    static QStringList chipTexts(FiltersScrollView *bar)
    {
        QStringList texts;
        for (CustomFilterCell *chip : bar->chips())
            texts.append(chip->labelFilterTitle().text());
        return texts;
    }
    // The bar after the library's own update, laid out.
    FiltersScrollView *barAfterUpdate()
    {
        // Tests change the selection first and then call this. The bar is asked for after the
        // update, and the events are processed because sizes and scroll ranges are read right
        // afterwards.
        library->updateFilters();
        QApplication::processEvents();
        return library->filtersScrollView();
    }
};

TEST_F(LibraryFilter, PopoverHighlightsTheShownCategoryAndTicksFromTheSelection)
{
    // Chosen before the popover exists, so the tick on row 2 can come from the stored selection
    // alone and not from a click.
    FilterSelection::setChosen(0, 2, true);
    FilterViewController *popover = openPopover();
    ASSERT_NE(popover, nullptr);
    QListView *categories = popover->table1();
    QListView *options = popover->table2();
    EXPECT_TRUE(highlighted(categories, 0));
    EXPECT_FALSE(highlighted(categories, 1));
    EXPECT_EQ(options->model()->rowCount(), 3);
    EXPECT_EQ((QList<bool>{ticked(options, 0), ticked(options, 1), ticked(options, 2)}),
              (QList<bool>{false, false, true}));
    // The download state's title shown by its looked-up text, in any case.
    EXPECT_EQ(rowData(categories, 2).toString(), CustomLocalizedString("ID_DOWNLOAD_FILTER_TITLE_TEXT"));

    // Row heights: one line 44; a long text its measured height + 12.
    EXPECT_EQ(options->visualRect(options->model()->index(0, 0)).height(), 44);
    // The expected height is measured with the same 14 pixel font and the same width, the list's
    // less 50, as the row's text. The 100000 is a height the wrapped text cannot reach, so nothing
    // limits the result.
    QFont font = QApplication::font();
    font.setPixelSize(14);
    const int tall = QFontMetrics(font)
                         .boundingRect(QRect(0, 0, options->width() - 50, 100000), Qt::TextWordWrap, kLongName)
                         .height();
    // A text of 32 would give 32 + 12 = 44, the height of a one-line row. Above that, the next
    // check really tests the taller case.
    ASSERT_GT(tall, 32);
    EXPECT_EQ(options->visualRect(options->model()->index(1, 0)).height(), tall + 12);

    // Category 2: the highlight moves, its options from the top.
    options->verticalScrollBar()->setValue(options->verticalScrollBar()->maximum());
    // The options were scrolled to their end just above, so the zero checked below has to come
    // from the change of category.
    clickListRow(categories, 2);
    EXPECT_FALSE(highlighted(categories, 0));
    EXPECT_TRUE(highlighted(categories, 2));
    EXPECT_EQ(popover->selectedHeaderIndex(), 2);
    ASSERT_EQ(options->model()->rowCount(), 2);
    EXPECT_EQ(rowData(options, 0).toString(), CustomLocalizedString("ID_DOWNLOAD_FILTER_DOWNLOADED_TEXT"));
    EXPECT_EQ(options->verticalScrollBar()->value(), 0);
    // Grade 3 is still chosen, yet nothing is ticked here: a tick belongs to a header and a row
    // together.
    EXPECT_FALSE(ticked(options, 0));
}

// The counter stands in for the library, and its numbers are running totals: 1 after the row
// click, 2 after the first segment, 3 after the second, 4 after Space. Reaching 4 and no more also
// shows that moving between categories and lists tells the delegate nothing.
TEST_F(LibraryFilter, EveryChangeTellsTheDelegateOnceAndKeysWork)
{
    FilterViewController *popover = openPopover();
    ASSERT_NE(popover, nullptr);
    CountingDelegate counter;
    popover->setFilterMenudelegate(&counter);
    QListView *options = popover->table2();

    clickListRow(options, 0);
    EXPECT_EQ(counter.calls, 1);
    EXPECT_TRUE(ticked(options, 0));
    // Chooses all options of the shown category. Row 0 was ticked already, and the order list
    // grows to 3 and not 4, so a chosen option is not entered twice.
    popover->segment(0)->click();
    EXPECT_EQ(counter.calls, 2);
    EXPECT_EQ(FilterState::shared().arrFilterSelectionOrder().get().size(), 3);
    // The other segment takes the choices away again, which leaves the order list empty for the
    // key steps below.
    popover->segment(1)->click();
    EXPECT_EQ(counter.calls, 3);
    EXPECT_TRUE(FilterState::shared().arrFilterSelectionOrder().get().isEmpty());
    EXPECT_FALSE(ticked(options, 0));

    // Down to the next category, Right into its options, Down, Space ticks,
    // Left back to the categories; Escape closes.
    QListView *categories = popover->table1();
    key(categories, Qt::Key_Down);
    EXPECT_EQ(popover->selectedHeaderIndex(), 1);
    key(categories, Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), options);
    // Lands on row 1 of Subject, so Space chooses Art. Its key is then the sole entry in the order
    // list.
    key(options, Qt::Key_Down);
    key(options, Qt::Key_Space);
    EXPECT_EQ(counter.calls, 4);
    EXPECT_TRUE(ticked(options, 1));
    EXPECT_EQ(FilterState::shared().arrFilterSelectionOrder().get(), QStringList{FilterSelection::selectionKey(1, 1)});
    key(options, Qt::Key_Left);
    EXPECT_EQ(QApplication::focusWidget(), categories);
    // Turns null when the popover is destroyed, so the wait below can ask about it without
    // touching a dead object.
    const QPointer<FilterViewController> open(popover);
    key(categories, Qt::Key_Escape);
    EXPECT_TRUE(TestSupport::runMainUntil([&] {
        // Processing events by hand does not by itself carry out deleteLater(), so the deferred
        // deletes are sent explicitly on each turn of the wait.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return open.isNull();
    }));
}

TEST_F(LibraryFilter, SelectControlsAreHiddenOnTheTeachersResources)
{
    setUserType("ID_USER_TEACHER_TYPE");
    // Set before the popover opens: type 1 is the row expected to be ticked when it appears.
    BookshelfManager::singletonInstance()->setSelectedResourceType(1);
    QVariantList categories = FilterSelection::categories();
    // Put in front, so Resources becomes header 0 and is shown on opening, while Grade moves to
    // header 1.
    categories.prepend(category(s("Resources"), s("Resources"),
                                {option(s("Class"), s("true"), s("Class Resources")),
                                 option(s("Teacher"), s("true"), s("Teacher Resources")),
                                 option(s("Mine"), s("true"), s("My Resources"))}));
    setCategories(categories);
    FilterViewController *popover = openPopover();
    ASSERT_NE(popover, nullptr);
    // isHidden() asks whether the widget itself was hidden, so the answer does not depend on the
    // popover's own visibility.
    EXPECT_TRUE(popover->otlLabelTextSelect()->isHidden());
    EXPECT_TRUE(popover->filterSelectionSegmentControl()->isHidden());
    EXPECT_EQ((QList<bool>{ticked(popover->table2(), 0), ticked(popover->table2(), 1), ticked(popover->table2(), 2)}),
              (QList<bool>{false, true, false}));
    // The resources are a single choice: the click moves the tick from row 1 to row 2, and the row
    // number becomes the selected type.
    clickListRow(popover->table2(), 2);
    EXPECT_EQ(BookshelfManager::singletonInstance()->selectedResourceType(), 2u);
    EXPECT_TRUE(ticked(popover->table2(), 2));
    EXPECT_FALSE(ticked(popover->table2(), 1));
    // Header 1 is Grade here, an ordinary category, so the select controls have to come back.
    clickListRow(popover->table1(), 1);
    EXPECT_FALSE(popover->otlLabelTextSelect()->isHidden());
    EXPECT_FALSE(popover->filterSelectionSegmentControl()->isHidden());
}

TEST_F(LibraryFilter, TheSwitchShowsTheSettingAndAFlipStoresSavesAndResizesTheTiles)
{
    const QString hideKey = QString::fromLatin1(SettingsKeys::kHideTitleAndAuthorInfo);
    // The setting says hide and the switch says show, so the two are opposites: "1" is off, "0" is
    // on. With no stored value the switch is on. That case stands last because the second half of
    // the test needs the switch on.
    const struct
    {
        const char *stored;
        bool on;
    } cases[] = {{"1", false}, {"0", true}, {nullptr, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "none");
        if (c.stored)
            SettingsStore::shared().dicAppSettings().setValue(hideKey, s(c.stored));
        else
            SettingsStore::shared().dicAppSettings().remove(hideKey);
        FilterViewController *popover = openPopover();
        ASSERT_NE(popover, nullptr);
        EXPECT_EQ(popover->toggleSwitch()->isChecked(), c.on);
        // Tab reaches the switch, but a click on it does not take the focus.
        EXPECT_EQ(popover->toggleSwitch()->focusPolicy(), Qt::TabFocus);
        const QPointer<FilterViewController> open(popover);
        popover->close();
        // Waits for the old popover to be gone, so the next round gets a new one built from the
        // value just stored.
        TestSupport::runMainUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return open.isNull();
        });
    }

    addProduct(s("1"));
    nextPopulation([] { BookshelfManager::singletonInstance()->updateBookshelf(); });
    LibraryGridView *grid = library->libraryCollectionView();
    // The tile's height while title and author are shown. The first flip must change it and the
    // second must bring it back.
    const int shown = grid->visualRect(grid->model()->index(0, 0)).height();
    FilterViewController *popover = openPopover();
    ASSERT_NE(popover, nullptr);
    ASSERT_TRUE(popover->toggleSwitch()->isChecked());
    CountingDelegate counter;
    popover->setFilterMenudelegate(&counter);
    // Has to be set before the flip, because the file is read back from this path below.
    SettingsStore::shared().setStrAppSettingsPath(DataFolders::shared().dataDownloadPath() + s("/.Settings.plist"));
    popover->toggleSwitch()->click();
    EXPECT_EQ(SettingsStore::shared().dicAppSettings().value(hideKey), s("1"));
    // The settings file is read after this queue has run dry, so the save has finished by then.
    Queues::shared().operationsQueue().drain();
    const auto saved = PropertyList::readDictionary(SettingsStore::shared().strAppSettingsPath());
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->value(hideKey), s("1"));
    // The tiles take their new size through main queue work and a layout pass, so both run before
    // the grid is measured.
    TestSupport::processMainQueue();
    QApplication::processEvents();
    EXPECT_EQ(grid->visualRect(grid->model()->index(0, 0)).size(), TileLayout::tileSize());
    EXPECT_NE(grid->visualRect(grid->model()->index(0, 0)).height(), shown);
    // The selection and the delegate are untouched.
    EXPECT_EQ(counter.calls, 0);
    EXPECT_TRUE(FilterState::shared().arrFilterSelectionOrder().get().isEmpty());
    // Flipping back stores "0" and does not remove the key, and the tile returns to its first
    // height.
    popover->toggleSwitch()->click();
    EXPECT_EQ(SettingsStore::shared().dicAppSettings().value(hideKey), s("0"));
    TestSupport::processMainQueue();
    QApplication::processEvents();
    EXPECT_EQ(grid->visualRect(grid->model()->index(0, 0)).height(), shown);
}

TEST_F(LibraryFilter, ChipsFollowTheChoiceOrderAndRemoveOnlyTheirOwnOption)
{
    // Chosen out of category order on purpose: Subject, Grade, download state. Chips sorted by
    // header would start with " Grade 1 " and fail the check below.
    for (const auto &[h, r] : {std::pair{1, 1}, std::pair{0, 0}, std::pair{2, 0}})
        FilterSelection::setChosen(h, r, true);
    FiltersScrollView *bar = barAfterUpdate();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(chipTexts(bar),
              (QStringList{s(" Art "), s(" Grade 1 "), CustomLocalizedString("ID_DOWNLOAD_FILTER_DOWNLOADED_TEXT")}));
    // Tab reaches the chips; Delete removes the focused one, the order stays.
    window->activateWindow();
    // A widget holds the keyboard focus only in the active window, hence the activation just
    // before.
    bar->chips().at(0)->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(bar->chips().at(0)->hasFocus());
    key(bar->chips().at(0), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), bar->chips().at(1));
    // Removing a chip leads to a new population of the library, so the chips are read after that
    // has been applied.
    nextPopulation([&] { key(bar->chips().at(1), Qt::Key_Delete); });
    EXPECT_EQ(chipTexts(bar), (QStringList{s(" Art "), CustomLocalizedString("ID_DOWNLOAD_FILTER_DOWNLOADED_TEXT")}));
    // Grade had a single chosen option, so its whole entry leaves the query. The keys come in
    // sorted order here, not in the order of choice.
    EXPECT_EQ(FilterState::shared().dicFilterForSQLQuery().snapshot().keys(),
              (QStringList{s("DownloadStatus"), s("subjects")}));

    // A chip whose key has no entry does nothing and tells nobody.
    CountingDelegate counter;
    bar->setDelegate(&counter);
    // Takes away the chip's entry but leaves its key in the order list. The size of 2 below shows
    // that the call then returned without touching the list.
    FilterState::shared().dicFilterSelectionInfo().remove(bar->chips().at(0)->key());
    bar->deselectFilter(bar->chips().at(0)->key());
    EXPECT_EQ(counter.calls, 0);
    EXPECT_EQ(FilterState::shared().arrFilterSelectionOrder().get().size(), 2);
    // The counter is local to this test while the bar belongs to the library, so the delegate is
    // put back before the test goes on.
    bar->setDelegate(library);

    // Names are plain text.
    setCategories({category(s("grade"), s("Grade"), {option(s("<b>bold</b>"), s("1"))})});
    // The categories were just swapped, so the old choices would point into a list that no longer
    // has them.
    FilterSelection::clearAll();
    FilterSelection::setChosen(0, 0, true);
    bar = barAfterUpdate();
    ASSERT_EQ(bar->chips().size(), 1);
    const QStaticText &label = bar->chips().at(0)->labelFilterTitle();
    // QStaticText guesses the format by default and would take the tags as markup. With plain text
    // they are shown as typed.
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_EQ(label.text(), s(" <b>bold</b> "));
}

TEST_F(LibraryFilter, AChipIsRemovedByAClickOnItsButtonOnlyAndByAssistiveTechnology)
{
    for (const auto &[h, r] : {std::pair{1, 1}, std::pair{0, 0}, std::pair{2, 0}})
        FilterSelection::setChosen(h, r, true);
    FiltersScrollView *bar = barAfterUpdate();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->chips().size(), 3);
    // The button: 22 square, 6 before the right end, in the middle of the height.
    CustomFilterCell *chip = bar->chips().at(1);
    // A chip is 30 high, so (30 - 22) / 2 = 4 from the top, and 22 + 6 = 28 back from the right
    // end.
    EXPECT_EQ(chip->btnCrossFilter(), QRect(chip->width() - 28, 4, 22, 22));
    // Sends the press and the release straight to the widget in its own coordinates. The two
    // points are separate so that a release off the button can be played.
    const auto clickAt = [](QWidget *widget, QPoint down, QPoint up) {
        QMouseEvent press(QEvent::MouseButtonPress, down, widget->mapToGlobal(down), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
        // The last but one button argument is the one let go, and the next is what is still held
        // down, which is none.
        QMouseEvent release(QEvent::MouseButtonRelease, up, widget->mapToGlobal(up), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(widget, &release);
    };
    // On the text, or pressed on the button and released off it: nothing.
    const QPoint cross = chip->btnCrossFilter().center();
    // The point (20, 15) is on the text in any chip: the narrowest is 60 wide, so its button
    // starts at 60 - 28 = 32.
    const struct
    {
        const char *name;
        QPoint down, up;
    } misses[] = {{"the text", {20, 15}, {20, 15}}, {"released off the button", cross, {20, 15}}};
    for (const auto &miss : misses) {
        SCOPED_TRACE(miss.name);
        clickAt(chip, miss.down, miss.up);
        // Gives a wrongly started removal the time to take effect before the chips are counted.
        TestSupport::processMainQueue();
        QApplication::processEvents();
        EXPECT_EQ(bar->chips().size(), 3);
    }
    // On the button: its own option goes.
    nextPopulation([&] { clickAt(chip, cross, cross); });
    EXPECT_EQ(chipTexts(bar), (QStringList{s(" Art "), CustomLocalizedString("ID_DOWNLOAD_FILTER_DOWNLOADED_TEXT")}));

    // Assistive technology: the chip is named by its whole title; its child,
    // the button, removes it when pressed.
    QAccessibleInterface *shown = QAccessible::queryAccessibleInterface(bar->chips().at(1));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(QAccessible::Name), CustomLocalizedString("ID_DOWNLOAD_FILTER_DOWNLOADED_TEXT"));
    ASSERT_EQ(shown->childCount(), 1);
    QAccessibleInterface *button = shown->child(0);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->role(), QAccessible::Button);
    // The chip and its button have to agree both ways, child to parent and parent to child, since
    // assistive tools walk the tree in either direction.
    EXPECT_EQ(shown->indexOfChild(button), 0);
    EXPECT_EQ(button->parent(), shown);
    // childAt() takes screen coordinates, so the button's middle is mapped from the chip to the
    // screen first.
    const QPoint globalCross = bar->chips().at(1)->mapToGlobal(bar->chips().at(1)->btnCrossFilter().center());
    EXPECT_EQ(shown->childAt(globalCross.x(), globalCross.y()), button);
    ASSERT_NE(button->actionInterface(), nullptr);
    nextPopulation([&] { button->actionInterface()->doAction(QAccessibleActionInterface::pressAction()); });
    EXPECT_EQ(chipTexts(bar), QStringList{s(" Art ")});
}

TEST_F(LibraryFilter, ChipSizes)
{
    // The width is the text's advance plus 45, held between 60 and 400. One "x" stays under 60 and
    // 300 wide letters go over 400, so these two lines check the limits; the last one checks the
    // sum between them.
    EXPECT_EQ(CustomFilterCell::chipSize(s("x")), QSize(60, 30));
    EXPECT_EQ(CustomFilterCell::chipSize(QString(300, QLatin1Char('W'))), QSize(400, 30));
    QFont font = QApplication::font();
    font.setPixelSize(14);
    const QString middle = s(" Grade 3 and 4 ");
    EXPECT_EQ(CustomFilterCell::chipSize(middle).width(), QFontMetrics(font).horizontalAdvance(middle) + 45);
}

TEST_F(LibraryFilter, TheStripScrollsInStepsAndShowsItsEndAfterAReload)
{
    QVariantList many;
    for (int i = 0; i < 20; ++i)
        many.append(option(QString(s("Option number ") + QString::number(i)), QString::number(i)));
    setCategories({category(s("grade"), s("Grade"), many)});
    // Selecting all twenty makes twenty chips, far more than the bar can show at once.
    FilterSelection::selectAll(0);
    FiltersScrollView *bar = barAfterUpdate();
    ASSERT_NE(bar, nullptr);
    QScrollBar *scroll = bar->scrollViewFilters()->horizontalScrollBar();
    // The checks below scroll to positions up to 450 and need room for a full step, so the range
    // has to be long enough for them to mean anything.
    ASSERT_GT(scroll->maximum(), 700);
    // Laid out: at its right end, where the last chosen chip is.
    EXPECT_EQ(scroll->value(), scroll->maximum());

    // A step is 200 and stops at the left end: 450 goes to 250, while 150 would go to -50 and ends
    // at 0.
    const struct
    {
        int from, to;
    } lefts[] = {{0, 0}, {150, 0}, {450, 250}};
    for (const auto &c : lefts) {
        scroll->setValue(c.from);
        bar->btnLeftDirectionScroll()->click();
        EXPECT_EQ(scroll->value(), c.to) << c.from;
    }
    scroll->setValue(0);
    bar->btnRightDirectionScroll()->click();
    EXPECT_EQ(scroll->value(), 200);
    // Only 50 are left here, less than one step, so the click ends at the maximum.
    scroll->setValue(scroll->maximum() - 50);
    bar->btnRightDirectionScroll()->click();
    EXPECT_EQ(scroll->value(), scroll->maximum());

    // A strip no wider than the bar: the right button leaves it where it is.
    FilterSelection::clearAll();
    FilterSelection::setChosen(0, 0, true);
    bar = barAfterUpdate();
    // The scroll bar was taken from the strip before the update, so this also relies on the
    // library keeping the same bar. Its range drops to 0 once the single chip is laid out.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return scroll->maximum() == 0; }));
    bar->btnRightDirectionScroll()->click();
    EXPECT_EQ(scroll->value(), 0);

    // The strip beside its chip shows the bar's colour, as the bar's edge does.
    const QImage shot = bar->grab().toImage();
    const QRect strip = bar->scrollViewFilters()->geometry();
    // Makes sure that the sampled point near the strip's right end lies beside the chip and not on
    // it.
    ASSERT_LT(bar->chips().at(0)->width() + 10, strip.width());
    EXPECT_EQ(shot.pixelColor(strip.right() - 5, bar->height() / 2), shot.pixelColor(2, bar->height() / 2));
}

TEST_F(LibraryFilter, ClearAllSyncAndSignOutEmptyTheBar)
{
    addProduct(s("1"));
    nextPopulation([] { BookshelfManager::singletonInstance()->updateBookshelf(); });
    // The height of this box is what the grid must fill once the bar is hidden.
    QWidget *content = library->findChild<QWidget *>(s("boxLibraryContent"));
    const struct
    {
        const char *name;
        std::function<void(FiltersScrollView *)> empty;
    } cases[] = {
        {"clear all", [](FiltersScrollView *bar) { bar->btnClearAllFilters()->click(); }},
        {"a sync starts",
         [](FiltersScrollView *) {
             // All three parts of the filter state are emptied before the library is told, so its
             // update finds no filter left.
             FilterState &state = FilterState::shared();
             state.dicFilterSelectionInfo().clear();
             state.arrFilterSelectionOrder().set({});
             state.dicFilterForSQLQuery().clear();
             SyncManager::operations().updateLibraryFilters();
         }},
        {"sign-out", [](FiltersScrollView *) { SessionReset::clearUserValuesAndFilters(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Two chips from two categories again in each round, as the case before has emptied the
        // selection.
        FilterSelection::setChosen(0, 0, true);
        FilterSelection::setChosen(1, 0, true);
        FiltersScrollView *bar = barAfterUpdate();
        ASSERT_TRUE(bar && bar->isVisible());
        EXPECT_EQ(bar->btnClearAllFilters()->text(), CustomLocalizedString("ID_FILTER_CLEAR_ALL"));
        // A folder is set open, so the empty id checked below shows that the change of filters led
        // back to the top level.
        BookshelfManager::singletonInstance()->setCurrentFolderParentId(s("40"));
        c.empty(bar);
        // Reloaded by hand, so the chips match the state in all three cases, whether or not the
        // case refreshed the bar itself.
        bar->reloadData();
        QApplication::processEvents();
        EXPECT_TRUE(bar->chips().isEmpty());
        EXPECT_TRUE(FilterState::shared().dicFilterForSQLQuery().isEmpty());
        // Sign-out clears values here and is not asked to hide the bar or leave the folder, so
        // those checks cover the other two cases.
        if (QString(s(c.name)) != s("sign-out")) {
            EXPECT_FALSE(bar->isVisible());
            EXPECT_EQ(library->libraryCollectionView()->height(), content->height());
            EXPECT_EQ(BookshelfManager::singletonInstance()->currentFolderParentId(), QString());
        }
        // Work left over from this case runs now and does not land in the next one.
        TestSupport::processMainQueue();
    }
}

TEST_F(LibraryFilter, TheSharedPopoverHolder)
{
    QWidget *first = library->btnFilterProducts();
    QWidget *second = library->libraryCollectionView();
    // Releasing an empty holder changes nothing.
    LibraryFilterPopover::releaseSharedInstance();
    // Weak pointers throughout, because a popover can be deleted by its own close or when another
    // takes its place.
    QPointer<LibraryFilterPopover> a = LibraryFilterPopover::sharedInstanceOfType(1, first);
    ASSERT_FALSE(a.isNull());
    EXPECT_EQ(a->popoverDesignType(), 1);
    EXPECT_EQ(a->sourceView(), first);
    EXPECT_EQ(LibraryFilterPopover::sharedInstance(), a.data());
    EXPECT_TRUE(a->popoverShouldClose());
    a->show();
    ASSERT_TRUE(a->isVisible());

    // A second one while the first is shown: the first closes.
    QPointer<LibraryFilterPopover> b = LibraryFilterPopover::sharedInstanceOfType(2, second);
    ASSERT_FALSE(b.isNull());
    EXPECT_NE(b.data(), a.data());
    // Either outcome will do: the first popover may be deleted already, or closed and still
    // waiting for deletion.
    EXPECT_TRUE(a.isNull() || !a->isVisible());
    // The holder makes the popover but leaves showing it to the caller.
    EXPECT_FALSE(b->isVisible());
    EXPECT_EQ(b->popoverDesignType(), 2);
    EXPECT_EQ(b->sourceView(), second);
    EXPECT_EQ(LibraryFilterPopover::sharedInstance(), b.data());

    // After a close, a new one.
    b->show();
    b->close();
    // A closed popover is deleted later through the event loop. Sending the deferred deletes now
    // lets the check on b below see it gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QPointer<LibraryFilterPopover> c = LibraryFilterPopover::sharedInstance();
    EXPECT_NE(c.data(), nullptr);
    EXPECT_TRUE(b.isNull());
    // The holder lets go of c, so the next request has to give another popover.
    LibraryFilterPopover::releaseSharedInstance();
    LibraryFilterPopover *d = LibraryFilterPopover::sharedInstance();
    EXPECT_NE(d, c.data());
    // Released before the delete, so the holder does not keep a pointer to d. The popover is still
    // the test's to delete after the release.
    LibraryFilterPopover::releaseSharedInstance();
    delete d;
    // If c has gone already, the weak pointer gives null and the delete does nothing.
    delete c.data();
}

} // namespace
