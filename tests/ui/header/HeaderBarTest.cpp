// The top bar: its items by user and switches, the layout from the right edge,
// badges, the sync spinner and the account menu.
#include "support/ui/HeaderBarFixture.h"

#include "core/notifications/NotificationDataManager.h"
#include "core/services/ProfileImageServices.h"
#include "core/state/Language.h"
#include "core/state/Queues.h"
#include "core/state/SettingsKeys.h"
#include "ui/common/ViewDecoration.h"
#include "ui/header/AboutUsViewController.h"
#include "ui/header/CustomHeaderButton.h"
#include "ui/header/CustomHeaderProfileBox.h"
#include "ui/header/HeaderItems.h"
#include "ui/header/LanguageChooser.h"
#include "ui/header/MenuOptionsViewController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsEffect>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVariantAnimation>

#include <string>
#include <vector>

namespace {

// Keeps the order of the records, so a comparison checks the order of the items as well as which
// ones are there. A record without a "Tag" would read as 0, the tag of the profile box.
QList<int> tagsOf(const QList<QVariantMap> &records)
{
    QList<int> tags;
    for (const QVariantMap &record : records)
        tags.append(record.value(QStringLiteral("Tag")).toInt());
    return tags;
}

// Items are found by their tag, not by child order, because a relayout leaves hidden views among
// the bar's children.
QWidget *itemView(HeaderView *bar, int tag)
{
    return Utility::viewWithAccessibilityIndex(tag, bar);
}

// Gives the positions in the order of the tags asked for. A missing or hidden item becomes -1, the
// same value ruleXByTag gives for a tag without a record, so the two lists can be compared
// directly.
QList<int> visibleXByTag(HeaderView *bar, const QList<int> &tags)
{
    QList<int> xs;
    for (int tag : tags) {
        QWidget *view = itemView(bar, tag);
        // Visibility is judged up to the bar, so the answer does not depend on whether the window
        // around it is on screen.
        xs.append(view && view->isVisibleTo(bar) ? view->x() : -1);
    }
    return xs;
}

// An item's width by the rule: its record's "Width", or what its title needs when that is more.
int ruleWidth(const QVariantMap &record)
{
    const QString title = record.value(QStringLiteral("Title")).toString();
    const int least = record.value(QStringLiteral("Width")).toInt();
    // A record of width 80 whose title needs 95 gives 95; if the title needs 60 it stays 80.
    // Without a title the record's width stands as it is.
    return title.isEmpty() ? least : qMax(least, CustomHeaderButton::widthForTitle(title));
}

// Where the items of these tags lie by the rule, from the right edge without gaps.
QList<int> ruleXByTag(HeaderView *bar, const QList<int> &tags)
{
    QHash<int, int> xOfTag;
    // The first record lies furthest right. The width comes off before x is stored, so the map
    // holds left edges: in a bar 1000 wide, a first item of 140 lies at 860 and a next one of 80
    // at 780.
    int x = bar->width();
    for (const QVariantMap &record : bar->optionsArray()) {
        x -= ruleWidth(record);
        xOfTag.insert(record.value(QStringLiteral("Tag")).toInt(), x);
    }
    QList<int> xs;
    for (int tag : tags)
        xs.append(xOfTag.value(tag, -1));
    return xs;
}

// Looks for the running animation itself, under the icon's graphics effect, so it can confirm what
// the bar reports through isSyncViewAnimating. A null view or one without an effect counts as not
// spinning.
bool spinning(QWidget *view)
{
    return view && view->graphicsEffect() &&
           view->graphicsEffect()->findChild<QVariantAnimation *>(QStringLiteral("rotationAnimation"));
}

// The condition both stores and tests the pointer, so the box is returned as soon as it exists, or
// null if the wait ends without one. A box left under the window by an earlier step would be found
// at once, so a loop must delete its box before waiting for the next.
QMessageBox *alertIn(QWidget *window)
{
    QMessageBox *box = nullptr;
    TestSupport::runMainUntil([&] { return (box = window->findChild<QMessageBox *>(QStringLiteral("KLAlert"))); });
    return box;
}

using HeaderBar = HeaderFixture;

TEST_F(HeaderBar, ItemsFollowTheUserTypeTheSwitchesAndTheAssessmentRule)
{
    struct Row
    {
        const char *userType;
        // The switches that are on for this row; those of the row before are replaced, not added
        // to.
        std::initializer_list<const char *> features;
        bool assessmentRule;
        // Expected tags from the right edge leftwards, the order in which the bar lays the records
        // out.
        QList<int> tags;
        // Kept apart from the tags because a rule that answers false and a rule that was not asked
        // can give the same items. Learners and individual teachers get their items without it.
        bool ruleAsked;
    };
    // For a school teacher the assessment switch is not enough: with the rule true tag 3 appears,
    // with the rule false the same switch gives just 0, 1 and 6. For a learner the switch alone
    // brings tag 3, even with the rule false.
    const Row rows[] = {
        {"ID_USER_LEARNER_TYPE",
         {"NotificationsVisibilty", "AssessmentVisibilty", "AssignmentViewVisibilty"},
         false,
         {0, 1, 5, 3, 2, 6},
         false},
        {"ID_USER_IND_LEARNER_TYPE", {}, true, {0, 1, 6}, false},
        // Teachers' switches are their own; the learners' ones do nothing for them.
        {"ID_USER_TEACHER_TYPE",
         {"TeacherNotificationsVisibilty", "AssessmentVisibilty", "GotoAdminVisibilty", "NotificationsVisibilty"},
         true,
         {0, 1, 5, 3, 4, 6},
         true},
        {"ID_USER_IND_TEACHER_TYPE",
         {"TeacherNotificationsVisibilty", "GotoAdminVisibilty"},
         true,
         {0, 1, 5, 4, 6},
         false},
        {"ID_USER_TEACHER_TYPE", {"AssessmentVisibilty"}, false, {0, 1, 6}, true},
        // Everyone else: the assessment item by the rule alone, else the admin item for roles 4 and 7.
        {"ID_USER_IND_USER_TYPE", {"GotoAdminVisibilty"}, true, {0, 1, 3, 6}, true},
        {"ID_USER_SCHOOL_ADMIN_TYPE", {"GotoAdminVisibilty"}, true, {0, 1, 3, 6}, true},
        {"ID_USER_SCHOOL_ADMIN_TYPE", {"GotoAdminVisibilty"}, false, {0, 1, 4, 6}, true},
        {"ID_USER_DISTRICT_ADMIN_TYPE", {"GotoAdminVisibilty"}, false, {0, 1, 4, 6}, true},
        {"ID_USER_DISTRICT_ADMIN_TYPE", {}, false, {0, 1, 6}, true},
        {"ID_USER_IND_USER_TYPE", {"GotoAdminVisibilty"}, false, {0, 1, 6}, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.userType);
        setUserType(row.userType);
        setFeatures(row.features);
        bool asked = false;
        // The rule is passed in as a function, so the test decides its answer without any
        // bookshelf data and can note the call.
        const auto records = HeaderItems::buildOptions({}, [&] {
            asked = true;
            return row.assessmentRule;
        });
        EXPECT_EQ(tagsOf(records), row.tags);
        EXPECT_EQ(asked, row.ruleAsked);
    }
}

// Tests the real rule behind the function that the table above replaces. One product of the right
// type among others is enough, and its type is compared without regard to case, as "AssessMent"
// shows.
TEST_F(HeaderBar, AssessmentRuleNeedsAnIndividualUserWithAnAssessmentProduct)
{
    auto bookshelf = BookshelfManager::singletonInstance();
    bookshelf->bookShelfProductsData().set(
        {{QStringLiteral("1"), {{QStringLiteral("productType"), QStringLiteral("ebook")}}},
         {QStringLiteral("2"), {{QStringLiteral("productType"), QStringLiteral("AssessMent")}}}});
    setUserType("ID_USER_IND_USER_TYPE");
    EXPECT_TRUE(bookshelf->shouldShowAssesmentIconToTeacherTypeUser());
    // The products are unchanged here, so the user type alone turns the answer to false.
    setUserType("ID_USER_TEACHER_TYPE");
    EXPECT_FALSE(bookshelf->shouldShowAssesmentIconToTeacherTypeUser());
    setUserType("ID_USER_IND_USER_TYPE");
    // Replaces the whole product table, so product 2 is gone and the individual user has just an
    // ebook left.
    bookshelf->bookShelfProductsData().set(
        {{QStringLiteral("1"), {{QStringLiteral("productType"), QStringLiteral("ebook")}}}});
    EXPECT_FALSE(bookshelf->shouldShowAssesmentIconToTeacherTypeUser());
}

TEST_F(HeaderBar, ItemsAreLaidOutFromTheRightEdgeWithoutGaps)
{
    setUserType("ID_USER_LEARNER_TYPE");
    setFeatures({"NotificationsVisibilty", "AssessmentVisibilty", "AssignmentViewVisibilty"});
    // A fractional bar width must not shift the items: 1000.9 counts as 1000, so the first item
    // starts at 860 in both passes. Rounding up to 1001 would move it to 861.
    for (double width : {1000.0, 1000.9}) {
        HeaderView *bar = makeBar(width);
        EXPECT_EQ(tagsOf(bar->optionsArray()), (QList<int>{0, 1, 5, 3, 2, 6}));
        EXPECT_EQ(visibleXByTag(bar, {0, 1, 5, 3, 2, 6}), ruleXByTag(bar, {0, 1, 5, 3, 2, 6}));
        // A fixed number beside the computed ones: the profile box is 140 wide, and 1000 - 140 =
        // 860. It would still catch a mistake that the bar and ruleXByTag had in common.
        EXPECT_EQ(visibleXByTag(bar, {0}), QList<int>{860});
        // The last record is the leftmost item, tag 6. Its width is checked by itself because
        // comparing left edges does not cover it directly.
        EXPECT_EQ(itemView(bar, 6)->width(), ruleWidth(bar->optionsArray().last()));
        EXPECT_EQ(itemView(bar, 1)->height(), bar->height());
        EXPECT_EQ(bar->headerProfileBox(), itemView(bar, 0));
        delete bar;
    }
    setUserType("ID_USER_TEACHER_TYPE");
    setFeatures({"TeacherNotificationsVisibilty", "GotoAdminVisibilty"});
    HeaderView *bar = makeBar();
    EXPECT_EQ(visibleXByTag(bar, {0, 1, 5, 4, 6}), ruleXByTag(bar, {0, 1, 5, 4, 6}));
    // One view per item: the first layout is made once.
    EXPECT_EQ(bar->findChildren<CustomHeaderButton *>(QString(), Qt::FindDirectChildrenOnly).size(), 4);
    // Five tags were laid out: four are buttons and tag 0 is the profile box, which is a different
    // type and so is counted separately.
    EXPECT_EQ(bar->findChildren<CustomHeaderProfileBox *>().size(), 1);
}

// In each of the four languages the titles show whole, each inside its own
// item; a bar too narrow for them keeps every item at least its own width and
// cuts the titles with "…", the whole title in the tooltip.
TEST_F(HeaderBar, TitlesFitTheirItemsInEveryLanguage)
{
    const QString ellipsis(QChar(0x2026));
    for (const char *language : {"en", "fr", "de", "es"}) {
        SCOPED_TRACE(language);
        // Set before the bar is made, so that its titles are built in this language.
        Language::setLanguage(QString::fromLatin1(language));
        setUserType("ID_USER_LEARNER_TYPE");
        setFeatures({"NotificationsVisibilty", "AssessmentVisibilty", "AssignmentViewVisibilty"});
        // At 1100 all titles must fit whole; at 420 the items are expected to keep their least
        // widths while titles may be cut.
        for (const int width : {1100, 420}) {
            SCOPED_TRACE(width);
            HeaderView *bar = makeBar(width);
            const bool roomy = width == 1100;
            // Carries the expected right edge of the next item, starting at the edge of the bar
            // and moving to each item's left side in turn.
            int right = width;
            // From the right edge, as laid out: each item ends where the one after it starts.
            for (const QVariantMap &record : bar->optionsArray()) {
                const int tag = record.value(QStringLiteral("Tag")).toInt();
                QWidget *view = itemView(bar, tag);
                ASSERT_NE(view, nullptr);
                // QRect::right() is the last pixel inside the rectangle, hence the + 1. An item at
                // 960 with width 140 has right() 1099, and 1100 is the bar's edge.
                EXPECT_EQ(view->geometry().right() + 1, right) << tag;
                right = view->x();
                EXPECT_GE(view->width(), record.value(QStringLiteral("Width")).toInt()) << tag;
                auto *item = qobject_cast<CustomHeaderButton *>(view);
                // The profile box has no title label to measure. It is skipped after its edge and
                // width were checked and after right was moved on, so the chain of edges stays
                // unbroken.
                if (!item)
                    continue;
                const QString title = record.value(QStringLiteral("Title")).toString();
                QLabel *label = item->labelHeaderButtonTitle();
                // Measures the text the label really holds, which may be the shortened one, not
                // the title from the record.
                const int drawn = label->fontMetrics().horizontalAdvance(label->text());
                EXPECT_LE(drawn, label->width()) << label->text().toStdString();
                // In the narrow bar a short title may still fit whole, so the ellipsis and the
                // tooltip are required just where the text differs from the title.
                if (roomy) {
                    EXPECT_EQ(label->text(), title);
                } else if (label->text() != title) {
                    EXPECT_TRUE(label->text().endsWith(ellipsis)) << label->text().toStdString();
                    EXPECT_EQ(label->toolTip(), title);
                }
            }
            if (roomy) {
                // After the loop, right is the left side of the last item, so this says the whole
                // row fits in the bar. At 420 the row may run past the left edge, so nothing is
                // asked of it there.
                EXPECT_GE(right, 0);
            }
            delete bar;
        }
    }
    // The language is shared by the whole process, so it is put back for the tests that follow.
    Language::setLanguage(QStringLiteral("en"));
}

// Takes the assessment item away and brings it back, holding on to the widget pointers to see that
// the same views are used throughout.
TEST_F(HeaderBar, RelayoutReusesTheViewsAndHidesTheOthers)
{
    setUserType("ID_USER_LEARNER_TYPE");
    setFeatures({"NotificationsVisibilty", "AssessmentVisibilty", "AssignmentViewVisibilty"});
    // Stored before the bar is made, so the assessment item starts with the badge "4" that is
    // looked for at the end.
    setStoredCounters({{QStringLiteral("unAttemptedAssessmentCount"), 4}});
    HeaderView *bar = makeBar();
    auto *stranger = new QLabel(QStringLiteral("other"), bar);
    // A new child widget starts out hidden. Without this call the later check that the relayout
    // hid it would pass for nothing.
    stranger->show();
    QWidget *assessment = itemView(bar, 3);
    QWidget *homework = itemView(bar, 2);
    QWidget *library = itemView(bar, 6);
    QWidget *profile = bar->headerProfileBox();

    setFeatures({"NotificationsVisibilty", "AssignmentViewVisibilty"});
    bar->updateHeaderBarOptions();
    EXPECT_FALSE(assessment->isVisibleTo(bar));
    EXPECT_FALSE(stranger->isVisibleTo(bar));
    // With the assessment item gone, homework and library close the gap to its right, so their
    // positions are worked out again from the new records.
    EXPECT_EQ(QList<int>({homework->x(), library->x()}), ruleXByTag(bar, {2, 6}));
    EXPECT_EQ(itemView(bar, 2), homework);
    EXPECT_EQ(bar->headerProfileBox(), profile);

    // The counters are emptied before the item returns. A "4" seen afterwards can then come just
    // from the view that was kept, not from a new count.
    setStoredCounters({});
    SessionState::shared().initializeCurrentUpdatesCount();
    setFeatures({"NotificationsVisibilty", "AssessmentVisibilty", "AssignmentViewVisibilty"});
    bar->updateHeaderBarOptions();
    // The same view again, at its old place, keeping the badge it was made with.
    EXPECT_EQ(itemView(bar, 3), assessment);
    EXPECT_TRUE(assessment->isVisibleTo(bar));
    EXPECT_EQ(QList<int>{assessment->x()}, ruleXByTag(bar, {3}));
    EXPECT_EQ(static_cast<CustomHeaderButton *>(assessment)->labelHeaderButtonBadge()->text(), QStringLiteral("4"));
    // The buttons for tags 1, 5, 3, 2 and 6. A sixth would mean that the returning item had been
    // made a second time.
    EXPECT_EQ(bar->findChildren<CustomHeaderButton *>(QString(), Qt::FindDirectChildrenOnly).size(), 5);
}

// Runs a list of counter values through the broadcast on one bar, then makes a second bar to check
// the badges taken from stored counters.
TEST_F(HeaderBar, BadgesShowValidCountsAndFollowTheBroadcast)
{
    struct Case
    {
        // A QVariant because a counter may arrive as text, as a number or not at all; an invalid
        // one stands for a missing key.
        QVariant value;
        // Empty means that the badge is hidden as well as blank.
        QString shown;
    };
    // Zero, as text or number, a missing value, "(null)" and empty text show no badge. The cap
    // lies between 99, shown as it is, and 100, shown as "99+".
    const Case cases[] = {
        {QStringLiteral("0"), {}},
        {0, {}},
        {{}, {}},
        {QStringLiteral("(null)"), {}},
        {QStringLiteral(""), {}},
        {7, QStringLiteral("7")},
        {99, QStringLiteral("99")},
        {100, QStringLiteral("99+")},
        {150, QStringLiteral("99+")},
    };
    setUserType("ID_USER_LEARNER_TYPE");
    setFeatures({"NotificationsVisibilty", "AssessmentVisibilty", "AssignmentViewVisibilty"});
    HeaderView *bar = makeBar();
    auto *notifications = static_cast<CustomHeaderButton *>(itemView(bar, 5));
    auto *sync = static_cast<CustomHeaderButton *>(itemView(bar, 1));
    // Sync has no counter of its own. A badge is put on it by hand so that the broadcast has
    // something to clear.
    sync->labelHeaderButtonBadge()->setText(QStringLiteral("3"));
    sync->labelHeaderButtonBadge()->show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        QVariantMap counters;
        if (c.value.isValid())
            counters.insert(QStringLiteral("unReadNotificationCount"), c.value);
        // The new counters must be in place before the broadcast, since the badges are brought up
        // to date by updateNotificationCount and not by the change of data.
        SessionState::shared().dicCurrentUpdatesCountData().replace(counters);
        SessionState::shared().updateNotificationCount();
        EXPECT_EQ(notifications->labelHeaderButtonBadge()->text(), c.shown);
        EXPECT_EQ(notifications->labelHeaderButtonBadge()->isVisibleTo(notifications), !c.shown.isEmpty());
    }
    // Items without a counter end with a hidden, empty badge.
    EXPECT_FALSE(sync->labelHeaderButtonBadge()->isVisibleTo(sync));
    EXPECT_TRUE(sync->labelHeaderButtonBadge()->text().isEmpty());

