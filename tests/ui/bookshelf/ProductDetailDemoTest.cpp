// The product detail screen over the pupil's shelf after a real sign-in
// against the demo server on loopback: a book downloaded from its details
// (bar, percentage, unpacking spinner), opened and archived; a ready video
// opened through the detail screen's segue to the launch screen; five slowed
// downloads that refuse a sixth and a cancel that keeps its percentage; a
// forced content update that downloads the product again; a started book's
// reading figures and tiles from the statistics services.
#include "DemoStatistics.h"
#include "LaunchScreenDouble.h"
#include "LibraryDemoFixture.h"
#include "Screenshots.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/bookshelf/ProductDetail.h"
#include "core/bookshelf/ProductDownloadServices.h"
#include "core/services/TenantSettingsManager.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"
#include "core/state/LaunchContext.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsStore.h"
#include "core/ui/PresentationStack.h"
#include "core/util/LocalizedStrings.h"
#include "support/ProductFolders.h"
#include "support/TestLauncher.h"
#include "support/TestText.h"
#include "ui/bookshelf/LibraryGridView.h"
#include "ui/bookshelf/LibraryTileDelegate.h"
#include "ui/common/ViewDecoration.h"
#include "ui/details/CustomProductAnalyticsCell.h"
#include "ui/details/DetailBox.h"
#include "ui/details/KeloCollectionView.h"
#include "ui/details/ProductDetailViewController.h"
#include "ui/header/CustomHeaderButton.h"
#include "ui/header/HeaderItems.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>
#include <cmath>

using namespace SignInTesting;
using LibraryTiles::TileState;
using Part = LibraryTileDelegate::Part;
using Word = ProductDetailViewController::LaunchWord;

namespace {

// The widget screens as installed, with the segues the logic has them run
// written down on the way.
class SegueRecorder : public ScreenPlatform
{
public:
    explicit SegueRecorder(ScreenPlatform *real) : m_real(real) {}
    QObject *presentingScreen(QObject *screen) override { return m_real->presentingScreen(screen); }
    void dismissFromPresenter(QObject *presenter, QObject *screen) override
    {
        m_real->dismissFromPresenter(presenter, screen);
    }
    void closeWindowOfScreen(QObject *screen) override { m_real->closeWindowOfScreen(screen); }
    void setControlsEnabled(QObject *screen, bool enabled) override { m_real->setControlsEnabled(screen, enabled); }
    void viewWillAppear(QObject *screen) override { m_real->viewWillAppear(screen); }
    QObject *mainContentView() override { return m_real->mainContentView(); }
    void performSegue(QObject *screen, const QString &identifier) override
    {
        segues.append({screen, identifier});
        m_real->performSegue(screen, identifier);
    }
    QList<std::pair<QObject *, QString>> segues;

private:
    ScreenPlatform *m_real;
};

// What the detail screen showed at each change of its bar, and when its
// actions took the disabled look.
class DetailWatch : public QObject
{
public:
    struct Bar
    {
        int filled;
        QString label;
        bool labelShown;
    };
    struct Disabled
    {
        QString title;
        bool launchEnabled;
        bool spinnerTurning;
        bool spinnerShown;
        bool progressLabelShown;
    };

    explicit DetailWatch(ProductDetailViewController *detail) : m_detail(detail)
    {
        detail->boxFilledProgress()->installEventFilter(this);
        detail->buttonProductArchive()->installEventFilter(this);
    }
    QList<Bar> bars;
    QList<Disabled> disabled;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        ProductDetailViewController *d = m_detail;
        if (watched == d->boxFilledProgress() && event->type() == QEvent::Resize && d->boxFilledProgress()->isVisible())
            bars.append({d->boxFilledProgress()->width(), d->labelProductProgress()->text(),
                         d->labelProductProgress()->isVisible()});
        // The disabled look switches the archive button off after the
        // launch button, the title and the spinner are set.
        if (watched == d->buttonProductArchive() && event->type() == QEvent::EnabledChange &&
            !d->buttonProductArchive()->isEnabled())
            disabled.append({d->buttonProductLaunch()->text(), d->buttonProductLaunch()->isEnabled(),
                             d->activityIndicatorProduct()->isAnimating(), d->activityIndicatorProduct()->isVisible(),
                             d->labelProductProgress()->isVisible()});
        return false;
    }

private:
    QPointer<ProductDetailViewController> m_detail;
};

