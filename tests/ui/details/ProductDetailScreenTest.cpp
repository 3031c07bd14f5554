// The product detail screen as a real widget over the library: its column
// laid out from the bottom, the bar, the launch button's words and their
// alerts, the overlay, the statistics replies, the bookshelf's events, going
// back, the keyboard, and steps that outlive the screen.
#include "DetailFixture.h"
#include "core/bookshelf/ReaderThemesDownloadServices.h"
#include "core/state/LaunchContext.h"
#include "core/state/SessionState.h"
#include "core/ui/UtilityScreens.h"
#include "platform/MainQueue.h"
#include "support/ui/Presentations.h"
#include "ui/common/LoaderImageView.h"
#include "ui/details/CustomProductAnalyticsCell.h"
#include "ui/details/DetailBox.h"
#include "ui/details/KeloCollectionView.h"

#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <memory>

using Word = ProductDetailViewController::LaunchWord;

namespace {

QVariantMap bookReply(const QVariant &percent, const QVariant &total, const QVariant &read)
{
    return {
        {QStringLiteral("status"), QVariantMap{{QStringLiteral("code"), 200}}},
        {QStringLiteral("data"), QVariantMap{{QStringLiteral("productInfo"),
                                              QVariantList{QVariantMap{{QStringLiteral("percentcompletion"), percent},
                                                                       {QStringLiteral("totalpages"), total},
                                                                       {QStringLiteral("totalpagesread"), read}}}}}}};
}

// The share of the points along a picture's edge where some pixel within 8 of the edge differs in the other: a
// ring round a widget (the picture holding 4 pixels round it) changes its whole outline, a scroll bar's look one side.
double outlineChange(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.width() < 18 || a.height() < 18)
        return 0;
    int points = 0;
    int changed = 0;
    const auto across = [&](int x0, int y0, int dx, int dy) {
        bool differs = false;
        for (int i = 0; i < 9; ++i)
            differs = differs || a.pixel(x0 + i * dx, y0 + i * dy) != b.pixel(x0 + i * dx, y0 + i * dy);
        ++points;
        changed += differs ? 1 : 0;
    };
    for (int x = 8; x < a.width() - 8; ++x) {
        across(x, 0, 0, 1);
        across(x, a.height() - 9, 0, 1);
    }
    for (int y = 8; y < a.height() - 8; ++y) {
        across(0, y, 1, 0);
        across(a.width() - 9, y, 1, 0);
    }
    return double(changed) / points;
}

QVariantMap annotationReply(const QVariantMap &counts)
{
    return {{QStringLiteral("status"), QVariantMap{{QStringLiteral("code"), 200}}},
            {QStringLiteral("data"), QVariantList{QVariantMap{{QStringLiteral("productInfo"), counts}}}}};
}

} // namespace

