// The bookshelf's controls as real widgets over a seeded product database:
// which controls the tenant's switches show, sort, search as you type, the
// filter popover and the chip bar, and the keyboard.
#include "LibraryFixture.h"
#include "Screenshots.h"

#include "ListClicks.h"
#include "core/services/FilterServices.h"
#include "core/state/FilterState.h"
#include "ui/bookshelf/filter/FilterViewController.h"
#include "ui/bookshelf/filter/FiltersScrollView.h"
#include "ui/common/FocusMark.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <functional>

namespace {

// Drives the library screen as a user would and checks the shelf, the pop-up, the chips and the
// focus that result. A test writes switches and the user type to the settings store, has the
// screen apply them through featureConfigurations() or reloadViewsOnFeatureUpdate(), then acts on
// a control inside nextPopulation(), which returns once the queried list has been shown. The
// filter selection lives in the FilterState singleton, so it is emptied both before and after each
// test. Settings changed without applying them afterwards leave the controls as they were.
class LibraryControls : public LibraryFixture
{
protected:
    void SetUp() override
    {
        // The base set-up makes the screen; the filter state is emptied after it, so a selection
        // kept in the singleton cannot narrow the first query of a test.
        LibraryFixture::SetUp();
        FilterState::shared().dicFilterSelectionInfo().clear();
        FilterState::shared().arrFilterSelectionOrder().set({});
        FilterState::shared().dicFilterForSQLQuery().clear();
    }
    void TearDown() override
    {
        // Emptied while the fixture is still up: the selection, its order and the SQL part are
        // three separate stores, and one left filled would reach the next test.
        FilterState::shared().dicFilterSelectionInfo().clear();
        FilterState::shared().arrFilterSelectionOrder().set({});
        FilterState::shared().dicFilterForSQLQuery().clear();
        LibraryFixture::TearDown();
    }

    // Stores the switch as the text "true" or "false" inside a map, not as a bool. The controls
    // change once the screen applies its configuration again.
    static void setSwitch(const char *feature, bool on)
    {
        SettingsStore::shared().dicBookshelfConfigParamInfo().setValue(
            s(feature), QVariantMap{{s("visibilty"), on ? s("true") : s("false")}});
    }
    static void setUserType(const char *roleKey)
    {
        // Key and value are both localized texts, so the role is stored as the wording the
        // resource key stands for, not as the key itself.
        SettingsStore::shared().dicAppSettings().setValue(CustomLocalizedString("ID_USERDETAIL_TYPE"),
                                                          CustomLocalizedString(roleKey));
    }
    // The sort key the manager holds, which the tests compare with the pop-up's index, since the
    // two are kept in different places.
    static QString sortKey() { return BookshelfManager::singletonInstance()->bookShelfDataDefaultSortType(); }
    static QStringList items(QComboBox *box)
    {
        QStringList result;
        for (int i = 0; i < box->count(); ++i)
            result.append(box->itemText(i));
        return result;
    }
    // Three products: titles out of order, "Banana" the newest, "cherry" the
    // only one downloaded.
    void seedShelf()
    {
        // Sets the title order before any row exists, so the first population comes as 2, 1, 3
        // (apple, Banana, cherry) whatever key was in force earlier.
        BookshelfManager::singletonInstance()->setBookShelfDataDefaultSortType(
            CustomLocalizedString("ID_LABEL_OPTIONS_MENU_TITLE"));
        addProduct(s("1"), {{s("title"), s("Banana")}, {s("author"), s("Zed")}});
        addProduct(s("2"), {{s("title"), s("apple")}, {s("author"), s("Zed")}});
        addProduct(s("3"), {{s("title"), s("cherry")}, {s("author"), s("Zed")}, {s("isProductDownloaded"), s("true")}});
        // The store stamps rows with the current time; the dates are set after.
        for (const auto &[id, date] :
             {std::pair{s("1"), s("2026-03-01 10:00:00")}, std::pair{s("2"), s("2026-01-01 10:00:00")},
              std::pair{s("3"), s("2026-02-01 10:00:00")}}) {
            // Declared before the connection and the statement, so it is destroyed after both: the
            // database work on this thread stays allowed until they are closed, and the permission
            // ends with each turn of the loop.
            const Sqlite::MainThreadAllowance onTestThread;
            Sqlite::Connection c = raw();
            Sqlite::Statement update = c.prepare(s("UPDATE Products SET ModifiedDate = ? WHERE ProductId = ?"));
            // The list follows the order of the question marks, date first and then id. A failed
            // assertion leaves seedShelf() alone, not the test that called it.
            ASSERT_TRUE(update.isValid() && update.bindAll(QStringList{date, id}));
            // Binding only fills in the values; this step runs the UPDATE, which gives back no
            // row.
            update.next();
        }
    }
    // Waits until the next population is shown after run().
    template <typename Fn> void nextPopulation(Fn run)
    {
        // Read before run(), so a population applied during run() itself counts too. The counter
        // is watched rather than the list, because a query may give the same products again and
        // would then look as if nothing had happened.
        const int before = library->populationsApplied();
        run();
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return library->populationsApplied() > before; }));
        // Lets work posted along with the population finish, so the caller's checks see the
        // settled screen.
        TestSupport::processMainQueue();
    }
    // Sends a key press that carries just its text. The line edit inserts it and emits textEdited,
    // as for a real key, which setText() would not do; each call is therefore one edit.
    void typeCharacter(QChar c)
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(library->searchFieldLibraryProducts(), &press);
    }
    // QRect::right() is x + width - 1, so one is added to get the true edge: a box at x 100 and
    // 200 wide has right() 299 and gives 300 here.
    int searchBoxRight() const { return library->searchBox()->geometry().right() + 1; }
};