    // The counters stored at set-up give the first badges.
    delete bar;
    // One counter in the normal range, one above the cap and one at zero, so the first badges are
    // seen to follow the same rules as the broadcast.
    setStoredCounters({{QStringLiteral("unReadNotificationCount"), 7},
                       {QStringLiteral("unAttemptedAssessmentCount"), 150},
                       {QStringLiteral("unSeenAssignmentCount"), 0}});
    bar = makeBar();
    EXPECT_EQ(static_cast<CustomHeaderButton *>(itemView(bar, 5))->labelHeaderButtonBadge()->text(),
              QStringLiteral("7"));
    EXPECT_EQ(static_cast<CustomHeaderButton *>(itemView(bar, 3))->labelHeaderButtonBadge()->text(),
              QStringLiteral("99+"));
    EXPECT_FALSE(static_cast<CustomHeaderButton *>(itemView(bar, 2))->labelHeaderButtonBadge()->isVisibleTo(bar));
}

TEST_F(HeaderBar, SyncSpinnerStartsOnceAndStops)
{
    HeaderView *bar = makeBar();
    QWidget *icon = bar->syncImageView();
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(bar->isSyncViewAnimating());
    // Stopping before any start must do no harm: the icon stays still at angle 0.
    bar->stopSyncAnimation();
    EXPECT_FALSE(bar->isSyncViewAnimating());
    EXPECT_DOUBLE_EQ(Utility::spinRotationOfView(icon), 0.0);
    bar->startSyncAnimation();
    // The second start must not add another animation beside the first, or a single stop would
    // leave one running. The count of 1 below checks this.
    bar->startSyncAnimation();
    EXPECT_TRUE(bar->isSyncViewAnimating());
    ASSERT_TRUE(spinning(icon));
    EXPECT_EQ(icon->graphicsEffect()->findChildren<QVariantAnimation *>().size(), 1);
    // The angle changes only while the event loop runs, so the test waits for it to leave 0, which
    // shows that the animation is moving and not just present.
    EXPECT_TRUE(TestSupport::runMainUntil([&]() -> bool { return Utility::spinRotationOfView(icon) > 0.0; }));
    bar->stopSyncAnimation();
    EXPECT_FALSE(bar->isSyncViewAnimating());
    EXPECT_FALSE(spinning(icon));
}