class ProductDetailScreen : public DetailFixture
{
protected:
    // Product 1, a downloaded book with an update waiting and a description longer than the screen.
    void addLongBook()
    {
        QString longText;
        for (int i = 0; i < 120; ++i)
            longText += s("A long description that goes on and on. ");
        addProduct(s("1"), {{s("title"), s("Atlas")},
                            {s("description"), longText},
                            {s("productType"), s("ebook")},
                            {s("isProductDownloaded"), s("true")},
                            {s("isProductExtracted"), s("true")},
                            {s("ContentVersion"), s("2")},
                            {s("NewContentVersion"), s("1")}});
    }
    void closeAll()
    {
        while (top() && top() != library) {
            Utility::dismissViewController(top());
            TestSupport::processMainQueue();
        }
    }
    // A ready product with one file in its folder (opened by the launch screen).
    void addReadyFile(const QString &id, QVariantMap values)
    {
        addProduct(id, values);
        const QString folder = DataFolders::shared().productDownloadPath() + QLatin1Char('/') + id;
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(folder + QLatin1Char('/') + id + s(".pdf"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4");
    }
    // The detail screen presented over the library and filled within this
    // turn of the event loop: none of its queued steps has run yet.
    ProductDetailViewController *presentNow(const QString &id)
    {
        auto *detail =
            qobject_cast<ProductDetailViewController *>(delegate->mainStoryboard()->instantiateControllerWithIdentifier(
                QString::fromLatin1(MainStoryboard::kProductDetailScene)));
        if (!detail)
            return nullptr;
        detail->setSelectedProductID(id);
        library->presentViewController(detail, new MyCustomAnimator);
        return detail->isInterfaceBuilt() ? detail : nullptr;
    }
    QString launchTitle(ProductDetailViewController *detail) const { return detail->buttonProductLaunch()->text(); }
};

TEST_F(ProductDetailScreen, TheColumnStacksFromItsBottomAndShowsServerTextsLiterally)
{
    addProduct(s("1"), {{s("title"), s("<b>Atlas</b> & <i>maps</i>")},
                        {s("author"), s("Ann Lee")},
                        {s("description"), s("A tale of two rivers.")}});
    addProduct(s("2"), {{s("title"), s("")}, {s("author"), s("null")}, {s("description"), s("")}});

    ProductDetailViewController *detail = open(s("1"));
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(detail->isInterfaceBuilt());
    // No tiles: the statistics area is hidden but counted (10 + 15 + 200).
    EXPECT_TRUE(detail->libraryScrollView()->isHidden());
    QLabel *description = detail->labelProductDescription();
    EXPECT_FALSE(description->isHidden());
    EXPECT_EQ(upFromBottom(detail, description), 225);
    // The progress label is hidden: moved, but the launch row sits on the gap.
    EXPECT_TRUE(detail->labelProductProgress()->isHidden());
    EXPECT_EQ(upFromBottom(detail, detail->boxProductLaunch()), 225 + description->height() + 15);
    EXPECT_EQ(detail->boxProductArchive()->x(),
              detail->boxProductLaunch()->x() + detail->buttonProductLaunch()->width() + 15);
    EXPECT_EQ(detail->labelProductTitle()->y(), 20) << "the column is as tall as its contents";
    // Markup from the server is shown as it is written.
    EXPECT_EQ(detail->labelProductTitle()->text(), s("<b>Atlas</b> & <i>maps</i>"));
    EXPECT_EQ(detail->labelProductTitle()->textFormat(), Qt::PlainText);
    EXPECT_EQ(detail->labelProductAuthor()->text(), CustomLocalizedString("ID_BY_AUTHOR") + s("Ann Lee"));
    EXPECT_EQ(detail->labelLibraryHeaderTitle()->text(), CustomLocalizedString("ID_BOOK_INFO"));
    const int fullHeight = detail->boxProductMetadata()->height();
    closeAll();

    // Empty description and title, author "null": the launch row sits on the
    // statistics' 225, the title stays visible but empty and adds nothing.
    detail = open(s("2"));
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->labelProductDescription()->isHidden());
    EXPECT_EQ(upFromBottom(detail, detail->boxProductLaunch()), 225);
    EXPECT_TRUE(detail->labelProductAuthor()->isHidden());
    EXPECT_FALSE(detail->labelProductTitle()->isHidden());
    EXPECT_TRUE(detail->labelProductTitle()->text().isEmpty());
    EXPECT_EQ(detail->boxProductMetadata()->height(), 225 + 40 + 15);
    EXPECT_LT(detail->boxProductMetadata()->height(), fullHeight);
}

TEST_F(ProductDetailScreen, TheBarOverA200PointLaunchBoxIsDrawnWithinIt)
{
    addProduct(s("1"), {{s("productProgess"), s("-1")}});
    ProductDetailViewController *detail = open(s("1"));
    ASSERT_NE(detail, nullptr);
    ASSERT_EQ(detail->boxProductLaunch()->width(), 200);
    ASSERT_TRUE(detail->labelProductProgress()->isHidden());
    struct Case
    {
        long percent;
        int filled;
    };
    for (const Case &c : {Case{0, 0}, Case{46, 92}, Case{100, 200}, Case{150, 200}}) {
        SCOPED_TRACE(c.percent);
        detail->displayProgressForValue(c.percent);
        EXPECT_EQ(detail->boxFilledProgress()->geometry(), QRect(0, 0, c.filled, 40));
        EXPECT_EQ(detail->boxEmptyProgress()->geometry(), QRect(c.filled, 0, 200 - c.filled, 40));
        EXPECT_FALSE(detail->boxFilledProgress()->isHidden());
        EXPECT_FALSE(detail->labelProductProgress()->isHidden()) << "the label is shown with the bar";
    }
}

TEST_F(ProductDetailScreen, EachLaunchWordActsAndItsAlertsAnswersAreHonoured)
{
    addProduct(s("1"), {{s("productProgess"), s("-1")}});
    addReadyFile(s("10"), readyProduct("A PDF", "PDF"));
    QVariantMap forced = readyProduct("Forced", "PDF");
    forced.insert(s("ContentVersion"), s("2"));
    forced.insert(s("NewContentVersion"), s("1"));
    forced.insert(s("ForceUpdate"), s("true"));
    addReadyFile(s("11"), forced);
    QVariantMap optional = forced;
    optional.insert(s("ForceUpdate"), s("false"));
    optional.insert(s("title"), s("Optional"));
    addReadyFile(s("12"), optional);
    addProduct(s("13"), readyProduct("A book", "ebook"));
    QStringList syncs;
    TestLauncher::install([&](const QString &productId, std::function<void()>) { syncs << productId; });
    const QString offlineText = CustomLocalizedString("ID_DEVICE_ACCESS_LIVE_INTERNET_MSG");

    struct Case
    {
        const char *name;
        const char *product;
        Word word;
        int answer; // 0: no alert expected
        bool offline;
        std::function<void(ProductDetailViewController *)> check;
    };
    // A PDF goes to the desktop's document viewer; the details stay on top.
    const auto opensDocument = [&](const QString &id) {
        return [this, id](ProductDetailViewController *detail) {
            EXPECT_EQ(documentOpener->opened, QStringList{DataFolders::shared().productDownloadPath() +
                                                          QLatin1Char('/') + id + QLatin1Char('/') + id + s(".pdf")});
            EXPECT_EQ(top(), detail);
        };
    };
    const auto offlineAlert = [&](ProductDetailViewController *) {
        ASSERT_FALSE(alerts.requests.isEmpty());
        EXPECT_EQ(alerts.requests.last().message, offlineText);
    };
    const auto nothing = [&](ProductDetailViewController *detail) {
        EXPECT_EQ(top(), detail);
        EXPECT_EQ(alerts.requests.size(), 1) << "only the question";
    };
    const Case cases[] = {
        {"launch opens a PDF in the document viewer", "10", Word::Launch, 0, false, opensDocument(s("10"))},
        {"launch syncs a book's reader data first", "13", Word::Launch, 0, false,
         [&](ProductDetailViewController *) { EXPECT_EQ(syncs, QStringList{s("13")}); }},
        {"forced update, not now", "11", Word::ForceUpdate, 1000, false, nothing},
        {"forced update, update (offline)", "11", Word::ForceUpdate, 1001, true, offlineAlert},
        {"optional update, not now opens it", "12", Word::OptionalUpdate, 1000, false, opensDocument(s("12"))},
        {"optional update, update (offline)", "12", Word::OptionalUpdate, 1001, true, offlineAlert},
        {"download offline", "1", Word::Download, 0, true, offlineAlert},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        alerts.requests.clear();
        documentOpener->opened.clear();
        ProductDetailViewController *detail = open(s(c.product));
        ASSERT_NE(detail, nullptr);
        ASSERT_EQ(detail->launchWord(), c.word);
        EXPECT_EQ(detail->buttonProductLaunch()->accessibleName(), ProductDetailViewController::wordText(c.word));
        Reachability::setForcedOffline(c.offline);
        detail->buttonProductLaunch()->click();
        TestSupport::processMainQueue();
        if (c.answer) {
            ASSERT_EQ(alerts.requests.size(), 1);
            EXPECT_EQ(alerts.requests.at(0).title, SessionState::shared().strAppName());
            alerts.requests.at(0).handler(c.answer);
            TestSupport::processMainQueue();
        }
        c.check(detail);
        Reachability::setForcedOffline(false);
        closeAll();
    }

    // Five downloads counted: the limit's alert, the title, no saved part again.
    BookshelfManager::singletonInstance()->dicProductDownloadCounter().set(
        {{s("a"), s("a")}, {s("b"), s("b")}, {s("c"), s("c")}, {s("d"), s("d")}, {s("e"), s("e")}});
    alerts.requests.clear();
    ProductDetailViewController *detail = open(s("1"));
    detail->buttonProductLaunch()->click();
    TestSupport::processMainQueue();
    ASSERT_EQ(alerts.requests.size(), 1);
    EXPECT_EQ(alerts.requests.at(0).message, CustomLocalizedString("ID_MAX_DOWNLOAD_LIMIT_MSG"));
    EXPECT_TRUE(alerts.requests.at(0).alternateButton.isEmpty());
    EXPECT_EQ(launchTitle(detail), CustomLocalizedString("ID_DOWNLOAD"));
    EXPECT_EQ(
        BookshelfManager::singletonInstance()->bookShelfProductsData().get().value(s("1")).value(s("productProgess")),
        s("-1"));
    BookshelfManager::singletonInstance()->dicProductDownloadCounter().set({});
    closeAll();

    // The update button asks the launch button's question.
    alerts.requests.clear();
    detail = open(s("11"));
    EXPECT_FALSE(detail->buttonProductUpdate()->isHidden());
    EXPECT_FALSE(detail->otlMaskView()->isHidden());
    EXPECT_EQ(detail->updateImageName(), s("force_update"));
    detail->buttonProductUpdate()->click();
    TestSupport::processMainQueue();
    ASSERT_EQ(alerts.requests.size(), 1);
    EXPECT_EQ(alerts.requests.at(0).message, CustomLocalizedString("ID_FORCE_CONTENT_UPDATE_MSG"));
    closeAll();
}

// The screen opens with the keyboard on the launch button, and each key that
// presses a button there presses it: Space, Return and the keypad's Enter.
TEST_F(ProductDetailScreen, TheFocusedLaunchButtonTakesSpaceReturnAndEnter)
{
    addProduct(s("1"), {{s("productProgess"), s("-1")}});
    const QString offlineText = CustomLocalizedString("ID_DEVICE_ACCESS_LIVE_INTERNET_MSG");
    const struct
    {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {
        {"Space", Qt::Key_Space, Qt::NoModifier},
        {"Return", Qt::Key_Return, Qt::NoModifier},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        alerts.requests.clear();
        ProductDetailViewController *detail = open(s("1"));
        ASSERT_NE(detail, nullptr);
        ASSERT_EQ(detail->launchWord(), Word::Download);
        // The user's window has the keyboard (on a real display too, where no window manager gives it).
        window->activateWindow();
        ASSERT_TRUE(
            TestSupport::runMainUntil([&] { return QApplication::focusWidget() == detail->buttonProductLaunch(); }));
        // Offline, the download's press answers with the offline alert.
        Reachability::setForcedOffline(true);
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, c.key, c.modifiers);
            QApplication::sendEvent(QApplication::focusWidget(), &event);
        }
        TestSupport::processMainQueue();
        Reachability::setForcedOffline(false);
        ASSERT_EQ(alerts.requests.size(), 1) << "the press did nothing";
        EXPECT_EQ(alerts.requests.at(0).message, offlineText);
        EXPECT_EQ(top(), detail);
        closeAll();
    }
}