// Runs a table of roles and switches through featureConfigurations(). Learners follow the student
// sort switch and both teacher types the teacher one; with the other switch alone, the pop-up and
// the key stay as they were. Where the sort applies, the list is rebuilt from the title, theme and
// recent switches in that order.
TEST_F(LibraryControls, FeatureConfigurationBySwitchesAndUserType)
{
    const QString title = CustomLocalizedString("ID_LABEL_OPTIONS_MENU_TITLE");
    const QString theme = CustomLocalizedString("ID_LABEL_OPTIONS_MENU_THEME");
    const QString recent = CustomLocalizedString("ID_LABEL_OPTIONS_MENU_RECENT");
    const QString untouched = s("untouched");
    struct Row
    {
        const char *user;
        bool studentSort, teacherSort, titleOn, themeOn, recentOn;
        QStringList items; // {untouched} when left as it was
        // The key in force afterwards: the first item offered, or empty when the sort applies but
        // no item is switched on, as in the fourth row.
        QString key;
        // True in the rows that offer two items or more. With a single item the key is still set,
        // but the pop-up and its label stay hidden.
        bool shown;
    } rows[] = {
        {"ID_USER_LEARNER_TYPE", true, false, true, false, false, {title}, title, false},
        {"ID_USER_LEARNER_TYPE", false, true, true, true, true, {untouched}, untouched, false},
        {"ID_USER_TEACHER_TYPE", true, false, true, true, true, {untouched}, untouched, false},
        {"ID_USER_TEACHER_TYPE", false, true, false, false, false, {}, QString(), false},
        {"ID_USER_TEACHER_TYPE", false, true, false, true, true, {theme, recent}, theme, true},
        {"ID_USER_IND_TEACHER_TYPE", false, true, true, true, true, {title, theme, recent}, title, true},
        {"ID_USER_LEARNER_TYPE", true, false, false, false, true, {recent}, recent, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.user) + (row.studentSort ? " student-sort" : "") +
                     (row.teacherSort ? " teacher-sort" : "") + " items " +
                     row.items.join(QLatin1Char(',')).toStdString());
        setUserType(row.user);
        setSwitch("StudentSortByVisibility", row.studentSort);
        setSwitch("TeacherSortByVisibility", row.teacherSort);
        setSwitch("TitleSortVisibilty", row.titleOn);
        setSwitch("ProductOrderSortVisibilty", row.themeOn);
        setSwitch("RecentSortVisibilty", row.recentOn);
        // Puts a marker in the pop-up and, below, in the manager's key, so that "left alone" can
        // be told from "rebuilt". Without the clear, items of the previous row would still be in
        // the list.
        library->btnSortOptionsLibraryProducts()->clear();
        library->btnSortOptionsLibraryProducts()->addItem(untouched);
        BookshelfManager::singletonInstance()->setBookShelfDataDefaultSortType(untouched);

        library->featureConfigurations();

        EXPECT_EQ(items(library->btnSortOptionsLibraryProducts()), row.items);
        EXPECT_EQ(sortKey(), row.key);
        EXPECT_EQ(library->btnSortOptionsLibraryProducts()->isVisible(), row.shown);
        EXPECT_EQ(library->labelSortByProducts()->isVisible(), row.shown);
        // The search box ends 10 pixels before the sort label when that is shown, otherwise 10
        // pixels before the screen's right edge. With the label at x 800, the edge is 790.
        if (row.shown)
            EXPECT_EQ(searchBoxRight(), library->labelSortByProducts()->x() - 10);
        else
            EXPECT_EQ(searchBoxRight(), library->width() - 10);
    }

    // Search and filter switches hide their controls; the box keeps its place.
    setUserType("ID_USER_TEACHER_TYPE");
    setSwitch("TeacherSortByVisibility", true);
    // The last row of the table left the recent switch on and the theme switch off, so title makes
    // the second item and the sort label is shown for the edge checks below.
    setSwitch("TitleSortVisibilty", true);
    setSwitch("SearchVisibilty", false);
    setSwitch("FiltersVisibilty", false);
    library->featureConfigurations();
    EXPECT_TRUE(library->searchBox()->isHidden());
    EXPECT_TRUE(library->btnFilterProducts()->isHidden());
    EXPECT_EQ(searchBoxRight(), library->labelSortByProducts()->x() - 10);
    setSwitch("SearchVisibilty", true);
    setSwitch("FiltersVisibilty", true);
    library->featureConfigurations();
    EXPECT_TRUE(library->searchBox()->isVisible());
    EXPECT_TRUE(library->btnFilterProducts()->isVisible());

    // The edge rule holds when the window changes size.
    window->resize(1200, 760);
    // The resize reaches the layout through events, so both queues are run before the edge is
    // measured again.
    TestSupport::processMainQueue();
    QApplication::processEvents();
    EXPECT_EQ(searchBoxRight(), library->labelSortByProducts()->x() - 10);
}

