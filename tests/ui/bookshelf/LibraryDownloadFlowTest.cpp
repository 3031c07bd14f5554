// The pupil's shelf after a real sign-in against the demo server on loopback,
// driven by clicks on the tiles' own buttons: a book downloaded to a ready
// tile and its report, then archived; slowed downloads, the download limit and
// a cancel that keeps its partial ring; a content update offered after a
// synchronisation and answered; the search field with a quote, a percent sign
// and an injection attempt.
#include "LibraryDemoFixture.h"
#include "Screenshots.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/bookshelf/ProductDownloadServices.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"
#include "core/state/SessionState.h"
#include "core/util/LocalizedStrings.h"
#include "support/ProductFolders.h"
#include "support/RefusingPort.h"
#include "support/TestLauncher.h"
#include "support/TestText.h"
#include "ui/bookshelf/LibraryGridView.h"
#include "ui/bookshelf/LibraryTileDelegate.h"
#include "ui/bookshelf/LibraryViewController.h"
#include "ui/bookshelf/ShelfPopulation.h"
#include "ui/bookshelf/TilePictureCache.h"
#include "ui/common/ViewDecoration.h"
#include "ui/header/CustomHeaderButton.h"
#include "ui/header/HeaderItems.h"
#include "ui/shell/WidgetUiServices.h"
#include "ui/signin/SignInWindowFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMutex>
#include <QPushButton>

#include <algorithm>
#include <utility>

using namespace SignInTesting;
using LibraryTiles::TileState;
using Part = LibraryTileDelegate::Part;

namespace {

// Warnings of the product database and the bookshelf while it lives.
class WarningCapture
{
public:
    WarningCapture()
    {
        lines().clear();
        previous() = qInstallMessageHandler(capture);
    }
    ~WarningCapture() { qInstallMessageHandler(previous()); }
    QStringList taken() const
    {
        QMutexLocker lock(&mutex());
        return lines();
    }

private:
    static QMutex &mutex()
    {
        static QMutex held;
        return held;
    }
    static QStringList &lines()
    {
        static QStringList held;
        return held;
    }
    static QtMessageHandler &previous()
    {
        static QtMessageHandler held = nullptr;
        return held;
    }
    static void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        const QLatin1String category(context.category ? context.category : "");
        if (type != QtDebugMsg && type != QtInfoMsg &&
            (category == QLatin1String("dodizi.productdb") || category == QLatin1String("dodizi.bookshelf"))) {
            QMutexLocker lock(&mutex());
            lines() << category + QLatin1Char(' ') + message;
        }
        if (previous())
            previous()(type, context, message);
    }
};

class LibraryDownloadFlow : public LibraryDemoFixture<AnsweredAlerts>
{
protected:
    void SetUp() override
    {
        // 101 to 124 assigned: the pupil's shelf holds the class resources,
        // among them the books 101 and 113, the audio 102 and 114, the videos
        // 103 and 115 and the documents 105 and 117.
        prepare(24, "pupil");
    }
    void TearDown() override
    {
        // Nothing of this test keeps running into the next one.
        auto bookshelf = BookshelfManager::singletonInstance();
        for (const QString &id : bookshelf->dicProductDownloadCounter().get().keys())
            bookshelf->downloads().cancelDownloadZipFile(id, s("MANUAL"));
        TestSupport::runMainUntil([] { return ProductDownloadServices::sharedInstance().queuedProductIds().isEmpty(); },
                                  10000);
        LibraryDemoFixture::TearDown();
    }

    // The user signs in through the form; waits for the library with its
    // shelf shown and the synchronisation ended.
    LibraryViewController *signIn(const char *userName)
    {
        library =
            LibraryDemoFixture::signIn(userName, [](const QStringList &shelf) { return shelf.contains(s("117")); });
        return library;
    }

    void settle()
    {
        ShelfPopulation::waitForWorker();
        TestSupport::processMainQueue();
    }