TEST_F(HeaderBar, SyncClickIsIgnoredWhileSyncing)
{
    HeaderView *bar = makeBar();
    auto *sync = static_cast<CustomHeaderButton *>(itemView(bar, 1));
    // The flag has to be set before the click, because click() runs the connected slots at once.
    // It belongs to the shared session state and is cleared again at the end.
    SessionState::shared().setIsSynchingInProgress(true);
    sync->btnHeaderButtonAction()->click();
    EXPECT_TRUE(sync->btnHeaderButtonAction()->isEnabled());
    SessionState::shared().setIsSynchingInProgress(false);
}

// Two behaviours of the box: its name is fixed when it is made, and its picture follows the stored
// file each time it is shown again.
TEST_F(HeaderBar, ProfileBoxShowsTheNamesOfItsMakingAndTheStoredPicture)
{
    setNames(QStringLiteral("First"), QStringLiteral("Last"));
    HeaderView *bar = makeBar();
    CustomHeaderProfileBox *box = bar->headerProfileBox();
    EXPECT_EQ(box->btnUsername()->text(), QStringLiteral("First Last"));
    EXPECT_EQ(box->btnProfilePic()->width(), box->btnProfilePic()->height());
    // New names followed by a relayout leave the text alone, because the relayout keeps the
    // existing box.
    setNames(QStringLiteral("Other"), QStringLiteral("Name"));
    bar->updateHeaderBarOptions();
    EXPECT_EQ(box->btnUsername()->text(), QStringLiteral("First Last"));
    // No stored picture: the default one; a stored one that is no image: none.
    EXPECT_FALSE(HeaderView::getProfileImage().isNull());
    EXPECT_FALSE(box->btnProfilePic()->icon().isNull());
    QFile damaged(ProfileImageServices::profileImagePath());
    // Opening for writing empties the file, so the test first makes sure that the path lies in its
    // own data folder and stops here if it does not.
    ASSERT_TRUE(damaged.fileName().startsWith(TestSupport::dataFolder()));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a picture");
    // Closing flushes the bytes, so the read that follows sees the damaged content.
    damaged.close();
    EXPECT_TRUE(HeaderView::getProfileImage().isNull());
    // The icon changes when the picture is shown again. An unreadable file clears it instead of
    // bringing back the default picture.
    bar->showProfileImage();
    EXPECT_TRUE(box->btnProfilePic()->icon().isNull());
}