// Follows the sort key through its two holders, the manager and the pop-up: a choice by the user,
// the rebuild after a synchronisation, a reload, and a key the pop-up does not know.
TEST_F(LibraryControls, SortChoiceRequeriesAndThePopUpShowsTheKeyInForce)
{
    setUserType("ID_USER_TEACHER_TYPE");
    setSwitch("TeacherSortByVisibility", true);
    setSwitch("TitleSortVisibilty", true);
    setSwitch("RecentSortVisibilty", true);
    seedShelf();
    // The sync's feature update reaches the real screen.
    library->reloadViewsOnFeatureUpdate();
    QComboBox *sort = library->btnSortOptionsLibraryProducts();
    // Title is at index 0 and recent at index 1; the indexes used below depend on this.
    ASSERT_EQ(sort->count(), 2);
    nextPopulation([] { BookshelfManager::singletonInstance()->updateBookshelf(); });
    // Letter case does not count: apple, Banana, cherry. An order by character code would put the
    // capital B first and give 1, 2, 3.
    EXPECT_EQ(library->arrProductList(), (QStringList{s("2"), s("1"), s("3")}));

    nextPopulation([&] {
        sort->setCurrentIndex(1);
        // QComboBox emits activated only when the user chooses, so setting the index alone would
        // not start the query.
        Q_EMIT sort->activated(1);
    });
    EXPECT_EQ(sortKey(), CustomLocalizedString("ID_LABEL_OPTIONS_MENU_RECENT"));
    // Newest first by the seeded dates: March (1), February (3), January (2).
    EXPECT_EQ(library->arrProductList(), (QStringList{s("1"), s("3"), s("2")}));
    EXPECT_EQ(sort->currentIndex(), 1);
    // The end of a synchronisation rebuilds the pop-up at its first item.
    library->reloadViewsOnFeatureUpdate();
    EXPECT_EQ(sort->currentIndex(), 0);
    EXPECT_EQ(sortKey(), CustomLocalizedString("ID_LABEL_OPTIONS_MENU_TITLE"));
    // Chooses recent again, so the reload below has a choice to undo; with title already in force
    // its check would prove nothing.
    nextPopulation([&] {
        sort->setCurrentIndex(1);
        Q_EMIT sort->activated(1);
    });

    // A reload restores the tenant's default: pop-up and order agree again.
    nextPopulation([] { BookshelfManager::singletonInstance()->reloadBookshelf(); });
    EXPECT_EQ(library->arrProductList(), (QStringList{s("2"), s("1"), s("3")}));
    EXPECT_EQ(sort->currentIndex(), 0);
    // A key the pop-up does not offer shows blank.
    setSwitch("TitleSortVisibilty", false);
    setSwitch("ProductOrderSortVisibilty", true);
    nextPopulation([] { BookshelfManager::singletonInstance()->reloadBookshelf(); });
    // The same switches gave the theme key in the table above, where the first item wins; a reload
    // settles on recent instead. Recent is at index 1 in the old list of title and recent as well
    // as in one of theme and recent.
    EXPECT_EQ(sortKey(), CustomLocalizedString("ID_LABEL_OPTIONS_MENU_RECENT"));
    EXPECT_EQ(sort->currentIndex(), 1);
    BookshelfManager::singletonInstance()->setBookShelfDataDefaultSortType(s("Lexile Level"));
    // updateBookshelf() is used because it queries with the key as it stands, while a reload would
    // put a default in its place.
    nextPopulation([] { BookshelfManager::singletonInstance()->updateBookshelf(); });
    // An index of -1 is QComboBox's state for no selection.
    EXPECT_EQ(sort->currentIndex(), -1);
}

