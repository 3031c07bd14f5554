// The notifications popover as real widgets: rows, styles, a click, mark-all,
// and the screenshot (tools/screenshot-notifications.sh).
#include "support/TestText.h"
#include "support/ui/HeaderBarFixture.h"

#include "core/app/ApplicationRoot.h"
#include "core/launch/LibraryAccess.h"
#include "core/notifications/NotificationDataManager.h"
#include "core/notifications/NotificationServices.h"
#include "core/state/BookshelfStores.h"
#include "core/state/Language.h"
#include "core/state/Queues.h"
#include "core/ui/UiServices.h"
#include "ui/header/HeaderPopover.h"
#include "ui/header/HeaderScenes.h"
#include "ui/notifications/NotificationCellDelegate.h"
#include "ui/notifications/NotificationListModel.h"
#include "ui/notifications/NotificationViewController.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>

namespace {

// The pupil's notifications as the demo tenant sends them.
const char kPupil[] = R"([
 {"notificationId": 101, "title": "New book", "message": "A book was added to your shelf.",
  "description": "A book was added to your shelf.", "isread": false, "notificationCategory": "Product",
  "notificationType": "assign", "createdOn": "2024-05-02T10:15:30GMT+00:00",
  "entityDetail": {"entityId": "101", "entityType": "Product"}, "entityAction": {"actionName": "open"}},
 {"notificationId": 102, "title": "Homework", "message": "Read chapter three and answer the questions at the end of the chapter before next Monday's lesson.",
  "description": "Due on Monday.", "isread": false, "notificationCategory": "Assignment",
  "notificationType": "new-assignment", "createdOn": "2024-05-02T10:15:30GMT+00:00",
  "entityDetail": {"id": "T102", "entityType": "Assignment"}},
 {"notificationId": 103, "title": "Quiz", "message": "A quiz is waiting.", "isread": false,
  "notificationCategory": "Assessment", "notificationType": "new-assessment", "createdOn": "2024-05-02T10:15:30GMT+00:00",
  "entityDetail": {"id": "T103", "entityType": "Assessment"}},
 {"notificationId": 104, "title": "Homework withdrawn", "message": "An assignment was withdrawn.", "isread": true,
  "notificationCategory": "Assignment", "notificationType": "delete-assignment", "createdOn": "2024-05-02T10:15:30GMT+00:00",
  "entityDetail": {"id": "T104", "entityType": "Assignment"}},
 {"notificationId": 106, "title": "<img src=http://127.0.0.1:9/t.png><b>Question</b> answered", "message": "Your question was answered.",
  "isread": true, "notificationCategory": "Question", "notificationType": "feedback-prompt",
  "createdOn": "2024-05-02T10:15:30GMT+00:00", "entityDetail": {"entityType": "Assignment"}},
 {"notificationId": 107, "title": "Shared note", "message": "A classmate shared a note.", "isread": false,
  "notificationCategory": "Collaboration", "notificationType": "share", "createdOn": "2024-05-02T10:15:30GMT+00:00",
  "entityDetail": {"entityType": "Collaboration"}},
 {"notificationId": 108, "title": null, "message": "No lessons on Friday.", "isread": true,
  "notificationCategory": "Individual", "notificationType": "announcement", "createdOn": "2024-05-02T10:15:30GMT+00:00",
  "entityAction": {"actionName": "none"}}
])";

// Puts the seven kPupil records in place, with a shelf entry and a picture for product 101, so
// that a test only has to call open(). Row numbers in the tests follow the order of kPupil: row 0
// is 101, row 2 is the quiz 103, row 4 is 106 and row 6 is 108.
class NotificationPopover : public HeaderFixture
{
protected:
    void SetUp() override
    {
        HeaderFixture::SetUp();
        Language::initializeLocalization();
        setUserType("ID_USER_LEARNER_TYPE");
        setFeatures({"NotificationsVisibilty"});
        // Four matches the records in kPupil that are not read: 101, 102, 103 and 107. The click
        // test counts down from it.
        setStoredCounters({{s("unReadNotificationCount"), 4}});
        SessionState::shared().setIsUserLoggedIn(true);
        QList<NotificationRecord> records;
        for (const QJsonValue &entry : QJsonDocument::fromJson(kPupil).array())
            records.append(NotificationServices::recordFromNotification(entry.toObject().toVariantMap()));
        NotificationDataManager::setNotificationList(records);
        // The library listed product 101 with its picture.
        QImage cover(96, 128, QImage::Format_RGB32);
        cover.fill(QColor(70, 130, 180));
        // The path serves twice: the shelf hands it out as the product's grid image, and the tests
        // pass it to the model's cover() to ask for the decoded picture.
        coverPath = DataFolders::shared().dataDownloadPath() + s("/101_GRID_THUMBNAIL.png");
        ASSERT_TRUE(cover.save(coverPath));
        ShelfRecords &shelf = ApplicationRoot::bookshelfStores().records;
        // The key is the entityId of the first notification; this entry and the product entry
        // below are what the popover has to find for row 0.
        shelf.dicDataOnDisplay().modify([&](auto &pictures) {
            pictures.insert(s("101"), QVariantMap{{s("gridImage"), coverPath}});
        });
        shelf.bookShelfProductsData().modify([](auto &products) {
            products.insert(s("101"), QVariantMap{{s("title"), s("The Sample Book")}, {s("author"), s("A. Author")}});
        });
        // Work that the setup left on the main queue runs here, before a test opens the popover.
        TestSupport::processMainQueue();
    }