// Adds to the header fixture the steps for opening the account menu and, through it, the language
// sheet, so the tests below can start from an open menu or list.
class AccountMenu : public HeaderFixture
{
protected:
    // Clicks the user name and takes the popup that is then active. The cast gives null when there
    // is no popup or when it is of another type, so callers check the result.
    MenuOptionsViewController *openMenu(HeaderView *bar)
    {
        bar->headerProfileBox()->btnUsername()->click();
        return qobject_cast<MenuOptionsViewController *>(QApplication::activePopupWidget());
    }
    // The language sheet's list, opened from the menu's Change language row; null when it did not come.
    QListWidget *openLanguageList(HeaderView *bar)
    {
        MenuOptionsViewController *menu = openMenu(bar);
        if (!menu)
            return nullptr;
        // Selects by row index, so the language switch must be on: Change language is then the
        // third row, after About us and Privacy policy. Without it, index 2 would be Logout.
        menu->tableViewSelectionDidChange(2);
        QDialog *chooser = nullptr;
        TestSupport::runMainUntil(
            [&] { return (chooser = window->findChild<QDialog *>(QLatin1String(LanguageChooser::kObjectName))); });
        return chooser ? chooser->findChild<QListWidget *>(QStringLiteral("languageList")) : nullptr;
    }