// Separates edits by the user, which query once each, from text set by the program, which does
// not. The field's text and librarySearchText() are checked apart, because the second follows
// edits alone.
TEST_F(LibraryControls, SearchAsYouTypeQueriesEachEditAndDismissEmptiesWithoutAQuery)
{
    seedShelf();
    addProduct(s("4"), {{s("title"), s("O'Brien's 100% apricots")}, {s("author"), s("Zed")}});
    nextPopulation([] { BookshelfManager::singletonInstance()->updateBookshelf(); });
    ASSERT_EQ(library->arrProductList().size(), 4);
    QLineEdit *field = library->searchFieldLibraryProducts();
    field->setFocus();

    // Three letters, three queries in order, each with the text so far.
    QList<QStringList> shown;
    for (const QChar c : s("apr")) {
        // Each letter waits for its own population before the next is typed, so the three results
        // are recorded in order and not merged.
        nextPopulation([&] { typeCharacter(c); });
        shown.append(library->arrProductList());
    }
    // "a" is in apple, Banana and the apricots title, "ap" in apple and apricots, "apr" in
    // apricots alone; cherry has none of them.
    EXPECT_EQ(shown, (QList<QStringList>{{s("2"), s("1"), s("4")}, {s("2"), s("4")}, {s("4")}}));
    EXPECT_EQ(library->librarySearchText(), s("apr"));

    // Quotes and percent signs are plain text, and an injection finds nothing
    // (each a paste: one edit).
    for (const auto &[term, expected] :
         {std::pair{s("O'Brien"), QStringList{s("4")}}, std::pair{s("100%"), QStringList{s("4")}},
          std::pair{s("x' OR '1'='1"), QStringList{}}}) {
        // Setting the text and emitting textEdited once stands for a paste, so a long term makes
        // one query instead of one per letter.
        nextPopulation([&] {
            field->setText(term);
            Q_EMIT field->textEdited(term);
        });
        EXPECT_EQ(library->arrProductList(), expected) << term.toStdString();
    }

    // Deleting the last character queries without restriction.
    field->setText(s("a"));
    // The "a" above was set without a query, so the population awaited here can come only from the
    // backspace that empties the field.
    nextPopulation([&] {
        QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(field, &backspace);
    });
    EXPECT_EQ(library->librarySearchText(), QString());
    EXPECT_EQ(library->arrProductList().size(), 4);

    // Text set by the program queries nothing; the sync start empties the
    // field and the term, still without a query.
    field->setText(s("che"));
    // The cursor is at the end after setText(), so the typed letter makes "cher" and one query,
    // which leaves cherry.
    nextPopulation([&] { typeCharacter(QLatin1Char('r')); });
    EXPECT_EQ(library->arrProductList(), QStringList{s("3")});
    // Taken before the synchronisation starts; the comparison at the end covers both the emptying
    // of the field and the text set after it.
    const int populations = library->populationsApplied();
    BookshelfManager::singletonInstance()->startSyncViewAnimation();
    TestSupport::processMainQueue();
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(library->librarySearchText(), QString());
    EXPECT_FALSE(field->hasFocus());
    field->setText(s("apple"));
    TestSupport::processMainQueue();
    EXPECT_EQ(library->populationsApplied(), populations);
    EXPECT_EQ(library->librarySearchText(), QString());
}