class ProductDetailDemo : public LibraryDemoFixture<AnsweredAlerts>
{
protected:
    void SetUp() override
    {
        // 101 to 124 assigned to the pupil: among the class resources the
        // books 101 and 113, the audio 102 and 114, the videos 103 and 115
        // and the documents 105 and 117.
        prepare(24, "pupil");
        previousScreens = UiServices::screens();
        segues = std::make_unique<SegueRecorder>(previousScreens);
        UiServices::setScreens(segues.get());
    }
    void TearDown() override
    {
        auto bookshelf = BookshelfManager::singletonInstance();
        for (const QString &id : bookshelf->dicProductDownloadCounter().get().keys())
            bookshelf->downloads().cancelDownloadZipFile(id, s("MANUAL"));
        TestSupport::runMainUntil([] { return ProductDownloadServices::sharedInstance().queuedProductIds().isEmpty(); },
                                  10000);
        LibraryDemoFixture::TearDown();
        UiServices::setScreens(previousScreens);
    }

    LibraryViewController *signIn()
    {
        library =
            LibraryDemoFixture::signIn("pupil", [](const QStringList &shelf) { return shelf.contains(s("117")); });
        return library;
    }

    int rowOf(const QString &id) const { return library->gridModel()->rowOfProduct(id); }
    TileState tile(const QString &id) const { return library->gridModel()->tileState(rowOf(id)); }

    // A click on a part of the product's tile where the delegate draws it.
    void press(const QString &id, Part part)
    {
        // The shelf settled after whatever refreshed it last.
        ShelfPopulation::waitForWorker();
        TestSupport::processMainQueue();
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return rowOf(id) >= 0; }, 10000)) << id.toStdString();
        clickTile(library, id, part);
    }

    static ProductDetailViewController *detailOnTop()
    {
        return qobject_cast<ProductDetailViewController *>(PresentationStack::shared().top());
    }
    // The product's details, opened from its tile by the user: a click on the
    // tile of a product not ready, or on the information button of one ready.
    ProductDetailViewController *openDetails(const QString &id, Part part = Part::Body)
    {
        press(id, part);
        if (!TestSupport::runMainUntil([&] {
                ProductDetailViewController *detail = detailOnTop();
                return detail && detail->selectedProductID() == id && detail->isInterfaceBuilt();
            }))
            return nullptr;
        TestSupport::processMainQueue();
        return detailOnTop();
    }
    void back(ProductDetailViewController *detail)
    {
        detail->back();
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return PresentationStack::shared().top() == library; }));
    }

    static QString flag(const QString &id, const char *key)
    {
        return BookshelfManager::singletonInstance()
            ->bookShelfProductsData()
            .get()
            .value(id)
            .value(QString::fromLatin1(key))
            .toString();
    }
    static bool isReady(const QString &id)
    {
        return flag(id, "isProductDownloaded") == s("true") && flag(id, "isProductExtracted") == s("true");
    }
    static bool isCounted(const QString &id)
    {
        return BookshelfManager::singletonInstance()->dicProductDownloadCounter().get().contains(id);
    }
    int packageRequests(const QString &id) { return demo->requestCount(s("/packages/") + id + s(".zip")); }
    static QString title(ProductDetailViewController *detail) { return detail->buttonProductLaunch()->text(); }
    static QString text(const char *key) { return CustomLocalizedString(key); }

    // The package served slowly (and, with size, as that many bytes instead of its own).
    void slowPackage(const QString &id, int bytesPerSecond, int size = 0)
    {
        if (size > 0) {
            QFile big(demo->dataDir() + s("/packages/") + id + s(".zip"));
            ASSERT_TRUE(QDir().mkpath(QFileInfo(big).absolutePath()));
            ASSERT_TRUE(big.open(QIODevice::WriteOnly));
            big.write(QByteArray(size, 'x'));
        }
        DemoFault slow;
        slow.path = s("/packages/") + id + s(".zip");
        slow.bytesPerSecond = bytesPerSecond;
        demo->addFault(slow);
    }

    LibraryViewController *library = nullptr;
    ScreenPlatform *previousScreens = nullptr;
    std::unique_ptr<SegueRecorder> segues;
};

} // namespace