    // Turned into std::string so that a failed comparison prints readable row names.
    static std::vector<std::string> elements(MenuOptionsViewController *menu)
    {
        std::vector<std::string> names;
        for (const QVariantMap &row : menu->menuOptionsArray())
            names.push_back(row.value(QStringLiteral("Element")).toString().toStdString());
        return names;
    }
};

TEST_F(AccountMenu, RowsFollowTheSwitchesAndTheRole)
{
    HeaderView *bar = makeBar();
    MenuOptionsViewController *menu = openMenu(bar);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(elements(menu), (std::vector<std::string>{"About_us", "Privacy_policy", "Logout"}));
    // Three rows at 38 each give 114. The list items themselves ask for 36.
    EXPECT_EQ(menu->size(), QSize(160, 114));
    EXPECT_EQ(menu->tableViewOptions()->count(), 3);
    EXPECT_EQ(menu->tableViewOptions()->item(0)->sizeHint().height(), 36);
    // A second click while it is open opens no second menu.
    bar->headerProfileBox()->btnUsername()->click();
    EXPECT_EQ(QApplication::activePopupWidget(), menu);
    EXPECT_EQ(window->findChildren<MenuOptionsViewController *>().size(), 1);
    // Escape closes it.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The key event goes straight to the menu, so the test does not depend on which window has the
    // keyboard focus.
    QApplication::sendEvent(menu, &escape);
    EXPECT_TRUE(TestSupport::runMainUntil([] { return QApplication::activePopupWidget() == nullptr; }));

    setFeatures({"MultiLanguageVisibility", "AccountOptionVisibilty", "Mobihelp"});
    // With all three switches on, the Account row still depends on the user type: of these four,
    // the individual user and the individual teacher have it.
    const std::pair<const char *, std::vector<std::string>> roles[] = {
        {"ID_USER_IND_USER_TYPE", {"About_us", "Privacy_policy", "Change_language", "Account", "Help", "Logout"}},
        {"ID_USER_IND_TEACHER_TYPE", {"About_us", "Privacy_policy", "Change_language", "Account", "Help", "Logout"}},
        {"ID_USER_LEARNER_TYPE", {"About_us", "Privacy_policy", "Change_language", "Help", "Logout"}},
        {"ID_USER_TEACHER_TYPE", {"About_us", "Privacy_policy", "Change_language", "Help", "Logout"}},
    };
    for (const auto &[role, expected] : roles) {
        SCOPED_TRACE(role);
        setUserType(role);
        menu = openMenu(bar);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(elements(menu), expected);
        // Six rows give 228 and five give 190, the same 38 a row as in the short menu.
        EXPECT_EQ(menu->height(), 38 * int(expected.size()));
        // Building again never doubles the rows.
        menu->configureMenuOptions();
        EXPECT_EQ(menu->menuOptionsArray().size(), expected.size());
        menu->close();
        // A click while a menu is open opens no new one, so the old popup must be gone before the
        // next role opens its own.
        TestSupport::runMainUntil([] { return QApplication::activePopupWidget() == nullptr; });
    }
    EXPECT_EQ(menu == nullptr, false);
}