// Follows one filter from the popover to the chip bar, the grid's geometry and the query, then
// takes it back through the chips. The open folder is set to "40" twice, so that each return to
// the root can be seen.
TEST_F(LibraryControls, FilterPopoverChipsAndTheGridBelowThem)
{
    setUserType("ID_USER_LEARNER_TYPE");
    setSwitch("FiltersVisibilty", true);
    FilterState::shared().setDicFilterInfo(FilterServices::filterDataFromReply(std::nullopt));
    seedShelf();
    library->featureConfigurations();
    nextPopulation([] { BookshelfManager::singletonInstance()->updateBookshelf(); });
    QWidget *content = library->findChild<QWidget *>(s("boxLibraryContent"));
    ASSERT_NE(content, nullptr);
    const int fullHeight = library->libraryCollectionView()->height();
    // With no chip the grid fills the content box; this is the state the end of the test must come
    // back to.
    EXPECT_EQ(fullHeight, content->height());

    // The popover opens under the button, 600 high, once.
    QPushButton *button = library->btnFilterProducts();
    button->click();
    // A QPointer turns null when the object is deleted, which is how the wait further down sees
    // that the popover is gone.
    QPointer<FilterViewController> popover = library->filterPopover();
    ASSERT_FALSE(popover.isNull());
    EXPECT_TRUE(popover->isVisible());
    EXPECT_TRUE(popover->windowFlags().testFlag(Qt::Popup));
    EXPECT_EQ(popover->height(), 600);
    EXPECT_EQ(popover->geometry().topLeft(), button->mapToGlobal(QPoint(0, button->height())));
    // The delegate is stored as a pointer to a base class, which may differ in address from the
    // library pointer, so the cast picks the same base before comparing.
    EXPECT_EQ(popover->filterMenudelegate(), static_cast<FilterMenuViewControllerDelegate *>(library));
    library->btnFilterProductsPressed();
    // Pressing again while the popover is open keeps the same object instead of stacking a second
    // one.
    EXPECT_EQ(library->filterPopover(), popover.data());

    // An option changed: a chip, the grid below the bar, the shelf narrowed,
    // back at the root.
    BookshelfManager::singletonInstance()->setCurrentFolderParentId(s("40"));
    QListView *options = popover->table2();
    // The two rows are the downloaded option and its counterpart; row 0 is the one whose chip text
    // is checked below.
    ASSERT_EQ(options->model()->rowCount(), 2);
    nextPopulation([&] { clickListRow(options, 0); });
    FiltersScrollView *bar = library->filtersScrollView();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    ASSERT_EQ(bar->chips().size(), 1);
    EXPECT_EQ(bar->chips().at(0)->labelFilterTitle().text(),
              CustomLocalizedString("ID_DOWNLOAD_FILTER_DOWNLOADED_TEXT"));
    // Product 3 is the one seeded as downloaded.
    EXPECT_EQ(library->arrProductList(), QStringList{s("3")});
    EXPECT_EQ(BookshelfManager::singletonInstance()->currentFolderParentId(), QString());
    // The new bar's layout is done through events; measured earlier, the grid could still have its
    // full height.
    QApplication::processEvents();
    EXPECT_EQ(bar->geometry(), QRect(0, 0, content->width(), 50));
    EXPECT_EQ(library->libraryCollectionView()->geometry().top(), 50);
    // The bar takes its 50 pixels from the grid: a content box 600 high leaves 550.
    EXPECT_EQ(library->libraryCollectionView()->height(), content->height() - 50);

    // Both options: two chips in the order chosen, every product again.
    nextPopulation([&] { clickListRow(options, 1); });
    EXPECT_EQ(bar->chips().size(), 2);
    EXPECT_EQ(library->arrProductList().size(), 3);

    // A click outside closes the popover.
    QMouseEvent outside(QEvent::MouseButtonPress, QPointF(-20, -20), popover->mapToGlobal(QPointF(-20, -20)),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The point lies 20 pixels left of and above the popover. It is sent to the popover itself,
    // because Qt gives an open popup the mouse presses made outside it.
    QApplication::sendEvent(popover, &outside);
    EXPECT_TRUE(TestSupport::runMainUntil([&] {
        // An object given to deleteLater() goes when its DeferredDelete event is delivered, which
        // plain event processing may hold back, so each check delivers those events itself.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return popover.isNull();
    }));

    // The chips' remove buttons: the last one removed hides the bar, the grid
    // takes the full height, the root again, and the shelf is queried.
    nextPopulation([&] { clickRemove(bar->chips().at(1)); });
    // Without the second chip the downloaded filter alone is left, and with it product 3.
    EXPECT_EQ(library->arrProductList(), QStringList{s("3")});
    BookshelfManager::singletonInstance()->setCurrentFolderParentId(s("40"));
    nextPopulation([&] { clickRemove(bar->chips().at(0)); });
    QApplication::processEvents();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(FilterState::shared().dicFilterForSQLQuery().isEmpty());
    EXPECT_EQ(library->libraryCollectionView()->height(), content->height());
    EXPECT_EQ(BookshelfManager::singletonInstance()->currentFolderParentId(), QString());
    EXPECT_EQ(library->arrProductList().size(), 3);
}

// A click as the window dispatches it: to the widget under the pointer at a
// point of `widget`, whatever lies over it there.
void clickAsUser(QWidget *widget, QPoint at)
{
    QWidget *window = widget->window();
    const QPoint inWindow = widget->mapTo(window, at);
    // childAt() gives the topmost child at the point and passes over widgets transparent to the
    // mouse. A label covering the target and taking the mouse would get the click instead, and the
    // caller's wait for a population would fail. It is null where no child lies.
    QWidget *under = window->childAt(inWindow);
    ASSERT_NE(under, nullptr);
    // The receiver may not be the widget asked for, so the point is converted to its own
    // coordinates.
    const QPoint local = under->mapFrom(window, inWindow);
    const QPoint global = window->mapToGlobal(inWindow);
    QMouseEvent down(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(under, &down);
    // On release the left button is the cause but no longer held, hence NoButton as the state,
    // unlike the press above.
    QMouseEvent up(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(under, &up);
}

// An empty shelf shows a message over the chip bar, so the ways to clear the filter must still
// take a click there. Both go through the same steps, and each pass sets the filter anew because
// the one before cleared it.
TEST_F(LibraryControls, AnEmptiedFilterIsClearedByItsChipAndByClearAll)
{
    setUserType("ID_USER_LEARNER_TYPE");
    setSwitch("FiltersVisibilty", true);
    FilterState::shared().setDicFilterInfo(FilterServices::filterDataFromReply(std::nullopt));
    // Nothing downloaded: "Downloaded" empties the shelf.
    addProduct(s("1"), {{s("title"), s("Banana")}});
    addProduct(s("2"), {{s("title"), s("apple")}});
    library->featureConfigurations();
    nextPopulation([] { BookshelfManager::singletonInstance()->updateBookshelf(); });
    ASSERT_EQ(library->arrProductList().size(), 2);

    const struct
    {
        const char *name;
        const char *shot;
        // The control and the point of it clicked.
        std::function<std::pair<QWidget *, QPoint>(FiltersScrollView *)> control;
    } clears[] = {
        {"the chip's remove button", "emptied-filter-cleared-by-chip.png",
         [](FiltersScrollView *bar) -> std::pair<QWidget *, QPoint> {
             // value(0) gives null for an empty list where at(0) would stop the program, so a
             // missing chip is reported by the assertion on the control.
             CustomFilterCell *chip = bar->chips().value(0);
             // The remove button is a rectangle inside the chip, not a widget, so the chip is the
             // target and the rectangle's centre the point.
             return {chip, chip ? chip->btnCrossFilter().center() : QPoint()};
         }},
        {"Clear all", "emptied-filter-cleared-by-clear-all.png",
         [](FiltersScrollView *bar) -> std::pair<QWidget *, QPoint> {
             QWidget *button = bar->findChild<QPushButton *>(s("btnClearAll"));
             return {button, button ? button->rect().center() : QPoint()};
         }},
    };
    for (const auto &clear : clears) {
        SCOPED_TRACE(clear.name);
        library->btnFilterProducts()->click();
        QPointer<FilterViewController> popover = library->filterPopover();
        ASSERT_FALSE(popover.isNull());
        nextPopulation([&] { clickListRow(popover->table2(), 0); });
        // A press while the popover is open keeps the old one, so it is closed here and the second
        // pass can open its own.
        popover->close();
        QApplication::processEvents();
        ASSERT_TRUE(library->arrProductList().isEmpty());
        TestSupport::processMainQueue();
        ASSERT_TRUE(library->labelNoContentAvailable()->isVisible());
        FiltersScrollView *bar = library->filtersScrollView();
        ASSERT_TRUE(bar && bar->isVisible());
        saveScreenshot(window.get(), "emptied-filter.png");
        const auto [control, at] = clear.control(bar);
        ASSERT_NE(control, nullptr);
        // The empty message lies over the content box, the bar included.
        nextPopulation([&] { clickAsUser(control, at); });
        EXPECT_EQ(library->arrProductList().size(), 2);
        EXPECT_TRUE(FilterState::shared().dicFilterForSQLQuery().isEmpty());
        TestSupport::processMainQueue();
        EXPECT_FALSE(library->labelNoContentAvailable()->isVisible());
        // The message and the bar are hidden by separate steps, so events are run once more before
        // the bar is checked.
        QApplication::processEvents();
        EXPECT_FALSE(bar->isVisible());
        saveScreenshot(window.get(), clear.shot);
    }
}

// Keyboard alone: Tab walks the header's items from left to right, then the
// search, the sort, the filter and the grid, and back round; each control
// that shows no focus of its own gets the ring round it.
TEST_F(LibraryControls, TabWalksTheHeaderTheSearchTheSortTheFilterAndTheGrid)
{
    seedShelf();
    for (const char *feature : {"SearchVisibilty", "FiltersVisibilty", "StudentSortByVisibility", "TitleSortVisibilty",
                                "RecentSortVisibilty", "NotificationsVisibilty"})
        setSwitch(feature, true);
    setUserType("ID_USER_LEARNER_TYPE");
    library->reloadViewsOnFeatureUpdate();
    reloadShelf(library);
    window->activateWindow();
    // Qt reports a focus widget for the active window alone; without this, focusWidget() could be
    // null and the walk could not start.
    QApplication::setActiveWindow(window.get());

    auto *mark = library->findChild<FocusMark *>();
    ASSERT_NE(mark, nullptr);
    QWidget *grid = library->libraryCollectionView();
    // Starting at the grid makes one full round end there.
    grid->setFocus();
    QList<QWidget *> visited;
    QStringList marks;
    // The limit keeps a focus chain that never reaches the grid from looping for ever; the
    // assertion after the loop then names the cause.
    for (int i = 0; i < 40; ++i) {
        key(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        if (focused == grid)
            break;
        visited << focused;
        // Recorded at each stop, since the one ring moves on with the focus. The entries match
        // those of visited by index, and "none" keeps them aligned where no ring is shown.
        marks << (mark->markedWidget() ? mark->markedWidget()->objectName() : s("none"));
    }
    ASSERT_FALSE(visited.isEmpty());
    ASSERT_EQ(QApplication::focusWidget(), grid) << "Tab never came back to the grid";

    QList<QWidget *> header;
    for (QWidget *w : visited) {
        if (library->headerView()->isAncestorOf(w))
            header << w;
    }
    // With fewer than two items the left-to-right loop below would have nothing to compare.
    ASSERT_GE(header.size(), 2);
    // header holds the header's items in the order visited, so it equals the first stretch of the
    // walk only if no other control came between them.
    EXPECT_EQ(visited.mid(0, header.size()), header) << "the header's items come first";
    // Positions are mapped to the library, so items with different parents can be compared.
    for (qsizetype i = 0; i + 1 < header.size(); ++i)
        EXPECT_LT(header.at(i)->mapTo(library, QPoint()).x(), header.at(i + 1)->mapTo(library, QPoint()).x());
    EXPECT_EQ(visited.mid(header.size()),
              (QList<QWidget *>{library->searchFieldLibraryProducts(), library->btnSortOptionsLibraryProducts(),
                                library->btnFilterProducts()}));
    const qsizetype first = header.size();
    EXPECT_EQ(marks.at(0), header.at(0)->objectName());
    // The focus is in the text field, but the ring lies round the box that holds it.
    EXPECT_EQ(marks.at(first), s("searchBox"));
    EXPECT_EQ(marks.at(first + 1), s("btnSortOptionsLibraryProducts"));
    EXPECT_EQ(marks.at(first + 2), s("btnFilterProducts"));
    EXPECT_EQ(mark->markedWidget(), nullptr) << "the grid marks its current tile itself";
}

// At the window's least size, with every control the tenant allows, nothing
// of the library's header or strip overlaps another control or is cut off.
TEST_F(LibraryControls, AtTheLeastWindowSizeEveryControlIsWhole)
{
    seedShelf();
    for (const char *feature :
         {"SearchVisibilty", "FiltersVisibilty", "StudentSortByVisibility", "TeacherSortByVisibility",
          "TitleSortVisibilty", "RecentSortVisibilty", "NotificationsVisibilty", "TeacherNotificationsVisibilty",
          "AssessmentVisibilty", "AssignmentViewVisibilty", "GotoAdminVisibilty"})
        setSwitch(feature, true);
    window->setMinimumSize(AppDelegate::kMinimumWindowSize);
    window->resize(AppDelegate::kMinimumWindowSize);
    // The window system may apply a resize later or in steps, so the measuring waits for the exact
    // size.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return window->size() == AppDelegate::kMinimumWindowSize; }));
    // Both roles are measured, as the role decides which of the switched-on controls appear.
    for (const char *role : {"ID_USER_LEARNER_TYPE", "ID_USER_TEACHER_TYPE"}) {
        SCOPED_TRACE(role);
        setUserType(role);
        library->reloadViewsOnFeatureUpdate();
        reloadShelf(library);
        TestSupport::processMainQueue();
        QList<QWidget *> shown;
        for (QWidget *w :
             {static_cast<QWidget *>(library->findChild<QLabel *>(s("labelLibraryHeaderTitle"))),
              static_cast<QWidget *>(library->btnFilterProducts()), static_cast<QWidget *>(library->searchBox()),
              static_cast<QWidget *>(library->labelSortByProducts()),
              static_cast<QWidget *>(library->btnSortOptionsLibraryProducts())}) {
            // The title is looked up by name and may be null; hidden controls are left out because
            // their old geometry would give false overlaps.
            if (w && w->isVisible())
                shown << w;
        }
        for (QWidget *item : library->headerView()->findChildren<QWidget *>()) {
            // findChildren() goes down through all levels. Just the direct children are taken,
            // since a label inside a button would always overlap its parent.
            if (item->isVisible() && item->parentWidget() == library->headerView())
                shown << item;
        }
        // Guards against a run that finds hardly any control and passes with nothing compared.
        ASSERT_GE(shown.size(), 7);
        const QRect whole = library->rect();
        for (qsizetype i = 0; i < shown.size(); ++i) {
            const QRect a(shown.at(i)->mapTo(library, QPoint()), shown.at(i)->size());
            EXPECT_TRUE(whole.contains(a)) << shown.at(i)->objectName().toStdString() << " is cut off";
            // Starting at i + 1 compares each pair once and no widget with itself; seven widgets
            // make 21 pairs.
            for (qsizetype j = i + 1; j < shown.size(); ++j) {
                const QRect b(shown.at(j)->mapTo(library, QPoint()), shown.at(j)->size());
                // Touching is allowed: a control covering x 0 to 9 and the next starting at 10 do
                // not intersect.
                EXPECT_FALSE(a.intersects(b)) << shown.at(i)->objectName().toStdString() << " overlaps "
                                              << shown.at(j)->objectName().toStdString();
            }
        }
    }
}

// Walks the focus from the grid to the search field and back with keys alone. The search switch is
// on because a hidden field cannot take the focus, and the window is activated because hasFocus()
// depends on it.
TEST_F(LibraryControls, CtrlFFocusesTheSearchAndEscapeReturnsToTheGrid)
{
    setSwitch("SearchVisibilty", true);
    library->featureConfigurations();
    window->activateWindow();
    // Puts the focus on the grid first, so that the shortcut has to move it.
    library->libraryCollectionView()->setFocus();
    key(library->libraryCollectionView(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(library->searchFieldLibraryProducts()->hasFocus());
    key(library->searchFieldLibraryProducts(), Qt::Key_Escape);
    EXPECT_TRUE(library->libraryCollectionView()->hasFocus());
}

} // namespace
