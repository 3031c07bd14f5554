// The library screens after a real sign-in against the demo server on
// loopback: the teacher's shelf, a folder and the launch of a ready product
// from both screens.
#include "LaunchScreenDouble.h"
#include "LibraryDemoFixture.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/bookshelf/FilterSelection.h"
#include "core/notifications/NotificationDataManager.h"
#include "core/state/DataFolders.h"
#include "core/state/SessionState.h"
#include "platform/HttpClient.h"
#include "support/TestLauncher.h"
#include "support/TestText.h"
#include "ui/bookshelf/BrowseFilesViewController.h"
#include "ui/bookshelf/LibraryGridView.h"
#include "ui/bookshelf/LibraryViewController.h"
#include "ui/bookshelf/ShelfPopulation.h"
#include "ui/bookshelf/TilePictureCache.h"
#include "ui/common/ViewDecoration.h"
#include "ui/details/ProductDetailViewController.h"
#include "ui/header/CustomHeaderButton.h"
#include "ui/header/HeaderItems.h"
#include "ui/header/HeaderPopover.h"
#include "ui/header/HeaderScenes.h"
#include "ui/notifications/NotificationListModel.h"
#include "ui/notifications/NotificationViewController.h"
#include "ui/shell/WidgetUiServices.h"
#include "ui/signin/SignInWindowFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>

using namespace SignInTesting;

namespace {

class LibraryDemoServer : public LibraryDemoFixture<RecordingAlerts>
{
protected:
    // Twelve products: every kind of the catalogue, folder 110 with 111 and
    // 112; 106 an ePub without a reader theme.
    void SetUp() override
    {
        prepare(12, "teacher");
        DemoCatalogue::setEntryValue(demo.server(), s("106"), s("productType"), s("ePub"));
    }

    // The class resources by their order: not the teacher resources 104 and
    // 108, not the folders' children.
    static QStringList classShelf() { return {s("101"), s("102"), s("103"), s("105"), s("106"), s("107"), s("109")}; }

    // The teacher signs in through the form; waits for the library with its
    // whole shelf of `size` products shown. The shelf fills in as the catalogue
    // merge reloads it, so a shorter list shown first would move the rows under
    // a click.
    LibraryViewController *signInAsTeacher(qsizetype size = 7)
    {
        return signIn("teacher", [size](const QStringList &shelf) { return shelf.size() == size; });
    }

    // Marks a product of the shelf downloaded and unpacked, its content on disk.
    static QString makeReady(const QString &id, const QString &fileName)
    {
        const QString folder = DataFolders::shared().productDownloadPath() + QLatin1Char('/') + id;
        EXPECT_TRUE(QDir().mkpath(folder));
        QFile file(folder + QLatin1Char('/') + fileName);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("content");
        file.close();
        BookshelfManager::singletonInstance()->bookShelfProductsData().modify([&](auto &records) {
            records[id].insert(s("isProductDownloaded"), s("true"));
            records[id].insert(s("isProductExtracted"), s("true"));
            records[id].insert(s("productProgess"), s("1.0"));
        });
        return folder + QLatin1Char('/') + fileName;
    }

    static int rowOf(LibraryGridScreen *grid, const QString &id) { return int(grid->arrProductList().indexOf(id)); }

    static void clickRow(LibraryGridScreen *grid, int row)
    {
        LibraryGridView *view = grid->libraryCollectionView();
        view->scrollTo(view->model()->index(row, 0));
        const QPoint at = view->visualRect(view->model()->index(row, 0)).topLeft() + QPoint(75, 90);
        QMouseEvent press(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &release);
        TestSupport::processMainQueue();
    }
};

} // namespace

TEST_F(LibraryDemoServer, TheTeachersShelfShowsTheClassResourcesInOrder)
{
    LibraryViewController *library = signInAsTeacher();
    ASSERT_NE(library, nullptr) << alerts.messages.join(QLatin1Char('|')).toStdString();
    TestSupport::runMainUntil([&] { return library->arrProductList() == classShelf(); }, 30000);
    EXPECT_EQ(library->arrProductList(), classShelf());
    EXPECT_TRUE(library->libraryCollectionView()->isVisible());
}