TEST_F(ProductDetailScreen, AnswersAfterTheScreenWentActOnlyWhereTheyKeepNoScreen)
{
    QVariantMap optional = readyProduct("Optional", "PDF");
    optional.insert(s("ContentVersion"), s("2"));
    optional.insert(s("NewContentVersion"), s("1"));
    addReadyFile(s("12"), optional);
    QVariantMap forced = optional;
    forced.insert(s("ForceUpdate"), s("true"));
    addReadyFile(s("11"), forced);

    // Optional update: the screen is gone, its answer is dropped.
    QPointer<ProductDetailViewController> detail = open(s("12"));
    detail->buttonProductLaunch()->click();
    TestSupport::processMainQueue();
    ASSERT_EQ(alerts.requests.size(), 1);
    detail->back();
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return detail.isNull(); }));
    alerts.requests.at(0).handler(1000);
    TestSupport::processMainQueue();
    EXPECT_EQ(top(), library) << "nothing opened for a screen that is gone";

    // Forced update: the answer keeps only the id and still acts.
    alerts.requests.clear();
    detail = open(s("11"));
    detail->buttonProductLaunch()->click();
    TestSupport::processMainQueue();
    ASSERT_EQ(alerts.requests.size(), 1);
    detail->back();
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return detail.isNull(); }));
    Reachability::setForcedOffline(true);
    alerts.requests.at(0).handler(1001);
    TestSupport::processMainQueue();
    ASSERT_EQ(alerts.requests.size(), 2);
    EXPECT_EQ(alerts.requests.at(1).message, CustomLocalizedString("ID_DEVICE_ACCESS_LIVE_INTERNET_MSG"));

    // The archive answer needs the screen too.
    Reachability::setForcedOffline(false);
    alerts.requests.clear();
    detail = open(s("12"));
    detail->buttonProductArchive()->click();
    TestSupport::processMainQueue();
    ASSERT_EQ(alerts.requests.size(), 1);
    EXPECT_EQ(alerts.requests.at(0).title, CustomLocalizedString("ID_ARCHIVE"));
    detail->back();
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return detail.isNull(); }));
    alerts.requests.at(0).handler(1001);
    TestSupport::processMainQueue();
    EXPECT_TRUE(BookshelfManager::singletonInstance()->arrArchiveEBooks().get().isEmpty());

    // A running download's bar step, due 0.2 s after the screen was filled,
    // when the screen is gone by then: dropped. The screen goes in the turn
    // that filled it; a step queued after the bar's with the same delay runs
    // after it.
    addProduct(s("3"), {{s("productProgess"), s("0.4")}});
    setRecordValue(s("3"), "isProductDownloading", s("true"));
    detail = presentNow(s("3"));
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->launchWord(), Word::Download);
    EXPECT_EQ(launchTitle(detail), CustomLocalizedString("ID_DOWNLOAD_CANCEL"));
    EXPECT_TRUE(detail->boxFilledProgress()->isHidden()) << "the bar comes with the later step";
    delete detail.data();
    // Shared: a wait that runs out must not leave the timer a frame that has returned.
    const auto stepDue = std::make_shared<bool>(false);
    MainQueue::after(200, [stepDue] { *stepDue = true; });
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return *stepDue; }));
    EXPECT_EQ(top(), library);
}