TEST_F(AccountMenu, RowsOpenTheirScreensAndCloseTheMenu)
{
    setFeatures({"MultiLanguageVisibility", "AccountOptionVisibilty", "Mobihelp"});
    setUserType("ID_USER_IND_USER_TYPE");
    HeaderView *bar = makeBar();
    MenuOptionsViewController *menu = openMenu(bar);
    ASSERT_NE(menu, nullptr);
    // No row: nothing happens, the menu stays.
    menu->tableViewSelectionDidChange(-1);
    menu->tableViewSelectionDidChange(42);
    EXPECT_EQ(QApplication::activePopupWidget(), menu);
    menu->tableViewSelectionDidChange(0);
    EXPECT_TRUE(TestSupport::runMainUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    auto *about = qobject_cast<AboutUsViewController *>(PresentationStack::shared().top());
    ASSERT_NE(about, nullptr);
    // The sheet is presented by the host and not by the menu, which closes as soon as a row is
    // chosen.
    EXPECT_EQ(about->presentingViewController(), host);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(about, &escape);
    EXPECT_EQ(PresentationStack::shared().top(), host);
}

TEST_F(AccountMenu, ChangeLanguageStoresTheChoiceForTheNextStart)
{
    setFeatures({"MultiLanguageVisibility"});
    HeaderView *bar = makeBar();
    // Remembered to show that a choice is written to the settings while the language in use stays
    // the same until the next start.
    const QString before = LocalizedStrings::selectedCode();
    QListWidget *list = openLanguageList(bar);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 4);
    QListWidgetItem *french = list->item(1);
    EXPECT_EQ(french->data(Qt::UserRole).toString(), QStringLiteral("fr"));
    // Emits the list's own signal, which reaches the same slots as a mouse click without needing
    // the row's position on screen.
    Q_EMIT list->itemClicked(french);
    EXPECT_EQ(SettingsStore::shared().dicAppSettings().string(QString::fromLatin1(SettingsKeys::kAppleLanguage)),
              QStringLiteral("fr"));
    EXPECT_EQ(LocalizedStrings::selectedCode(), before);
    // Only the offered codes are stored.
    LanguageChooser::storeLanguage(QStringLiteral("../etc"));
    // The stored value was "fr" before the call, so finding it unchanged shows that a code outside
    // the list is refused and does not clear the earlier choice.
    EXPECT_EQ(SettingsStore::shared().dicAppSettings().string(QString::fromLatin1(SettingsKeys::kAppleLanguage)),
              QStringLiteral("fr"));
}