    // Makes a new header bar and a new popover on each call. A popover is gone after a click on a
    // row or a close, so tests that go that far keep the result in a QPointer and wait for it to
    // become null.
    NotificationViewController *open()
    {
        bar = makeBar(1100);
        auto *popover = new NotificationViewController(ApplicationRoot::libraryAccess().shelf());
        popover->resize(350, 600);
        HeaderPopover::show(popover, bar, QRect(bar->width() - 300, 0, 20, 40));
        TestSupport::processMainQueue();
        return popover;
    }

    QString coverPath;
    // The bar of the latest open() call; a test that opens several popovers deletes it between two
    // calls.
    HeaderView *bar = nullptr;
};

} // namespace

// Reads the rows from the model, the styles from the delegate's static functions and the heights
// from the list's size hints, so no pixel has to be compared.
TEST_F(NotificationPopover, RowsKindsStylesAndPlainTextTitles)
{
    NotificationViewController *popover = open();
    NotificationListModel *model = popover->model();
    // Fatal on a mismatch, because the lines below dereference rows 0 to 6.
    ASSERT_EQ(model->rowCount(), 7);
    // Only row 0 has the category Product, and its id 101 is on the shelf; its title comes from
    // the shelf entry, not from the notification's own "New book".
    EXPECT_TRUE(model->row(0)->productRow);
    EXPECT_EQ(model->row(0)->productTitle, s("The Sample Book"));
    for (int row = 1; row < 7; ++row)
        EXPECT_FALSE(model->row(row)->productRow) << row;
    // The markup title is the text itself; the null title shows the update label.
    EXPECT_EQ(model->data(model->index(4), Qt::DisplayRole).toString(),
              s("<img src=http://127.0.0.1:9/t.png><b>Question</b> answered"));
    // Record 108 has a JSON null as its title, which must not lead to an empty line in the list.
    EXPECT_EQ(NotificationCellDelegate::shownTitle(*model->row(6)->record), s("Update"));
    // The flag picks the style: false gives the translucent blue and a bold title, true gives
    // white and grey text. The divisions by 255.0 bring the channels into the range 0 to 1 that
    // fromRgbF takes.
    EXPECT_EQ(NotificationCellDelegate::background(false),
              QColor::fromRgbF(222 / 255.0, 229 / 255.0, 248 / 255.0, 0.8));
    EXPECT_EQ(NotificationCellDelegate::background(true), QColor(Qt::white));
    EXPECT_EQ(NotificationCellDelegate::titleFont(false).weight(), QFont::Bold);
    EXPECT_EQ(NotificationCellDelegate::textColour(true), QColor(113, 113, 113));
    EXPECT_FALSE(NotificationCellDelegate::shownDate(*model->row(0)->record).isEmpty());
    // Heights: a product row is taller; a wrapping message makes a row taller.
    QListView *list = popover->listView();
    // Row 2 is the yardstick, as its message is short and it has no product. Row 0 must exceed it
    // by more than 60 pixels, row 1 by its long message alone.
    const int basic = list->sizeHintForIndex(model->index(2)).height();
    EXPECT_GE(basic, 84);
    EXPECT_GT(list->sizeHintForIndex(model->index(0)).height(), basic + 60);
    EXPECT_GT(list->sizeHintForIndex(model->index(1)).height(), basic);
    auto *button = popover->findChild<QPushButton *>(s("btnMarkAllAsRead"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), s("Mark all read"));
    // Enabled while unread rows exist; the mark-all test expects the opposite once every row is
    // read.
    EXPECT_TRUE(button->isEnabled());
    // The cover is decoded off the GUI thread.
    EXPECT_TRUE(TestSupport::runMainUntil([&] { return !model->cover(coverPath).isNull(); }));
}