TEST_F(ProductDetailDemo, ThePupilDownloadsABookFromItsDetailsOpensItAndArchivesIt)
{
    ASSERT_NE(signIn(), nullptr);
    const QString book = s("101");
    QStringList syncs;
    TestLauncher::install([&](const QString &productId, std::function<void()>) { syncs << productId; });
    // Slowed a little, so the bar gets several reports to follow.
    slowPackage(book, 20000);

    ProductDetailViewController *detail = openDetails(book);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->launchWord(), Word::Download);
    EXPECT_EQ(title(detail), text("ID_DOWNLOAD"));
    EXPECT_TRUE(detail->boxProductArchive()->isHidden());
    const DetailWatch watch(detail);

    detail->buttonProductLaunch()->click();
    EXPECT_EQ(title(detail), text("ID_DOWNLOAD_CANCEL"));
    EXPECT_FALSE(detail->boxFilledProgress()->isHidden());
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return isReady(book); }, 30000));
    ASSERT_TRUE(TestSupport::runMainUntil(
        [&] { return detail->launchWord() == Word::Launch && detail->buttonProductLaunch()->isEnabled(); }, 10000));
    TestSupport::processMainQueue();

    // The bar rose through several parts, each drawn with its percentage.
    ASSERT_GE(watch.bars.size(), 3);
    QList<int> widths;
    for (const DetailWatch::Bar &bar : watch.bars) {
        widths.append(bar.filled);
        EXPECT_TRUE(bar.labelShown);
        if (bar.label.isEmpty())
            continue; // the start's bar, before the first report
        ASSERT_TRUE(bar.label.endsWith(text("ID_PERCENT_DOWNLOAD"))) << bar.label.toStdString();
        const int percent = bar.label.chopped(text("ID_PERCENT_DOWNLOAD").size()).toInt();
        EXPECT_LE(std::abs(bar.filled - 2 * percent), 1) << bar.label.toStdString() << " " << bar.filled;
    }
    EXPECT_TRUE(std::is_sorted(widths.cbegin(), widths.cend()));
    EXPECT_TRUE(std::any_of(widths.cbegin(), widths.cend(), [](int w) { return w > 0 && w < 200; }));
    // Unpacked under the spinner with the actions switched off.
    ASSERT_FALSE(watch.disabled.isEmpty());
    const DetailWatch::Disabled unpacking = watch.disabled.first();
    EXPECT_EQ(unpacking.title, text("ID_START_READING"));
    EXPECT_FALSE(unpacking.launchEnabled);
    EXPECT_TRUE(unpacking.spinnerTurning && unpacking.spinnerShown);
    EXPECT_FALSE(unpacking.progressLabelShown);

    // Ready: the launch state, without bar, label or spinner; the archive box.
    EXPECT_EQ(title(detail), text("ID_START_READING"));
    EXPECT_EQ(detail->buttonProductLaunch()->accessibleName(), s("launch"));
    EXPECT_TRUE(detail->boxFilledProgress()->isHidden());
    EXPECT_TRUE(detail->labelProductProgress()->isHidden());
    EXPECT_FALSE(detail->activityIndicatorProduct()->isAnimating());
    EXPECT_TRUE(detail->activityIndicatorProduct()->isHidden());
    EXPECT_FALSE(detail->boxProductArchive()->isHidden());
    EXPECT_EQ(detail->archiveImageName(), s("archive"));
    EXPECT_TRUE(QFileInfo(ProductFolders::folder(book)).isDir());
    EXPECT_TRUE(alerts.requests.isEmpty());

    // Opened: the book's id kept for the reader, its reader data synced first.
    detail->buttonProductLaunch()->click();
    TestSupport::processMainQueue();
    EXPECT_EQ(syncs, QStringList{book});
    EXPECT_EQ(LaunchContext::shared().launchBookID(), book);
    EXPECT_EQ(detailOnTop(), detail);

    // Archived from the details once the question is answered with OK.
    detail->buttonProductArchive()->click();
    TestSupport::processMainQueue();
    ASSERT_EQ(alerts.requests.size(), 1);
    EXPECT_EQ(alerts.requests.at(0).title, text("ID_ARCHIVE"));
    EXPECT_EQ(alerts.requests.at(0).message, text("ID_ARCHIVE_CONTENT"));
    AnsweredAlerts::answer(alerts.requests.at(0), text("ID_ALERT_BUTTON_TITLE_OK"));
    ASSERT_TRUE(TestSupport::runMainUntil(
        [&] {
            return BookshelfManager::singletonInstance()->arrArchiveEBooks().get().isEmpty() &&
                   flag(book, "isProductDownloaded") == s("false") && title(detail) == text("ID_DOWNLOAD");
        },
        10000));
    TestSupport::processMainQueue();
    EXPECT_EQ(detailOnTop(), detail);
    EXPECT_EQ(detail->launchWord(), Word::Download);
    EXPECT_TRUE(detail->buttonProductLaunch()->isEnabled());
    EXPECT_TRUE(detail->boxProductArchive()->isHidden());
    EXPECT_TRUE(detail->labelProductProgress()->isHidden());
    EXPECT_TRUE(detail->boxFilledProgress()->isHidden());
    EXPECT_FALSE(QFileInfo::exists(ProductFolders::folder(book)));
    EXPECT_EQ(alerts.requests.size(), 1);

    // Back on the shelf, its tile downloads again.
    back(detail);
    EXPECT_EQ(tile(book).actionState, s("download"));
}