// Another language than the one shown says when it comes, in the language shown; the one shown says nothing.
TEST_F(AccountMenu, ChoosingAnotherLanguageSaysItIsUsedFromTheNextStart)
{
    SessionState::shared().setStrAppName(QStringLiteral("Dodizi"));
    setFeatures({"MultiLanguageVisibility"});
    HeaderView *bar = makeBar();
    // The message is in the language shown, not the one chosen: with German shown, choosing row 3,
    // Spanish, gives the German sentence. A null message marks the cases where the chosen row is
    // the language already shown.
    const struct
    {
        const char *shown;
        int row; // in the sheet: English, Français, Deutsch, Español
        const char *message;
    } cases[] = {
        {"en", 1, "The new language is used from the next start."},
        {"de", 3, "Die neue Sprache gilt ab dem nächsten Start."},
        {"fr", 2, "La nouvelle langue sera utilisée au prochain démarrage."},
        {"en", 0, nullptr},
        {"es", 3, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.shown) + " row " + std::to_string(c.row));
        Language::setLanguage(QString::fromLatin1(c.shown));
        QListWidget *list = openLanguageList(bar);
        ASSERT_NE(list, nullptr);
        Q_EMIT list->itemClicked(list->item(c.row));
        // Choosing does not switch the running program, with or without a message.
        EXPECT_EQ(LocalizedStrings::selectedCode(), QString::fromLatin1(c.shown));
        // The alert comes through the main queue, which is run once here. The box is then looked
        // up directly, not through alertIn, because finding none is a valid result for two of the
        // cases.
        TestSupport::processMainQueue();
        auto *alert = window->findChild<QMessageBox *>(QStringLiteral("KLAlert"));
        if (!c.message) {
            EXPECT_EQ(alert, nullptr);
        } else {
            ASSERT_NE(alert, nullptr);
            EXPECT_TRUE(alert->isVisible());
            EXPECT_EQ(alert->text(), QStringLiteral("Dodizi"));
            // The expected texts hold accented letters in UTF-8, so they must be decoded as such
            // before comparing.
            EXPECT_EQ(alert->informativeText(), QString::fromUtf8(c.message));
            alert->done(QMessageBox::Ok);
            // The next case searches the window by the same object name and would otherwise find
            // this box.
            delete alert;
        }
        // Running the event loop from a test does not reliably carry out deleteLater, so pending
        // deletions are sent by hand. The wait after it makes sure the old sheet is gone, or
        // openLanguageList would find it again in the next case.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TestSupport::runMainUntil(
            [&] { return window->findChild<QDialog *>(QLatin1String(LanguageChooser::kObjectName)) == nullptr; });
    }
    Language::setLanguage(QStringLiteral("en"));
}

// The same button is clicked three times: without a list it gives an alert, with one it opens the
// popover, and with the popover open it changes nothing.
TEST_F(HeaderBar, NotificationsNeedAListAndOpenOnce)
{
    setUserType("ID_USER_LEARNER_TYPE");
    setFeatures({"NotificationsVisibilty"});
    HeaderView *bar = makeBar();
    auto *item = static_cast<CustomHeaderButton *>(itemView(bar, 5));
    item->btnHeaderButtonAction()->click();
    QMessageBox *alert = alertIn(window.get());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->informativeText(), CustomLocalizedString("ID_NOTIFICATIONS_NOT_AVAILABLE"));
    alert->done(QMessageBox::Ok);
    TestSupport::processMainQueue();

    auto record = std::make_shared<NotificationVO>();
    record->setStrNotificationId(QStringLiteral("1"));
    record->setStrNotificationTitle(QStringLiteral("Homework due"));
    NotificationDataManager::setNotificationList({record});
    // Lets the work queued by the new list finish before the click that depends on it.
    TestSupport::processMainQueue();
    item->btnHeaderButtonAction()->click();
    QWidget *popover = QApplication::activePopupWidget();
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->objectName(), QStringLiteral("NotificationViewController"));
    EXPECT_EQ(popover->size(), QSize(350, 600));
    item->btnHeaderButtonAction()->click();
    // The same pointer as before: the click neither closed the popover nor put a second one in its
    // place.
    EXPECT_EQ(QApplication::activePopupWidget(), popover);
    popover->close();
}