// The bar of a running download is drawn 0.2 s after the screen is filled;
// a download that stopped in between (cancelled at once) keeps it hidden.
TEST_F(ProductDetailScreen, ADownloadStoppedBeforeItsBarStepKeepsTheBarHidden)
{
    addProduct(s("3"), {{s("productProgess"), s("0.4")}});
    setRecordValue(s("3"), "isProductDownloading", s("true"));
    ProductDetailViewController *detail = presentNow(s("3"));
    ASSERT_NE(detail, nullptr);
    ASSERT_EQ(launchTitle(detail), CustomLocalizedString("ID_DOWNLOAD_CANCEL"));
    // Stopped in the turn that filled the screen, well before the step is due.
    BookshelfManager::singletonInstance()->downloads().cancelDownloadZipFile(s("3"), s("AUTO"));
    // Shared: a wait that runs out must not leave the timer a frame that has returned.
    const auto stepDue = std::make_shared<bool>(false);
    MainQueue::after(200, [stepDue] { *stepDue = true; });
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return *stepDue; }));
    ASSERT_EQ(top(), detail);
    EXPECT_EQ(launchTitle(detail), CustomLocalizedString("ID_DOWNLOAD"));
    EXPECT_TRUE(detail->boxFilledProgress()->isHidden());
    EXPECT_TRUE(detail->boxEmptyProgress()->isHidden());
    EXPECT_EQ(detail->labelProductProgress()->text(), CustomLocalizedString("ID_PERCENT_DOWNLOAD").prepend(s("40")));
}