// Calls selectRow() directly, first with numbers outside the list and then with a real row, and
// follows the record after the popover has gone.
TEST_F(NotificationPopover, AClickClosesMarksAndActsAndRowMinusOneDoesNothing)
{
    QPointer<NotificationViewController> popover = open();
    // With seven rows the valid numbers are 0 to 6, so -1 and 7 are the nearest ones outside.
    // Neither may close the popover.
    popover->selectRow(-1);
    popover->selectRow(7);
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isVisible());
    // The record is shared, so this copy stays valid after the popover and its model are
    // destroyed, and it shows the change made by the click.
    const NotificationRecord quiz = popover->model()->row(2)->record;
    ASSERT_FALSE(quiz->isRead());
    Reachability::setForcedOffline(true);
    popover->selectRow(2); // an assessment while offline: marked, the offline alert
    Reachability::setForcedOffline(false);
    EXPECT_TRUE(TestSupport::runMainUntil([&] { return popover.isNull(); }));
    EXPECT_TRUE(quiz->isRead());
    // Four were unread and the quiz is now read, which leaves three.
    EXPECT_EQ(NotificationDataManager::unreadNotificationCount(), 3);
    // Lets the queued database work finish, so that it does not run on into the next test.
    Queues::shared().databaseQueue().drain();
}

// Clicks one row per case and compares two results: the screen presented on the host, with its
// feature and launch id, and the alerts shown. The last two cases expect neither.
TEST_F(NotificationPopover, AClickOpensThePortalFeatureOrShowsAnAlert)
{
    // Keeps only the message of each alert, which is enough to tell the cases apart.
    struct RecordingAlerts : AlertPlatform
    {
        void beginAlertSheet(const AlertRequest &request) override { messages << request.message; }
        QStringList messages;
    } alerts;
    // The platform is a local object, so the pointer has to be taken back before the test returns.
    UiServices::setAlerts(&alerts);
    // The portal's scene records what it was opened with (this program links no web engine).
    delegate->mainStoryboard()->registerScene(QString::fromLatin1(HeaderScenes::kOnlineFeatures),
                                              [] { return new ViewController; });
    // A feature type of 0 also means that launchId is not looked at.
    struct Case
    {
        const char *name;
        int row;
        bool offline;
        int featureType; // 0: no portal screen
        QString launchId;
        QString alert; // empty: none
    };
    // Row 2 appears twice with different connections: online it opens feature 2 with T103, offline
    // it shows the alert instead. Row 3 is an Assignment like row 1, but its type
    // delete-assignment leads to the not-found message and no screen.
    const Case cases[] = {
        {"homework", 1, false, 1, s("T102"), {}},
        {"assessment", 2, false, 2, s("T103"), {}},
        {"withdrawn homework", 3, false, 0, {}, CustomLocalizedString("ID_ASSIGNMENT_NOT_FOUND_MSG")},
        {"assessment offline", 2, true, 0, {}, CustomLocalizedString("ID_DEVICE_ACCESS_LIVE_INTERNET_MSG")},
        {"action none", 6, false, 0, {}, {}},
        {"a product while the library is not on top", 0, false, 0, {}, {}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        alerts.messages.clear();
        // Opened anew for each case, since the click in the case before has closed the last one.
        QPointer<NotificationViewController> popover = open();
        Reachability::setForcedOffline(row.offline);
        popover->selectRow(row.row);
        // Set back straight after the click, so the offline case passes only if selectRow() looks
        // at the connection while it runs.
        Reachability::setForcedOffline(false);
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return popover.isNull(); }));
        // The popover closes first; whatever the click left on the main queue runs here, before
        // the host's screens are counted.
        TestSupport::processMainQueue();
        const QList<ViewController *> presented = host->presentedViewControllers();
        if (row.featureType == 0) {
            EXPECT_TRUE(presented.isEmpty());
        } else {
            ASSERT_EQ(presented.size(), 1);
            // The registered scene makes a plain ViewController, so the values it was opened with
            // are read back as properties by name.
            EXPECT_EQ(presented.first()->property("featureType").toInt(), row.featureType);
            EXPECT_EQ(presented.first()->property("launchID").toString(), row.launchId);
            // Without this the screen would still be presented in the next case, and a case that
            // expects none would fail.
            host->dismissViewController(presented.first());
        }
        // Comparing whole lists finds a second alert as well as a missing one.
        EXPECT_EQ(alerts.messages, row.alert.isEmpty() ? QStringList() : QStringList{row.alert});
        // The popover is already gone here; open() makes the next bar.
        delete bar;
    }
    UiServices::setAlerts(nullptr);
}