TEST_F(LibraryDemoServer, ReadyProductsOnTheShelfOpenThroughTheLibrarysRoads)
{
    LibraryViewController *library = signInAsTeacher();
    ASSERT_NE(library, nullptr) << alerts.messages.join(QLatin1Char('|')).toStdString();

    // A ready video on the shelf: the launch screen through the library's
    // segue, once the private copy of its file is made.
    makeReady(s("103"), s("103.mp4"));
    library->reloadCollectionView();
    clickRow(library, rowOf(library, s("103")));
    ASSERT_TRUE(TestSupport::runMainUntil(
        [] { return dynamic_cast<LaunchScreenDouble *>(PresentationStack::shared().top()) != nullptr; }));
    auto *launch = dynamic_cast<LaunchScreenDouble *>(PresentationStack::shared().top());
    EXPECT_EQ(launch->productPath(), DataFolders::shared().dataDownloadPath() + s("/content/.launchedProduct/103.mp4"));
    EXPECT_EQ(BookshelfManager::singletonInstance()->launchBookID(), s("103"));
    launch->back();
    TestSupport::processMainQueue();
    ASSERT_EQ(PresentationStack::shared().top(), library);

    // A ready ebook and a ready ePub go to the reader-data sync with their ids.
    makeReady(s("101"), s("book.opf"));
    makeReady(s("106"), s("book.opf"));
    QStringList calls;
    TestLauncher::install([&](const QString &productId, std::function<void()>) { calls << s("sync:") + productId; });
    library->reloadCollectionView();
    clickRow(library, rowOf(library, s("101")));
    clickRow(library, rowOf(library, s("106")));
    EXPECT_EQ(calls, (QStringList{s("sync:101"), s("sync:106")}));
}

// Folders and their products are the teacher's own resources ("2"): they show
// once the teacher picks "my resources".
TEST_F(LibraryDemoServer, AFolderShowsItsProductsAndOpensAReadyOneThroughItsSegue)
{
    LibraryViewController *library = signInAsTeacher();
    ASSERT_NE(library, nullptr) << alerts.messages.join(QLatin1Char('|')).toStdString();
    BookshelfManager::singletonInstance()->setSelectedResourceType(2);
    library->updateFilters();
    ASSERT_TRUE(TestSupport::runMainUntil([library] { return library->arrProductList().contains(s("110")); }))
        << library->arrProductList().join(QLatin1Char(',')).toStdString();
    // Its products stay inside it; the own-resources folder sits beside it.
    EXPECT_FALSE(library->arrProductList().contains(s("111")));
    EXPECT_TRUE(library->arrProductList().contains(s("9001")));
    ShelfPopulation::waitForWorker();
    TestSupport::processMainQueue();
    const QStringList shelf = library->arrProductList();
    // Folder 110: its two products; back shows the shelf again.
    library->openFolder(s("110"));
    TestSupport::processMainQueue();
    auto *folder = qobject_cast<BrowseFilesViewController *>(PresentationStack::shared().top());
    ASSERT_NE(folder, nullptr);
    ASSERT_TRUE(TestSupport::runMainUntil([folder] { return !folder->arrProductList().isEmpty(); }));
    EXPECT_EQ(folder->arrProductList(), (QStringList{s("111"), s("112")}));
    pressKey(folder->libraryCollectionView(), Qt::Key_Escape);
    TestSupport::processMainQueue();
    ASSERT_EQ(PresentationStack::shared().top(), library);
    EXPECT_EQ(library->arrProductList(), shelf);

    // A ready video in folder 110: the launch screen through the folder's
    // segue, once the private copy of its file is made.
    BookshelfManager::singletonInstance()->bookShelfProductsData().modify(
        [](auto &records) { records[s("112")].insert(s("productType"), s("video")); });
    makeReady(s("112"), s("112.mp4"));
    library->openFolder(s("110"));
    TestSupport::processMainQueue();
    folder = qobject_cast<BrowseFilesViewController *>(PresentationStack::shared().top());
    ASSERT_NE(folder, nullptr);
    ASSERT_TRUE(TestSupport::runMainUntil([folder] { return folder->arrProductList().contains(s("112")); }));
    clickRow(folder, rowOf(folder, s("112")));
    ASSERT_TRUE(TestSupport::runMainUntil(
        [] { return dynamic_cast<LaunchScreenDouble *>(PresentationStack::shared().top()) != nullptr; }));
    auto *launch = dynamic_cast<LaunchScreenDouble *>(PresentationStack::shared().top());
    EXPECT_EQ(launch->productPath(), DataFolders::shared().dataDownloadPath() + s("/content/.launchedProduct/112.mp4"));
    launch->back();
    TestSupport::processMainQueue();
    EXPECT_EQ(PresentationStack::shared().top(), folder);
}