TEST_F(ProductDetailScreen, ALiveReportBeforeTheBarStepKeepsItsBar)
{
    addProduct(s("4"), {{s("productProgess"), s("0.1")}});
    setRecordValue(s("4"), "isProductDownloading", s("true"));
    ProductDetailViewController *detail = presentNow(s("4"));
    ASSERT_NE(detail, nullptr);
    // A report in the turn that filled the screen, before the step is due: the
    // step must not draw the older saved percentage over it.
    BookshelfManager::singletonInstance()->downloads().updateProgressBar(0.6f, s("4"));
    // Shared: a wait that runs out must not leave the timer a frame that has returned.
    const auto stepDue = std::make_shared<bool>(false);
    MainQueue::after(200, [stepDue] { *stepDue = true; });
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return *stepDue; }));
    ASSERT_EQ(top(), detail);
    EXPECT_EQ(detail->boxFilledProgress()->width(), 120);
    EXPECT_EQ(detail->labelProductProgress()->text(), CustomLocalizedString("ID_PERCENT_DOWNLOAD").prepend(s("60")));
}

TEST_F(ProductDetailScreen, ThePreprocessingOverlayFollowsTheMessagesAndTheTheme)
{
    QVariantMap book = readyProduct("Book", "ebook");
    book.insert(s("readerThemeId"), s("9"));
    addProduct(s("5"), book);
    auto bookshelf = BookshelfManager::singletonInstance();
    struct Case
    {
        const char *name;
        std::optional<QVariantMap> entry;
        bool themeDownloading;
        bool shown;
        const char *text;
        bool dots;
    };
    const Case cases[] = {
        {"animated message", QVariantMap{{s("message"), s("Preparing pages")}, {s("shouldAnimate"), s("1")}}, false,
         true, "Preparing pages", true},
        {"still message", QVariantMap{{s("message"), s("Preparing pages")}, {s("shouldAnimate"), s("0")}}, false, true,
         "Preparing pages", false},
        {"null message, theme downloading", QVariantMap{{s("message"), s("(null)")}}, true, true,
         "ID_PREPROCESSING_MESSAGE_STAGE6", true},
        {"no entry, theme downloading", std::nullopt, true, true, "ID_PREPROCESSING_MESSAGE_STAGE6", true},
        {"no entry, nothing running", std::nullopt, false, false, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bookshelf->dicPreprocessingMessage().set({});
        if (c.entry)
            bookshelf->dicPreprocessingMessage().modify([&](auto &m) { m.insert(s("5"), *c.entry); });
        bookshelf->arrReaderThemesDownloading().set(c.themeDownloading ? QStringList{s("9")} : QStringList{});
        ProductDetailViewController *detail = open(s("5"));
        ASSERT_NE(detail, nullptr);
        EXPECT_EQ(!detail->otlPreprocessingMsgView()->isHidden(), c.shown);
        if (c.shown) {
            const QString expected =
                QString::fromUtf8(c.text).startsWith(s("ID_")) ? CustomLocalizedString(c.text) : s(c.text);
            EXPECT_EQ(detail->otlPreprocessingMsgLabel()->text(), expected);
            EXPECT_EQ(!detail->otlPreprocessingIndicator()->isHidden(), c.dots);
            if (c.dots) {
                EXPECT_TRUE(detail->otlPreprocessingIndicator()->isAnimating());
            }
            EXPECT_TRUE(detail->activityIndicatorProduct()->isHidden()) << "the overlay replaces the spinner";
        }
        closeAll();
    }
    bookshelf->arrReaderThemesDownloading().set({});
    bookshelf->dicPreprocessingMessage().set({});
}

TEST_F(ProductDetailScreen, BuiltOnceThenLaterAppearancesOnlyAskForStatistics)
{
    addProduct(s("1"), readyProduct("Atlas", "ebook"));
    ProductDetailViewController *detail = open(s("1"));
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(statisticsAsked, QStringList{s("1")});
    EXPECT_EQ(detail->productDataRuns(), 1);
    setRecordValue(s("1"), "title", s("Renamed"));
    detail->viewWillAppear();
    EXPECT_EQ(statisticsAsked, (QStringList{s("1"), s("1")}));
    EXPECT_EQ(detail->productDataRuns(), 1);
    EXPECT_EQ(detail->labelProductTitle()->text(), s("Atlas"));
    EXPECT_EQ(detail->analyticsServices()->delegate(), detail);
    closeAll();

    // Switched off, or offline: no request, the launch box dark.
    for (bool offline : {false, true}) {
        SCOPED_TRACE(offline ? "offline" : "switched off");
        statisticsAsked.clear();
        showStatistics(offline);
        Reachability::setForcedOffline(offline);
        detail = open(s("1"));
        detail->viewWillAppear();
        EXPECT_TRUE(statisticsAsked.isEmpty());
        EXPECT_EQ(detail->boxProductLaunch()->fillColor(), QColor(70, 70, 70));
        Reachability::setForcedOffline(false);
        closeAll();
    }
}

TEST_F(ProductDetailScreen, AStartedBookShowsItsReadingAndTilesAndFailuresShowNoAlert)
{
    addProduct(s("1"), {{s("title"), s("Atlas")},
                        {s("productType"), s("ebook")},
                        {s("description"), s("About maps.")},
                        {s("isProductDownloaded"), s("true")},
                        {s("isProductExtracted"), s("true")},
                        {s("productProgess"), s("1.0")}});
    ProductDetailViewController *detail = open(s("1"));
    ASSERT_NE(detail, nullptr);
    detail->analyticsServices()->deliverBookReadData(bookReply(45.678, 300, 120), true);
    EXPECT_EQ(launchTitle(detail), CustomLocalizedString("ID_RESUME_READING"));
    EXPECT_EQ(detail->labelProductProgress()->text(), s("45.68") + CustomLocalizedString("ID_PERCENT_COMPLETION"));
    EXPECT_FALSE(detail->labelProductProgress()->isHidden());
    EXPECT_EQ(detail->boxFilledProgress()->width(), 90) << "the bar at 45";
    EXPECT_EQ(detail->launchWord(), Word::Launch);

    detail->analyticsServices()->deliverAnnotationData(
        annotationReply(
            {{s("bookmarkcount"), 3}, {s("highlightcount"), 4}, {s("stickynotecount"), 2}, {s("tabnotecount"), 3}}),
        true);
    EXPECT_FALSE(detail->libraryScrollView()->isHidden());
    const auto items = detail->collectionViewAnalytics()->items();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items.at(0)->labelAnnotationStats()->text(), s("3"));
    EXPECT_EQ(items.at(2)->labelAnnotationStats()->text(), s("5"));
    EXPECT_EQ(items.at(0)->size(), QSize(100, 160));
    EXPECT_EQ(items.at(1)->x() - items.at(0)->x(), 120) << "spacing 20";
    EXPECT_FALSE(detail->labelProductDescription()->isHidden()) << "the layout shows the record's description again";

    // Failures: no alert; the book's ready state; the tiles kept, the area hidden.
    alerts.requests.clear();
    detail->analyticsServices()->deliverBookReadData(500, false);
    detail->analyticsServices()->deliverAnnotationData(103, false);
    TestSupport::processMainQueue();
    EXPECT_TRUE(alerts.requests.isEmpty());
    EXPECT_EQ(launchTitle(detail), CustomLocalizedString("ID_START_READING"));
    EXPECT_TRUE(detail->labelProductProgress()->isHidden());
    EXPECT_TRUE(detail->libraryScrollView()->isHidden());
    EXPECT_EQ(detail->arrAnnotationList().size(), 3);
    // After going back the service is dropped: a late reply reaches nothing.
    AnalyticsServices *service = detail->analyticsServices();
    ASSERT_NE(service, nullptr);
    detail->back();
    TestSupport::processMainQueue();
    EXPECT_EQ(top(), library);
}