TEST_F(ProductDetailDemo, AReadyVideoOpensFromItsDetailsOnTheLaunchScreen)
{
    ASSERT_NE(signIn(), nullptr);
    const QString video = s("103");
    ProductDetailViewController *detail = openDetails(video);
    ASSERT_NE(detail, nullptr);
    detail->buttonProductLaunch()->click();
    ASSERT_TRUE(
        TestSupport::runMainUntil([&] { return isReady(video) && detail->launchWord() == Word::Launch; }, 30000));
    back(detail);

    // Ready: its details come from the information button.
    detail = openDetails(video, Part::InfoButton);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->launchWord(), Word::Launch);
    EXPECT_EQ(title(detail), text("ID_START_READING"));
    segues->segues.clear();
    detail->buttonProductLaunch()->click();
    // The screen opens once the private copy of the file is made.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return !segues->segues.isEmpty(); }));
    TestSupport::processMainQueue();

    ASSERT_EQ(segues->segues.size(), 1);
    EXPECT_EQ(segues->segues.at(0).first, detail);
    EXPECT_EQ(segues->segues.at(0).second, s("ProductDetailToMiscProductLaunchIdentifier"));
    auto *launch = dynamic_cast<LaunchScreenDouble *>(PresentationStack::shared().top());
    ASSERT_NE(launch, nullptr);
    EXPECT_EQ(launch->presentingViewController(), detail);
    const QString path = LaunchContext::shared().launchedProductPath();
    EXPECT_EQ(launch->productPath(), path);
    EXPECT_EQ(path, DataFolders::shared().dataDownloadPath() + s("/content/.launchedProduct/") + video + s(".mp4"));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(LaunchContext::shared().launchBookID(), video);
    EXPECT_TRUE(alerts.requests.isEmpty());

    // Back from the launch screen: the details again.
    launch->back();
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return detailOnTop() == detail; }));
}