    int rowOf(const QString &id) const { return library->gridModel()->rowOfProduct(id); }
    TileState tile(const QString &id) const { return library->gridModel()->tileState(rowOf(id)); }
    QString actionWord(const QString &id) const
    {
        return library->gridModel()->index(rowOf(id)).data(LibraryGridModel::ActionStateRole).toString();
    }

    void press(const QString &id, Part part) { clickTile(library, id, part); }

    // The states the product's tile took in place, in the order of its changes.
    void watchTile(const QString &id)
    {
        QObject::connect(library->gridModel(), &QAbstractItemModel::dataChanged, &watchContext,
                         [this, id](const QModelIndex &from, const QModelIndex &to) {
                             const int row = rowOf(id);
                             if (row >= from.row() && row <= to.row())
                                 tilesSeen.append(tile(id));
                         });
    }
    QList<double> ringSeen() const
    {
        QList<double> fractions;
        for (const TileState &state : tilesSeen) {
            if (state.ringVisible)
                fractions.append(state.ringFraction);
        }
        return fractions;
    }

    QString flag(const QString &id, const char *key) const
    {
        return BookshelfManager::singletonInstance()
            ->bookShelfProductsData()
            .get()
            .value(id)
            .value(QString::fromLatin1(key))
            .toString();
    }
    bool isReady(const QString &id) const
    {
        return flag(id, "isProductDownloaded") == s("true") && flag(id, "isProductExtracted") == s("true");
    }
    int packageRequests(const QString &id) { return demo->requestCount(s("/packages/") + id + s(".zip")); }

    // The download reports the demo configuration host received.
    QList<QVariantMap> reports()
    {
        QList<QVariantMap> parsed;
        for (const QString &body : demo->state().value(s("downloadReports")).toStringList())
            parsed.append(QJsonDocument::fromJson(body.toUtf8()).object().value(s("object")).toObject().toVariantMap());
        return parsed;
    }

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
    QObject watchContext;
    QList<TileState> tilesSeen;
};

} // namespace