TEST_F(ProductDetailScreen, TheBookshelfsEventsMoveTheShownProductOnly)
{
    addProduct(s("1"), {{s("productProgess"), s("0")}});
    addProduct(s("2"), {{s("productProgess"), s("0")}});
    setRecordValue(s("1"), "isProductDownloading", s("true"));
    setRecordValue(s("2"), "isProductDownloading", s("true"));
    setRecordValue(s("1"), "readerThemeId", s("9"));
    auto bookshelf = BookshelfManager::singletonInstance();
    ProductDetailViewController *detail = open(s("1"));
    ASSERT_NE(detail, nullptr);
    TestSupport::processMainQueue();

    bookshelf->downloads().updateProgressBar(0.5f, s("1"));
    TestSupport::processMainQueue();
    EXPECT_EQ(detail->labelProductProgress()->text(), CustomLocalizedString("ID_PERCENT_DOWNLOAD").prepend(s("50")));
    EXPECT_EQ(detail->boxFilledProgress()->width(), 100);
    const int layouts = detail->layoutsRun();
    bookshelf->downloads().updateProgressBar(0.6f, s("1"));
    TestSupport::processMainQueue();
    EXPECT_EQ(detail->boxFilledProgress()->width(), 120);
    EXPECT_EQ(detail->layoutsRun(), layouts) << "a progress event lays nothing out";

    // Another product's events change nothing here.
    bookshelf->downloads().updateProgressBar(0.9f, s("2"));
    bookshelf->downloads().cancelDownloadZipFile(s("2"), s("AUTO"));
    TestSupport::processMainQueue();
    EXPECT_EQ(detail->boxFilledProgress()->width(), 120);
    EXPECT_EQ(launchTitle(detail), CustomLocalizedString("ID_DOWNLOAD_CANCEL"));

    // A theme failure of another product's theme changes nothing either; of
    // this product's theme, the screen is filled again.
    SessionState::shared().setIsUserLoggedIn(true);
    SettingsStore::shared().dicParseXMLElements().setValue(s("AllowLoopbackHttp"), s("true"));
    DataFolders::shared().setDirectoryPathForUserData();
    DataFolders::shared().setDirectoryPathForDownloadReaderThemes();
    const int runs = detail->productDataRuns();
    bookshelf->arrReaderThemesDownloading().set({s("77")});
    ASSERT_TRUE(ReaderThemesDownloadServices::sharedInstance().requestForReaderDownloading(
        s("http://127.0.0.1:1/t.zip"), s("77")));
    ASSERT_TRUE(TestSupport::runMainUntil(
        [&] { return !ReaderThemesDownloadServices::sharedInstance().isDownloading(s("77")); }, 10000));
    TestSupport::processMainQueue();
    EXPECT_EQ(detail->productDataRuns(), runs);
    bookshelf->arrReaderThemesDownloading().set({s("9")});
    ASSERT_TRUE(ReaderThemesDownloadServices::sharedInstance().requestForReaderDownloading(
        s("http://127.0.0.1:1/t.zip"), s("9")));
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return detail->productDataRuns() > runs; }, 10000));

    // The shown product's download stops: the title, the kept percentage.
    detail->updateProgressBar(0.5f, s("1"));
    bookshelf->downloads().cancelDownloadZipFile(s("1"), s("AUTO"));
    TestSupport::processMainQueue();
    EXPECT_EQ(launchTitle(detail), CustomLocalizedString("ID_DOWNLOAD"));
    EXPECT_TRUE(detail->boxFilledProgress()->isHidden());
    EXPECT_EQ(detail->labelProductProgress()->text(), CustomLocalizedString("ID_PERCENT_DOWNLOAD").prepend(s("50")));
    EXPECT_EQ(detail->launchWord(), Word::Download);

    // Finished and unpacked: the unpacking look, then the launch state.
    setRecordValue(s("1"), "isProductDownloaded", s("true"));
    setRecordValue(s("1"), "productType", s("PDF"));
    setRecordValue(s("1"), "folder", s(""));
    detail->updateBookShelfOnDownloadOfProduct();
    TestSupport::processMainQueue();
    EXPECT_FALSE(detail->buttonProductLaunch()->isEnabled());
    EXPECT_TRUE(detail->activityIndicatorProduct()->isAnimating());
    EXPECT_EQ(detail->archiveImageName(), s("archive_disabled"));
    setRecordValue(s("1"), "isProductExtracted", s("true"));
    detail->updateViewAfterUnzippingOfProduct();
    TestSupport::processMainQueue();
    EXPECT_TRUE(detail->buttonProductLaunch()->isEnabled());
    EXPECT_FALSE(detail->activityIndicatorProduct()->isAnimating());
    EXPECT_EQ(detail->launchWord(), Word::Launch);
    EXPECT_EQ(launchTitle(detail), CustomLocalizedString("ID_START_READING"));
}