TEST_F(ProductDetailDemo, FiveSlowedDownloadsRefuseASixthAndACancelKeepsThePercentage)
{
    ASSERT_NE(signIn(), nullptr);
    const QStringList running{s("101"), s("102"), s("103"), s("105"), s("113")};
    for (const QString &id : running)
        slowPackage(id, 20000, 400000);
    for (const QString &id : running) {
        SCOPED_TRACE(id.toStdString());
        ProductDetailViewController *detail = openDetails(id);
        ASSERT_NE(detail, nullptr);
        detail->buttonProductLaunch()->click();
        EXPECT_EQ(title(detail), text("ID_DOWNLOAD_CANCEL"));
        back(detail);
    }
    ASSERT_TRUE(alerts.requests.isEmpty());
    ASSERT_EQ(BookshelfManager::singletonInstance()->dicProductDownloadCounter().get().size(), running.size());

    // A sixth from its details: the limit's alert, nothing started.
    const QString sixth = s("114");
    ProductDetailViewController *detail = openDetails(sixth);
    ASSERT_NE(detail, nullptr);
    detail->buttonProductLaunch()->click();
    TestSupport::processMainQueue();
    ASSERT_EQ(alerts.requests.size(), 1);
    EXPECT_EQ(alerts.requests.at(0).title, SessionState::shared().strAppName());
    EXPECT_EQ(alerts.requests.at(0).message, text("ID_MAX_DOWNLOAD_LIMIT_MSG"));
    EXPECT_TRUE(alerts.requests.at(0).alternateButton.isEmpty());
    EXPECT_EQ(title(detail), text("ID_DOWNLOAD"));
    EXPECT_EQ(detail->launchWord(), Word::Download);
    EXPECT_TRUE(detail->boxFilledProgress()->isHidden());
    EXPECT_EQ(flag(sixth, "productProgess"), s("-1"));
    EXPECT_EQ(flag(sixth, "isProductDownloading"), s("false"));
    EXPECT_FALSE(isCounted(sixth));
    back(detail);
    EXPECT_EQ(packageRequests(sixth), 0);

    // The first, running, shows its download in its details; cancelled there,
    // it keeps the percentage it reached.
    const QString first = running.first();
    detail = openDetails(first);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(title(detail), text("ID_DOWNLOAD_CANCEL"));
    EXPECT_EQ(detail->launchWord(), Word::Download);
    ASSERT_TRUE(TestSupport::runMainUntil(
        [&] {
            return detail->labelProductProgress()->isVisible() && !detail->boxFilledProgress()->isHidden() &&
                   detail->boxFilledProgress()->width() > 0;
        },
        15000));
    detail->buttonProductLaunch()->click();
    ASSERT_TRUE(TestSupport::runMainUntil(
        [&] { return flag(first, "isProductDownloading") == s("false") && !isCounted(first); }, 10000));
    TestSupport::processMainQueue();
    const double kept = flag(first, "productProgess").toDouble();
    EXPECT_GT(kept, 0.0);
    EXPECT_LT(kept, 1.0);
    const QString keptText = ProductDetail::downloadPercentText(ProductDetail::percentageOf(float(kept)));
    EXPECT_EQ(title(detail), text("ID_DOWNLOAD"));
    EXPECT_EQ(detail->launchWord(), Word::Download);
    EXPECT_TRUE(detail->buttonProductLaunch()->isEnabled());
    EXPECT_TRUE(detail->boxFilledProgress()->isHidden());
    EXPECT_TRUE(detail->labelProductProgress()->isVisible());
    EXPECT_EQ(detail->labelProductProgress()->text(), keptText);
    back(detail);

    // Opened again, its details show the saved part from the record.
    detail = openDetails(first);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(title(detail), text("ID_DOWNLOAD"));
    EXPECT_TRUE(detail->labelProductProgress()->isVisible());
    EXPECT_EQ(detail->labelProductProgress()->text(), keptText);
    EXPECT_TRUE(detail->boxFilledProgress()->isHidden());
    back(detail);
    EXPECT_EQ(alerts.requests.size(), 1);

    // Four running: the sixth starts from its details now.
    detail = openDetails(sixth);
    ASSERT_NE(detail, nullptr);
    detail->buttonProductLaunch()->click();
    EXPECT_EQ(title(detail), text("ID_DOWNLOAD_CANCEL"));
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return packageRequests(sixth) == 1; }, 10000));
    EXPECT_EQ(alerts.requests.size(), 1);
}