TEST_F(LibraryDownloadFlow, ThePupilDownloadsABookFromItsTileAndArchivesIt)
{
    ASSERT_NE(signIn("pupil"), nullptr);
    const QString book = s("101");
    ASSERT_EQ(tile(book).actionState, s("download"));
    ASSERT_FALSE(tile(book).ringVisible);
    // Slowed a little, so the ring gets several reports to follow.
    slowPackage(book, 20000);
    watchTile(book);

    press(book, Part::MainButton);
    TileState state = tile(book);
    EXPECT_TRUE(state.ringVisible && state.maskVisible);
    EXPECT_EQ(state.mainButtonImage, s("pause_download"));
    EXPECT_EQ(actionWord(book), s("download"));

    ASSERT_TRUE(TestSupport::runMainUntil([&] { return isReady(book); }, 30000));
    // The ring rose from its start through several parts to the end.
    const QList<double> ring = ringSeen();
    ASSERT_GE(ring.size(), 3);
    EXPECT_TRUE(std::is_sorted(ring.cbegin(), ring.cend()));
    EXPECT_TRUE(std::any_of(ring.cbegin(), ring.cend(), [](double f) { return f > 0 && f < 1; }));
    EXPECT_GT(ring.last(), ring.first());
    EXPECT_LE(ring.last(), 1.0);

    // Unpacked and ready: the tile archives now, without ring, mask or spinner.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return actionWord(book) == s("archive"); }));
    settle();
    state = tile(book);
    EXPECT_EQ(state.mainButtonImage, s("archive"));
    EXPECT_FALSE(state.ringVisible || state.maskVisible || state.spinnerVisible);
    EXPECT_TRUE(QFileInfo(ProductFolders::folder(book)).isDir());

    // The download report reached the demo server.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return !reports().isEmpty(); }, 10000));
    const QVariantMap report = reports().last();
    EXPECT_EQ(report.value(s("productId")).toString(), book);
    EXPECT_EQ(report.value(s("downloadStatus")).toString(), s("COMPLETED"));
    EXPECT_FALSE(report.value(s("token")).toString().isEmpty()) << "the signed-in pupil's report";

    // Archived from the tile once the confirmation is answered with OK.
    alerts.requests.clear();
    press(book, Part::MainButton);
    TestSupport::processMainQueue();
    ASSERT_EQ(alerts.requests.size(), 1);
    EXPECT_EQ(alerts.requests.at(0).title, CustomLocalizedString("ID_ARCHIVE"));
    AnsweredAlerts::answer(alerts.requests.at(0), CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
    // The archive run ends by emptying its list, after the files went.
    ASSERT_TRUE(TestSupport::runMainUntil(
        [&] {
            return BookshelfManager::singletonInstance()->arrArchiveEBooks().get().isEmpty() &&
                   flag(book, "isProductDownloaded") == s("false") && actionWord(book) == s("download");
        },
        10000));
    settle();
    state = tile(book);
    EXPECT_EQ(state.mainButtonImage, s("download"));
    EXPECT_FALSE(state.ringVisible || state.spinnerVisible);
    EXPECT_FALSE(QFileInfo::exists(ProductFolders::folder(book)));
    EXPECT_EQ(alerts.requests.size(), 1);
}

TEST_F(LibraryDownloadFlow, FiveSlowedDownloadsRefuseASixthAndACancelKeepsThePartialRing)
{
    ASSERT_NE(signIn("pupil"), nullptr);
    const QStringList running{s("101"), s("102"), s("103"), s("105"), s("113")};
    for (const QString &id : running)
        slowPackage(id, 20000, 400000);
    for (const QString &id : running) {
        press(id, Part::MainButton);
        EXPECT_EQ(tile(id).mainButtonImage, s("pause_download")) << id.toStdString();
    }
    const QString first = running.first();
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return tile(first).ringFraction > 0; }, 15000));
    ASSERT_TRUE(alerts.requests.isEmpty());
    ASSERT_EQ(BookshelfManager::singletonInstance()->dicProductDownloadCounter().get().size(), running.size());

    // A sixth: the limit's alert, the tile and the server untouched.
    const QString sixth = s("114");
    const TileState before = tile(sixth);
    press(sixth, Part::MainButton);
    TestSupport::processMainQueue();
    ASSERT_EQ(alerts.requests.size(), 1);
    EXPECT_EQ(alerts.requests.at(0).title, SessionState::shared().strAppName());
    EXPECT_EQ(alerts.requests.at(0).message, CustomLocalizedString("ID_MAX_DOWNLOAD_LIMIT_MSG"));
    EXPECT_EQ(alerts.requests.at(0).defaultButton, CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
    EXPECT_TRUE(alerts.requests.at(0).alternateButton.isEmpty());
    EXPECT_EQ(tile(sixth), before);
    EXPECT_EQ(flag(sixth, "isProductDownloading"), s("false"));
    EXPECT_EQ(flag(sixth, "productProgess"), s("-1"));
    EXPECT_EQ(packageRequests(sixth), 0);

    // The first cancelled from its tile (pause picture, "download" word): its
    // ring stays where it got to, the tile downloads again next.
    press(first, Part::MainButton);
    TileState state = tile(first);
    EXPECT_TRUE(state.ringVisible && state.maskVisible);
    EXPECT_EQ(state.mainButtonImage, s("download"));
    EXPECT_EQ(state.actionState, s("download"));
    ASSERT_TRUE(TestSupport::runMainUntil([&] {
        return flag(first, "isProductDownloading") == s("false") &&
               !BookshelfManager::singletonInstance()->dicProductDownloadCounter().get().contains(first);
    }));
    settle();
    const double kept = flag(first, "productProgess").toDouble();
    EXPECT_GT(kept, 0.0);
    EXPECT_LT(kept, 1.0);
    state = tile(first);
    EXPECT_TRUE(state.ringVisible);
    EXPECT_NEAR(state.ringFraction, kept, 1e-6);
    EXPECT_EQ(actionWord(first), s("download"));
    EXPECT_FALSE(state.spinnerVisible);
    // Configured again from its record, the tile shows the same partial ring.
    library->reloadCollectionView();
    state = tile(first);
    EXPECT_TRUE(state.ringVisible);
    EXPECT_NEAR(state.ringFraction, kept, 1e-6);
    EXPECT_EQ(state.actionState, s("download"));
    EXPECT_EQ(alerts.requests.size(), 1);

    // Four running: the sixth starts now.
    press(sixth, Part::MainButton);
    EXPECT_EQ(tile(sixth).mainButtonImage, s("pause_download"));
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return packageRequests(sixth) == 1; }, 10000));
    EXPECT_EQ(alerts.requests.size(), 1);
}