// The keyboard on the launch button when the download ends stays for it: it is back on the button once the
// product is unpacked, and a Return there opens it instead of leaving. Where the user moved it meanwhile, it stays.
TEST_F(ProductDetailScreen, TheKeyboardOnTheLaunchButtonComesBackToItOnceTheDownloadIsUnpacked)
{
    const struct
    {
        const char *name;
        bool toBackMeanwhile;
    } cases[] = {{"kept for the button", false}, {"moved to Back meanwhile", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        addProduct(s("1"), {{s("productProgess"), s("0")}, {s("productType"), s("PDF")}});
        ProductDetailViewController *detail = open(s("1"));
        ASSERT_NE(detail, nullptr);
        window->activateWindow();
        ASSERT_TRUE(
            TestSupport::runMainUntil([&] { return QApplication::focusWidget() == detail->buttonProductLaunch(); }));

        // Downloaded: the button is off while the package unpacks.
        setRecordValue(s("1"), "isProductDownloaded", s("true"));
        setRecordValue(s("1"), "folder", s(""));
        detail->updateBookShelfOnDownloadOfProduct();
        TestSupport::processMainQueue();
        ASSERT_FALSE(detail->buttonProductLaunch()->isEnabled());
        EXPECT_NE(QApplication::focusWidget(), detail->btnBackLogoDodizi());
        EXPECT_TRUE(detail->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == detail);
        if (c.toBackMeanwhile)
            detail->btnBackLogoDodizi()->setFocus(Qt::TabFocusReason);

        setRecordValue(s("1"), "isProductExtracted", s("true"));
        setRecordValue(s("1"), "folder", s("1"));
        detail->updateViewAfterUnzippingOfProduct();
        TestSupport::processMainQueue();
        ASSERT_TRUE(detail->buttonProductLaunch()->isEnabled());
        EXPECT_EQ(detail->launchWord(), Word::Launch);
        EXPECT_EQ(QApplication::focusWidget(), c.toBackMeanwhile ? static_cast<QWidget *>(detail->btnBackLogoDodizi())
                                                                 : detail->buttonProductLaunch());
        closeAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Every stop of the Tab chain is a visible widget of the screen that looks otherwise with the keyboard on it (its
// own focus frame, or the ring), there where it stands now: the column scrolls to a stop inside it.
TEST_F(ProductDetailScreen, EveryTabStopShowsItHasTheKeyboard)
{
    addLongBook();
    ProductDetailViewController *detail = open(s("1"));
    ASSERT_NE(detail, nullptr);
    detail->analyticsServices()->deliverAnnotationData(annotationReply({{s("bookmarkcount"), 1}}), true);
    TestSupport::processMainQueue();
    window->activateWindow();
    ASSERT_TRUE(TestSupport::runMainUntil([] { return QApplication::focusWidget() != nullptr; }));
    // The pictures compared are of the screen alone, the library's fading over it gone.
    ASSERT_TRUE(Presentations::waitForTheirEnd(window.get()));
    detail->btnBackLogoDodizi()->setFocus(Qt::TabFocusReason);
    // The stop and 4 pixels round it, as the window shows them (within the window).
    const auto look = [&](QWidget *stop) {
        TestSupport::processMainQueue();
        const QRect area = QRect(stop->mapTo(window.get(), QPoint(0, 0)), stop->size()).adjusted(-4, -4, 4, 4);
        return window->grab(area.intersected(window->rect())).toImage();
    };

    QList<QWidget *> stops;
    for (int i = 0; i < 20; ++i) {
        QWidget *stop = QApplication::focusWidget();
        ASSERT_NE(stop, nullptr);
        // Round to the first stop again, or on to the library: here alone on the stack, the library keeps its
        // controls usable under the screen.
        if (stops.contains(stop) || !detail->isAncestorOf(stop))
            break;
        stops << stop;
        SCOPED_TRACE(stop->objectName().toStdString());
        EXPECT_TRUE(stop->isVisible());
        EXPECT_FALSE(stop->visibleRegion().isEmpty()) << "out of sight";
        const QImage focused = look(stop);
        detail->setFocus(Qt::OtherFocusReason);
        EXPECT_GE(outlineChange(focused, look(stop)), 0.75) << "no ring round it";
        stop->setFocus(Qt::TabFocusReason);
        key(stop, Qt::Key_Tab);
        TestSupport::processMainQueue();
    }
    // Back, the column, launch, archive, update, the statistics' strip.
    EXPECT_EQ(stops.size(), 6);
    EXPECT_TRUE(stops.contains(detail->columnScrollArea()));
    EXPECT_TRUE(stops.contains(detail->buttonProductLaunch()));
    EXPECT_TRUE(stops.contains(detail->libraryScrollView()));
}

TEST_F(ProductDetailScreen, BackWheelAndKeyboard)
{
    addLongBook();
    ProductDetailViewController *detail = open(s("1"));
    ASSERT_NE(detail, nullptr);
    // The launch row stays within the window whatever the description's length.
    const QPoint launchInWindow = detail->boxProductLaunch()->mapTo(detail, QPoint(0, 0));
    EXPECT_GE(launchInWindow.y(), 0);
    EXPECT_LT(launchInWindow.y() + 40, detail->height());

    // A wheel over the tiles scrolls the column.
    detail->analyticsServices()->deliverAnnotationData(annotationReply({{s("bookmarkcount"), 1}}), true);
    QScrollBar *bar = detail->columnScrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(0);
    // Over the strip (where the tiles lie) the wheel reaches the strip's view.
    QWidget *strip = detail->libraryScrollView()->viewport();
    const QPointF at(30, 30);
    QWheelEvent wheel(at, strip->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(strip, &wheel);
    EXPECT_GT(bar->value(), 0);
    bar->setValue(0);

    // Tab: launch, archive, update.
    const auto nextTabStop = [](QWidget *from) {
        QWidget *next = from->nextInFocusChain();
        while (next != from && (!(next->focusPolicy() & Qt::TabFocus) || !next->isVisible() || !next->isEnabled()))
            next = next->nextInFocusChain();
        return next;
    };
    EXPECT_EQ(nextTabStop(detail->buttonProductLaunch()), detail->buttonProductArchive());
    EXPECT_EQ(nextTabStop(detail->buttonProductArchive()), detail->buttonProductUpdate());

    // Escape goes back; the library refreshes.
    int resets = 0;
    QObject::connect(library->gridModel(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    key(detail, Qt::Key_Escape);
    TestSupport::processMainQueue();
    EXPECT_EQ(top(), library);
    EXPECT_GE(resets, 1);

    // Alt+Left too.
    detail = open(s("1"));
    key(detail, Qt::Key_Left, Qt::AltModifier);
    TestSupport::processMainQueue();
    EXPECT_EQ(top(), library);
}