TEST_F(ProductDetailDemo, AForcedContentUpdateFromTheDetailsDownloadsTheProductAgain)
{
    ASSERT_NE(signIn(), nullptr);
    const QString document = s("105");
    ProductDetailViewController *detail = openDetails(document);
    ASSERT_NE(detail, nullptr);
    detail->buttonProductLaunch()->click();
    ASSERT_TRUE(
        TestSupport::runMainUntil([&] { return isReady(document) && detail->launchWord() == Word::Launch; }, 30000));
    back(detail);
    const QString version = flag(document, "ContentVersion");
    ASSERT_FALSE(version.isEmpty());
    const QString raised = QString::number(version.toInt() + 1);

    // The server raises the version and forces the update; the header's sync
    // button brings it in.
    DemoCatalogue::setEntryValue(demo.server(), document, s("contentVersion"), raised);
    DemoCatalogue::setEntryValue(demo.server(), document, s("forceUpdate"), s("true"));
    auto *sync = qobject_cast<CustomHeaderButton *>(
        Utility::viewWithAccessibilityIndex(HeaderItems::TagSync, library->headerView()));
    ASSERT_NE(sync, nullptr);
    sync->btnHeaderButtonAction()->click();
    ASSERT_TRUE(TestSupport::runMainUntil([] { return SessionState::shared().isSynchingInProgress(); }, 1000));
    ASSERT_TRUE(TestSupport::runMainUntil(
        [&] {
            return !SessionState::shared().isSynchingInProgress() && flag(document, "ContentVersion") == raised &&
                   flag(document, "ForceUpdate") == s("true");
        },
        60000));
    // The shelf shown again with the tile offering the update.
    ASSERT_TRUE(
        TestSupport::runMainUntil([&] { return rowOf(document) >= 0 && tile(document).updateButtonVisible; }, 10000));
    ShelfPopulation::waitForWorker();
    TestSupport::processMainQueue();
    // The sync also offers the server's newer reader engine: declined here.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return !alerts.requests.isEmpty(); }, 10000));
    ASSERT_EQ(alerts.requests.size(), 1);
    EXPECT_EQ(alerts.requests.at(0).message, text("ID_READER_UPDATE_MESSAGE"));
    AnsweredAlerts::answer(alerts.requests.at(0), text("ID_ALERT_BUTTON_TITLE_CANCEL"));
    alerts.requests.clear();

    detail = openDetails(document, Part::InfoButton);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->launchWord(), Word::ForceUpdate);
    EXPECT_EQ(title(detail), text("ID_CONTENT_UPDATE_TITLE"));
    EXPECT_FALSE(detail->otlMaskView()->isHidden());
    EXPECT_FALSE(detail->buttonProductUpdate()->isHidden());
    EXPECT_EQ(detail->updateImageName(), s("force_update"));

    // The update button asks; the update answer throws the content away and
    // downloads it again from the details, slowed to be seen running.
    slowPackage(document, 20000);
    const int requestsBefore = packageRequests(document);
    detail->buttonProductUpdate()->click();
    TestSupport::processMainQueue();
    ASSERT_EQ(alerts.requests.size(), 1);
    EXPECT_EQ(alerts.requests.at(0).message, text("ID_FORCE_CONTENT_UPDATE_MSG"));
    AnsweredAlerts::answer(alerts.requests.at(0), text("ID_CONTENT_UPDATE_TITLE"));
    ASSERT_TRUE(TestSupport::runMainUntil(
        [&] {
            return packageRequests(document) > requestsBefore && title(detail) == text("ID_DOWNLOAD_CANCEL") &&
                   isCounted(document);
        },
        10000));
    EXPECT_TRUE(detail->otlMaskView()->isHidden());
    EXPECT_TRUE(detail->buttonProductUpdate()->isHidden());
    EXPECT_EQ(detailOnTop(), detail);

    ASSERT_TRUE(TestSupport::runMainUntil(
        [&] {
            return isReady(document) && flag(document, "NewContentVersion") == raised &&
                   detail->launchWord() == Word::Launch;
        },
        30000));
    TestSupport::processMainQueue();
    EXPECT_EQ(title(detail), text("ID_START_READING"));
    EXPECT_TRUE(detail->otlMaskView()->isHidden());
    EXPECT_TRUE(QFileInfo(ProductFolders::folder(document)).isDir());
    EXPECT_EQ(alerts.requests.size(), 1);
}