// A row of the notifications popover that names a product or a folder opens
// it through the library on top: a ready product opens, one not downloaded
// shows its details, a folder shows its products.
TEST_F(LibraryDemoServer, ANotificationRowOpensItsProductOrFolderThroughTheLibrary)
{
    // The teacher's notifications on the server: products 103 and 102, folder 110.
    QJsonArray notifications;
    int notificationId = 300;
    for (const char *id : {"103", "102", "110"}) {
        notifications.append(
            QJsonObject{{s("notificationId"), ++notificationId},
                        {s("title"), s("New")},
                        {s("message"), s("Added to your shelf.")},
                        {s("isread"), false},
                        {s("notificationCategory"), s("Product")},
                        {s("notificationType"), s("assign")},
                        {s("createdOn"), s("2024-05-02T10:15:30GMT+00:00")},
                        {s("entityAction"), QJsonObject{{s("actionName"), s("open")}}},
                        {s("entityDetail"), QJsonObject{{s("entityType"), s("Product")}, {s("entityId"), s(id)}}}});
    }
    HttpRequest setList;
    setList.method = "POST";
    setList.url = QUrl(demo->baseUrl() + s("/__demo/notifications"));
    setList.headers = {{"Content-Type", "application/json"}};
    setList.body = QJsonDocument(QJsonObject{{s("user"), s("teacher")}, {s("notifications"), notifications}}).toJson();
    ASSERT_EQ(HttpClient::send(setList).statusCode, 200);

    LibraryViewController *library = signInAsTeacher();
    ASSERT_NE(library, nullptr) << alerts.messages.join(QLatin1Char('|')).toStdString();
    // The folder's products are the teacher's own resources.
    BookshelfManager::singletonInstance()->setSelectedResourceType(2);
    library->updateFilters();
    ASSERT_TRUE(TestSupport::runMainUntil([library] { return library->arrProductList().contains(s("110")); }));
    makeReady(s("103"), s("103.mp4"));
    ASSERT_TRUE(TestSupport::runMainUntil([] { return NotificationDataManager::notificationList().size() == 3; }));
    const QList<NotificationRecord> records = NotificationDataManager::notificationList();
    ShelfPopulation::waitForWorker();
    TestSupport::processMainQueue();

    struct Case
    {
        const char *id;
        std::function<bool(QObject *top)> opened;
    };
    const Case cases[] = {
        {"103",
         [](QObject *top) {
             auto *launch = dynamic_cast<LaunchScreenDouble *>(top);
             return launch && launch->productPath().endsWith(s("/content/.launchedProduct/103.mp4"));
         }},
        {"102", [](QObject *top) { return qobject_cast<ProductDetailViewController *>(top) != nullptr; }},
        {"110",
         [](QObject *top) {
             auto *folder = qobject_cast<BrowseFilesViewController *>(top);
             return folder && folder->arrProductList() == (QStringList{s("111"), s("112")});
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_EQ(PresentationStack::shared().top(), library);
        auto *bell = qobject_cast<CustomHeaderButton *>(
            Utility::viewWithAccessibilityIndex(HeaderItems::TagNotifications, library->headerView()));
        ASSERT_NE(bell, nullptr);
        bell->btnHeaderButtonAction()->click();
        QPointer<NotificationViewController> popover = qobject_cast<NotificationViewController *>(
            HeaderPopover::openPopover(QString::fromLatin1(HeaderScenes::kNotifications)));
        ASSERT_FALSE(popover.isNull());
        int row = -1;
        for (int i = 0; i < popover->model()->rowCount(); ++i) {
            if (popover->model()->row(i)->record->strEntityID() == s(c.id))
                row = i;
        }
        ASSERT_GE(row, 0);
        clickListRow(popover->listView(), row);
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return popover.isNull(); }));
        EXPECT_TRUE(TestSupport::runMainUntil([&] { return c.opened(PresentationStack::shared().top()); }));
        for (const NotificationRecord &record : records) {
            if (record->strEntityID() == s(c.id)) {
                EXPECT_TRUE(record->isRead());
            }
        }
        QObject *top = PresentationStack::shared().top();
        if (auto *launch = dynamic_cast<LaunchScreenDouble *>(top))
            launch->back();
        else if (auto *detail = qobject_cast<ProductDetailViewController *>(top))
            detail->back();
        else if (auto *folder = qobject_cast<BrowseFilesViewController *>(top))
            pressKey(folder->libraryCollectionView(), Qt::Key_Escape);
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return PresentationStack::shared().top() == library; }));
    }
    EXPECT_TRUE(alerts.messages.isEmpty()) << alerts.messages.join(QLatin1Char('|')).toStdString();
}