TEST_F(LibraryDownloadFlow, ADownloadThatFailsWithTheServerGoneShowsTheDownloadControlAgain)
{
    ASSERT_NE(signIn("pupil"), nullptr);
    const QString book = s("101");
    ASSERT_FALSE(tile(book).ringVisible);
    // The product's details, asked before its package, find no server.
    const RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    WebServices::singletonInstance()->strProductURL().set(refusing.baseUrl() +
                                                          s("/services/catalog/productdetaillist.json?productids="));

    press(book, Part::MainButton);
    ASSERT_TRUE(TestSupport::runMainUntil(
        [&] {
            return !alerts.requests.isEmpty() && flag(book, "isProductDownloading") == s("false") &&
                   !BookshelfManager::singletonInstance()->dicProductDownloadCounter().get().contains(book);
        },
        30000));
    for (const AlertRequest &alert : std::exchange(alerts.requests, {})) {
        if (alert.handler)
            AnsweredAlerts::answer(alert, alert.defaultButton);
    }
    settle();
    // Nothing was received: no ring, no dark mask, the download control as on
    // a fresh tile, in place and when the tile is configured again.
    for (const char *when : {"in place", "configured again"}) {
        SCOPED_TRACE(when);
        const TileState state = tile(book);
        EXPECT_FALSE(state.ringVisible);
        EXPECT_FALSE(state.maskVisible);
        EXPECT_FALSE(state.spinnerVisible);
        EXPECT_EQ(state.mainButtonImage, s("download"));
        EXPECT_EQ(state.actionState, s("download"));
        library->reloadCollectionView();
    }
    EXPECT_EQ(flag(book, "productProgess"), s("-1"));
    EXPECT_EQ(flag(book, "isDownloadCancelled"), s("true"));
    library->libraryCollectionView()->scrollTo(library->gridModel()->index(rowOf(book)));
    saveScreenshot(screen->window.get(), "failed-download.png");
}