TEST_F(ProductDetailDemo, AStartedBookShowsItsFiguresAndFailuresShowNoAlert)
{
    ASSERT_NE(signIn(), nullptr);
    // The pupil's started book, downloaded and unpacked first.
    const QString book = s("113");
    ProductDetailViewController *detail = openDetails(book);
    ASSERT_NE(detail, nullptr);
    detail->buttonProductLaunch()->click();
    ASSERT_TRUE(
        TestSupport::runMainUntil([&] { return isReady(book) && detail->launchWord() == Word::Launch; }, 30000));
    back(detail);

    // Opened again from its information button: the figures come with the screen.
    detail = openDetails(book, Part::InfoButton);
    ASSERT_NE(detail, nullptr);
    const QString percent = s("45.68") + text("ID_PERCENT_COMPLETION");
    const auto figuresShown = [&] {
        return detail->labelProductProgress()->text() == percent && !detail->labelProductProgress()->isHidden() &&
               !detail->libraryScrollView()->isHidden() && !detail->graphicsEffect();
    };
    ASSERT_TRUE(TestSupport::runMainUntil(figuresShown, 10000));
    EXPECT_EQ(title(detail), text("ID_RESUME_READING"));
    EXPECT_EQ(detail->boxFilledProgress()->width(), 90) << "the bar at 45";
    const auto items = detail->collectionViewAnalytics()->items();
    ASSERT_EQ(items.size(), 3);
    QStringList counts;
    for (const auto *item : items)
        counts << item->labelAnnotationStats()->text();
    EXPECT_EQ(counts, (QStringList{s("3"), s("4"), s("5")}));
    saveScreenshot(screen->window.get(), "detail-started.png");

    // Switched off: a new appearance asks nothing.
    const auto statisticsTasks = [] {
        int running = 0;
        for (const auto &task : WebServices::singletonInstance()->URLSessionManager()->tasks())
            running += task->originalRequest().url.path().startsWith(s("/services/analytic/")) ? 1 : 0;
        return running;
    };
    const auto showStatistics = [](bool on) {
        SettingsStore::shared().dicBookshelfConfigParamInfo().setValue(s(FeatureIds::kStudentAnalyticsOptionVisibility),
                                                                       QVariantMap{{s("visibilty"), on}});
    };
    showStatistics(false);
    detail->viewWillAppear();
    EXPECT_EQ(statisticsTasks(), 0);
    showStatistics(true);

    // A failed reply of either kind shows no alert: the book's ready state, the tiles hidden and kept.
    for (const auto reply :
         {DemoStatistics::Reply::Status500, DemoStatistics::Reply::Html, DemoStatistics::Reply::EmptyData}) {
        SCOPED_TRACE(int(reply));
        DemoStatistics::setReply(demo.server(), DemoStatistics::Reply::Figures);
        detail->viewWillAppear();
        ASSERT_TRUE(TestSupport::runMainUntil(figuresShown, 10000));
        DemoStatistics::setReply(demo.server(), reply);
        detail->viewWillAppear();
        ASSERT_TRUE(TestSupport::runMainUntil(
            [&] {
                return title(detail) == text("ID_START_READING") && detail->labelProductProgress()->isHidden() &&
                       detail->libraryScrollView()->isHidden();
            },
            10000));
        TestSupport::processMainQueue();
        EXPECT_TRUE(alerts.requests.isEmpty());
        EXPECT_EQ(detail->arrAnnotationList().size(), 3);
        EXPECT_EQ(detail->launchWord(), Word::Launch);
    }
}