// Puts the address of a local server into the title and the message as image sources. If either
// text were treated as markup and its image fetched, the server would see a connection.
TEST_F(NotificationPopover, AMarkupTitleWithAnImageAsksNoServer)
{
    QTcpServer server;
    // Without a port argument the system picks a free one, which serverPort() then gives for the
    // addresses below.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    auto record = std::make_shared<NotificationVO>();
    record->setStrNotificationId(s("1"));
    record->setStrNotificationTitle(s("<img src=http://127.0.0.1:%1/t.png>").arg(server.serverPort()));
    record->setStrNotificationMessage(s("<img src=http://127.0.0.1:%1/m.png>").arg(server.serverPort()));
    record->setStrNotificationIsRead(s("0"));
    // Replaces the seven records of the setup, so the popover shows this one row only.
    NotificationDataManager::setNotificationList({record});
    TestSupport::processMainQueue();
    NotificationViewController *popover = open();
    ASSERT_EQ(popover->model()->rowCount(), 1);
    // Painted, twice over, with the event loop run between.
    popover->grab();
    // A load begun by the first painting would need the event loop to reach the server; the second
    // grab paints again after it has had that chance.
    TestSupport::processMainQueue();
    popover->grab();
    TestSupport::processMainQueue();
    // A timeout of 0 asks without waiting. The next line covers a connection that the event loop
    // accepted earlier.
    EXPECT_FALSE(server.waitForNewConnection(0));
    EXPECT_FALSE(server.hasPendingConnections());
}

// Checks the screen at three moments: right after the click, when the chain has ended, and when
// the popover is closed before the end.
TEST_F(NotificationPopover, MarkAllDisablesThenShowsReadRowsAndSurvivesClosing)
{
    QPointer<NotificationViewController> popover = open();
    auto *button = popover->findChild<QPushButton *>(s("btnMarkAllAsRead"));
    auto *loader = popover->findChild<QProgressBar *>(s("otlLoaderView"));
    // The expectations that follow run without the event loop in between, so the loader and the
    // disabled list must be set within this call.
    popover->btnMarkAllAsClicked();
    EXPECT_TRUE(loader->isVisible());
    EXPECT_FALSE(popover->listView()->isEnabled());
    EXPECT_FALSE(button->isEnabled());
    // The list being enabled again is the sign that the chain has ended.
    EXPECT_TRUE(TestSupport::runMainUntil([&] { return popover->listView()->isEnabled(); }));
    EXPECT_FALSE(loader->isVisible());
    // Stays disabled after the work, unlike the list, because no unread row is left to mark.
    EXPECT_FALSE(button->isEnabled());
    EXPECT_DOUBLE_EQ(static_cast<QGraphicsOpacityEffect *>(button->graphicsEffect())->opacity(), 0.6);
    for (int row = 0; row < popover->model()->rowCount(); ++row)
        EXPECT_TRUE(popover->model()->row(row)->record->isRead()) << row;

    // Closed mid-chain: the list manager's part still runs, the screen's is dropped.
    NotificationDataManager::setNotificationList({std::make_shared<NotificationVO>()});
    // Called directly, so it runs although the button itself is disabled by now.
    popover->btnMarkAllAsClicked();
    popover->close();
    EXPECT_TRUE(TestSupport::runMainUntil([&] { return popover.isNull(); }));
    // The database queue comes first and the main queue second, so that anything the database work
    // hands back to the main queue has run before the count is read.
    Queues::shared().databaseQueue().drain();
    TestSupport::processMainQueue();
    EXPECT_EQ(NotificationDataManager::unreadNotificationCount(), 0);
}

// The picture for tools/screenshot-notifications.sh.
TEST_F(NotificationPopover, Screenshot)
{
    // An ordinary run skips this test; it draws only when the variable names a folder.
    if (qEnvironmentVariableIsEmpty("DODIZI_SCREENSHOT_DIR"))
        GTEST_SKIP() << "no screenshot folder";
    window->resize(1100, 700);
    NotificationViewController *popover = open();
    // The cover arrives later than the popover, and a picture taken at once could lack it.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return !popover->model()->cover(coverPath).isNull(); }));
    TestSupport::processMainQueue();
    save(shotWithPopup(), "notifications.png");
}