TEST_F(LibraryDownloadFlow, ARaisedContentVersionIsOfferedOnTheTileAfterASyncAndDownloadsAgain)
{
    ASSERT_NE(signIn("pupil"), nullptr);
    const QString book = s("101");
    press(book, Part::MainButton);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return isReady(book); }, 30000));
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return actionWord(book) == s("archive"); }));
    settle();
    ASSERT_FALSE(tile(book).updateButtonVisible);
    const QString version = flag(book, "ContentVersion");
    ASSERT_FALSE(version.isEmpty());
    const QString raised = QString::number(version.toInt() + 1);

    // The server raises the version; the header's sync button brings it in.
    DemoCatalogue::setEntryValue(demo.server(), book, s("contentVersion"), raised);
    auto *sync = qobject_cast<CustomHeaderButton *>(
        Utility::viewWithAccessibilityIndex(HeaderItems::TagSync, library->headerView()));
    ASSERT_NE(sync, nullptr);
    sync->btnHeaderButtonAction()->click();
    ASSERT_TRUE(TestSupport::runMainUntil([] { return SessionState::shared().isSynchingInProgress(); }, 1000));
    ASSERT_TRUE(TestSupport::runMainUntil(
        [&] { return !SessionState::shared().isSynchingInProgress() && flag(book, "ContentVersion") == raised; },
        60000));
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return rowOf(book) >= 0 && tile(book).updateButtonVisible; }, 10000));
    settle();
    EXPECT_TRUE(isReady(book));
    EXPECT_EQ(tile(book).updateButtonImage, s("optional_update"));

    // The tile's update button asks; the update answer downloads it again,
    // restarted through the tile's download control.
    alerts.requests.clear();
    watchTile(book);
    const int requestsBefore = packageRequests(book);
    press(book, Part::UpdateButton);
    TestSupport::processMainQueue();
    ASSERT_EQ(alerts.requests.size(), 1);
    EXPECT_EQ(alerts.requests.at(0).message, CustomLocalizedString("ID_OPTIONAL_CONTENT_UPDATE_MSG"));
    AnsweredAlerts::answer(alerts.requests.at(0), CustomLocalizedString("ID_CONTENT_UPDATE_TITLE"));
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return packageRequests(book) > requestsBefore; }, 10000));
    ASSERT_TRUE(TestSupport::runMainUntil(
        [&] { return isReady(book) && flag(book, "NewContentVersion") == raised && actionWord(book) == s("archive"); },
        30000));
    settle();
    EXPECT_TRUE(std::any_of(tilesSeen.cbegin(), tilesSeen.cend(), [](const TileState &seen) {
        return seen.ringVisible && seen.mainButtonImage == s("pause_download");
    }));
    const TileState state = tile(book);
    EXPECT_FALSE(state.updateButtonVisible);
    EXPECT_FALSE(state.ringVisible || state.maskVisible);
    EXPECT_TRUE(QFileInfo(ProductFolders::folder(book)).isDir());
    EXPECT_EQ(alerts.requests.size(), 1);
}

TEST_F(LibraryDownloadFlow, SearchFindsTitlesWithAQuoteOrAPercentSignAndTakesSqlAsText)
{
    ASSERT_NE(signIn("pupil"), nullptr);
    QLineEdit *field = library->searchFieldLibraryProducts();
    ASSERT_TRUE(library->searchBox()->isVisible());
    const QStringList shelf = library->arrProductList();
    ASSERT_GE(shelf.size(), 10);
    const struct
    {
        const char *typed;
        QStringList found;
    } cases[] = {
        {"O'Brien", {s("102")}},
        // "%" is a wildcard of the pattern: only 103 holds "100" anywhere.
        {"100%", {s("103")}},
        {"x' OR '1'='1", {}},
        {"'; DROP TABLE Products; --", {}},
    };
    const WarningCapture warnings;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        field->setFocus();
        typeInto(field, s(c.typed));
        ASSERT_EQ(field->text(), s(c.typed));
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return library->arrProductList() == c.found; }, 10000))
            << library->arrProductList().join(QLatin1Char(',')).toStdString();
        settle();
        EXPECT_EQ(library->arrProductList(), c.found);
        for (const QString &id : c.found)
            EXPECT_TRUE(tile(id).title.contains(s(c.typed))) << tile(id).title.toStdString();
        // The field emptied key by key: the whole shelf again.
        for (qsizetype i = field->text().size(); i > 0; --i)
            pressKey(field, Qt::Key_Backspace);
        ASSERT_TRUE(field->text().isEmpty());
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return library->arrProductList() == shelf; }, 10000))
            << library->arrProductList().join(QLatin1Char(',')).toStdString() << " instead of "
            << shelf.join(QLatin1Char(',')).toStdString();
        settle();
    }
    // No statement failed on the way.
    EXPECT_TRUE(warnings.taken().isEmpty()) << warnings.taken().join(QLatin1Char('\n')).toStdString();
}