// The teacher's content filters from the demo server: each option of its two
// categories narrows the shelf to the products whose catalogue entry carries
// one of the option's values, none leaves the shelf as it was, and each
// matches products of the catalogue.
TEST_F(LibraryDemoServer, EachOfTheTeachersFilterOptionsNarrowsTheShelfToTheProductsCarryingIt)
{
    DemoCatalogue::setSize(demo.server(), 24, s("teacher"));
    LibraryViewController *library = signInAsTeacher(14);
    ASSERT_NE(library, nullptr) << alerts.messages.join(QLatin1Char('|')).toStdString();
    const auto sorted = [](QStringList ids) {
        ids.sort();
        return ids;
    };
    const QStringList whole = sorted(library->arrProductList());
    ASSERT_EQ(whole.size(), 14);
    const auto carries = [&](const QString &id, const QString &category, const QStringList &values) {
        for (const QJsonValue &facet : DemoCatalogue::entry(demo.server(), id)->value(s("filterList")).toArray()) {
            const QJsonObject object = facet.toObject();
            if (object.value(s("name")).toString() != category)
                continue;
            for (const QString &value : object.value(s("range")).toString().split(QLatin1Char(',')))
                if (values.contains(value))
                    return true;
        }
        return false;
    };

    QStringList offered;
    const QVariantList categories = FilterSelection::categories();
    for (qint64 h = 0; h < categories.size(); ++h) {
        const QVariantMap category = categories.at(h).toMap();
        const QString id = category.value(s("id")).toString();
        if (id == s("Resources") || id == s("DownloadStatus"))
            continue;
        const QVariantList options = category.value(s("filterList")).toList();
        for (qint64 r = 0; r < options.size(); ++r) {
            const QVariantMap option = options.at(r).toMap();
            const QString range = option.value(s("range")).toString();
            SCOPED_TRACE(QString(id + QLatin1Char(':') + range).toStdString());
            offered << QString(id + QLatin1Char(':') + range);
            const QStringList values = range.split(QLatin1Char(','));
            QStringList expected;
            for (const QString &product : whole)
                if (carries(product, id, values))
                    expected << product;
            FilterSelection::setChosen(h, r, true);
            library->updateFilters();
            ASSERT_TRUE(TestSupport::runMainUntil([&] { return sorted(library->arrProductList()) == expected; }))
                << library->arrProductList().join(QLatin1Char(',')).toStdString() << " instead of "
                << expected.join(QLatin1Char(',')).toStdString();
            EXPECT_LT(expected.size(), whole.size());
            // Products of the catalogue carry it (subjects may be on the teacher resources only).
            bool carried = false;
            for (int product = DemoCatalogue::kFirstId; product < DemoCatalogue::kFirstId + 24; ++product)
                carried = carried || carries(QString::number(product), id, values);
            EXPECT_TRUE(carried);
            FilterSelection::setChosen(h, r, false);
        }
    }
    EXPECT_EQ(offered, (QStringList{s("grade:1,2"), s("grade:3,4"), s("grade:5,6"), s("subjects:Math"),
                                    s("subjects:Science"), s("subjects:History"), s("subjects:Art")}));
}