TEST_F(HeaderBar, OfflinePortalItemsAndPictureShowTheOfflineAlert)
{
    // Reachability's own switch: loopback counts as reachable, and our HTTP layer stays real.
    Reachability::setForcedOffline(true);
    setUserType("ID_USER_LEARNER_TYPE");
    setFeatures({"AssignmentViewVisibilty", "AssessmentVisibilty"});
    HeaderView *bar = makeBar();
    // The profile picture is no header item button, so the three are held by their common base
    // class. Both switches set above are needed, as the first two buttons exist only with their
    // items.
    const QList<QAbstractButton *> buttons = {
        static_cast<CustomHeaderButton *>(itemView(bar, HeaderItems::TagHomework))->btnHeaderButtonAction(),
        static_cast<CustomHeaderButton *>(itemView(bar, HeaderItems::TagAssessment))->btnHeaderButtonAction(),
        bar->headerProfileBox()->btnProfilePic()};
    for (QAbstractButton *button : buttons) {
        button->click();
        QMessageBox *alert = alertIn(window.get());
        ASSERT_NE(alert, nullptr) << button->objectName().toStdString();
        EXPECT_EQ(alert->informativeText(), CustomLocalizedString("ID_DEVICE_ACCESS_LIVE_INTERNET_MSG"));
        alert->done(QMessageBox::Ok);
        // Deleted so that alertIn waits for the alert of the next button and does not return this
        // one again.
        delete alert;
        // The alert is all that happens: no screen was presented and no popup was opened.
        EXPECT_EQ(PresentationStack::shared().top(), host);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }
}

// Presents a new sheet for each case, after the settings are in place, and checks its texts, its
// place over the host and its dismissal.
TEST_F(HeaderBar, AboutSheetTexts)
{
    SessionState::shared().setStrAppName(QStringLiteral("Dodizi"));
    struct Case
    {
        // Invalid means that the key is absent from the settings, which is a different case from
        // an empty or "(null)" text.
        QVariant readerVersion;
        QString poweredBy;
        QString readerText;
        bool poweredShown;
    };
    // A usable version is shown with two decimals: "101.4" becomes 101.40 and "7" becomes 7.00.
    // Missing, "(null)" and empty values fall back to "1.0", with one decimal. The powered-by part
    // shows for "true", "YES" and "1", and is hidden for "NO", "0" and a null string.
    const Case cases[] = {
        {QStringLiteral("101.4"), QStringLiteral("true"), QStringLiteral("Reader 101.40"), true},
        {{}, QStringLiteral("YES"), QStringLiteral("Reader 1.0"), true},
        {QStringLiteral("(null)"), QStringLiteral("1"), QStringLiteral("Reader 1.0"), true},
        {QStringLiteral(""), QStringLiteral("NO"), QStringLiteral("Reader 1.0"), false},
        {QStringLiteral("7"), QStringLiteral("0"), QStringLiteral("Reader 7.00"), false},
        {QStringLiteral("7"), QString(), QStringLiteral("Reader 7.00"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.readerVersion.toString().toStdString());
        SharedDictionary &settings = SettingsStore::shared().dicAppSettings();
        // The settings outlive each pass, so a case without a version must remove the value that
        // an earlier case left behind.
        if (c.readerVersion.isValid())
            settings.setValue(QString::fromLatin1(SettingsKeys::kReaderVersion), c.readerVersion);
        else
            settings.remove(QString::fromLatin1(SettingsKeys::kReaderVersion));
        SettingsStore::shared().dicParseXMLElements().setValue(
            QString::fromLatin1(PathConfigKeys::kPoweredByLinkVisibility), c.poweredBy);
        // Cleared in each pass so that no tenant data takes part in what the sheet shows.
        SessionState::shared().setMultiTenantData(std::nullopt);
        auto *about = new AboutUsViewController;
        host->presentViewController(about);
        EXPECT_EQ(about->labelOstrelVersion()->text(), c.readerText);
        EXPECT_EQ(about->labelAppName()->text(), QStringLiteral("Dodizi 2.0"));
        EXPECT_EQ(about->labelAboutUsHeader()->text(),
                  QString(CustomLocalizedString("ID_OPTION_ABOUT") + QStringLiteral(" Dodizi")));
        EXPECT_EQ(about->viewPoweredBy()->isVisibleTo(about), c.poweredShown);
        // The sheet covers the whole host, measured in the host's own coordinates.
        EXPECT_EQ(about->geometry(), host->rect());
        about->btnDismiss()->click();
        // With the host on top again, the next case presents its sheet from the same starting
        // point.
        EXPECT_EQ(PresentationStack::shared().top(), host);
    }
}

} // namespace
