// Pictures of the runtime packages over the library, taken when
// DODIZI_SCREENSHOT_DIR names a folder (tools/screenshot-launch.sh runs this
// on a virtual screen), after a real sign-in against the demo server: the
// reader engine's offer, shown by the header's sync (OK, Cancel), and its
// download's loader with its percentage; the assessment player's download
// loader with its percentage, then a downloaded book in the reader on the new
// engine, its version on the toolbar. The player's sign-in gate stays shut for our
// device type, so its check is started as the gate would.
#include "DemoReaderPackages.h"
#include "DemoRuntimePlayers.h"
#include "LaunchDemoFixture.h"
#include "core/packages/ReaderEngineUpdate.h"
#include "core/services/PackageChecks.h"
#include "core/state/DataFolders.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsStore.h"
#include "core/util/LocalizedStrings.h"
#include "platform/MainQueue.h"
#include "support/TestText.h"
#include "ui/common/HSProgressView.h"
#include "ui/common/ViewDecoration.h"
#include "ui/header/CustomHeaderButton.h"
#include "ui/header/HeaderItems.h"
#include "ui/portal/WebUiServices.h"
#include "ui/reader/ReaderViewController.h"
#include "ui/reader/ReaderWebTesting.h"

#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWebEngineView>

namespace {

// Alerts recorded and shown by the application's own alert sheet.
class ShownAlerts : public AlertPlatform
{
public:
    void beginAlertSheet(const AlertRequest &request) override
    {
        requests.append(request);
        if (shown)
            shown->beginAlertSheet(request);
    }
    QList<AlertRequest> requests;
    AlertPlatform *shown = nullptr;
};

class PackageScreenshot : public LaunchDemoFixture<ShownAlerts>
{
protected:
    static void SetUpTestSuite()
    {
        LaunchDemoFixture::SetUpTestSuite();
        // The reader screen, for the book on the updated engine.
        UiServices::installWebImplementations();
    }
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DODIZI_SCREENSHOT_DIR"))
            GTEST_SKIP() << "no screenshot folder";
        LaunchDemoFixture::SetUp();
        prepare(6, "pupil");
        alerts.shown = previousAlerts;
        library = signIn(
            "pupil", [](const QStringList &shelf) { return !shelf.isEmpty(); },
            [](QWidget &window) { window.resize(1100, 720); });
        ASSERT_NE(library, nullptr);
        // The sign-in's own loaders gone first: each picture shows one loader.
        ASSERT_TRUE(TestSupport::runMainUntil([this] { return visibleLoaders() == 0; }, 30000));
    }
    void TearDown() override
    {
        if (library) {
            for (QObject *shown : PresentationStack::shared().screens()) {
                if (auto *reader = qobject_cast<ReaderViewController *>(shown))
                    reader->close();
            }
            TestSupport::runMainUntil([] { return !ReaderEngineUpdate::isRunning(); }, 20000);
            Queues::shared().operationsQueue().drain();
            TestSupport::processMainQueue();
        }
        LaunchDemoFixture::TearDown();
    }

    // The whole virtual screen: the alert sheet is a window of its own.
    void shoot(const char *name)
    {
        TestSupport::processMainQueue();
        const QPixmap shot = screen->window->screen()->grabWindow(0);
        ASSERT_FALSE(shot.isNull());
        ASSERT_TRUE(shot.save(qEnvironmentVariable("DODIZI_SCREENSHOT_DIR") + QLatin1Char('/') + QLatin1String(name)));
    }
    int visibleLoaders() const
    {
        int visible = 0;
        for (HSProgressView *loader : screen->window->findChildren<HSProgressView *>())
            visible += loader->isVisible() ? 1 : 0;
        return visible;
    }
    // The loader over the window's content, once it shows a percentage
    // between 1 and 99 under the message.
    bool loaderMidway(const char *messageKey)
    {
        return TestSupport::runMainUntil(
            [&] {
                for (HSProgressView *loader : screen->window->findChildren<HSProgressView *>()) {
                    const int percent =
                        loader->labelDownloadPercentage()->text().section(QLatin1Char(' '), 0, 0).toInt();
                    if (loader->isVisible() &&
                        loader->labelProgressMessage()->text() == CustomLocalizedString(messageKey) && percent >= 1 &&
                        percent <= 99)
                        return true;
                }
                return false;
            },
            30000);
    }
    static QMessageBox *alertSheet()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *box = qobject_cast<QMessageBox *>(widget);
                box && box->objectName() == s("KLAlert") && box->isVisible())
                return box;
        }
        for (QMessageBox *box : QApplication::activeWindow()
                                    ? QApplication::activeWindow()->findChildren<QMessageBox *>()
                                    : QList<QMessageBox *>()) {
            if (box->objectName() == s("KLAlert") && box->isVisible())
                return box;
        }
        return nullptr;
    }
    // A package sent in small pieces, so its loader is seen on the way.
    void slowPackage(const QString &path, int pieceBytes)
    {
        DemoFault slow;
        slow.path = path;
        slow.trickleBytes = pieceBytes;
        slow.tricklePauseMs = 120;
        slow.count = 1;
        demo->addFault(slow);
    }

    LibraryViewController *library = nullptr;
};

} // namespace

TEST_F(PackageScreenshot, ReaderEngineOfferAndDownload)
{
    // The engine in place is 101.4; the server offers 102.5 at the next sync.
    DemoReaderPackages::setVersion(demo.server(), s("102.5"));
    auto *sync = qobject_cast<CustomHeaderButton *>(
        Utility::viewWithAccessibilityIndex(HeaderItems::TagSync, library->headerView()));
    ASSERT_NE(sync, nullptr);
    sync->btnHeaderButtonAction()->click();
    const auto offered = [this] {
        for (const AlertRequest &request : alerts.requests) {
            if (request.message == CustomLocalizedString("ID_READER_UPDATE_MESSAGE"))
                return alertSheet() != nullptr;
        }
        return false;
    };
    ASSERT_TRUE(TestSupport::runMainUntil(offered, 60000));
    ASSERT_TRUE(waitForSyncEnd());
    ShelfPopulation::waitForWorker();
    TestSupport::processMainQueue();
    shoot("package-reader-offer.png");

    slowPackage(DemoReaderPackages::packagePath(s("102.5")), 512);
    QMessageBox *box = alertSheet();
    ASSERT_NE(box, nullptr);
    QAbstractButton *ok = nullptr;
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"))
            ok = button;
    }
    ASSERT_NE(ok, nullptr);
    ok->click();
    ASSERT_TRUE(loaderMidway("ID_READER_DOWNLOAD_MESSAGE"));
    EXPECT_EQ(visibleLoaders(), 1);
    shoot("package-reader-download.png");
    ASSERT_TRUE(TestSupport::runMainUntil([] { return !ReaderEngineUpdate::isRunning(); }, 60000));
    ASSERT_EQ(SettingsStore::shared().dicAppSettings().value(s("ReaderVersion")).toString(), s("102.5"));

    // The demo book, downloaded with its theme, opens on the new engine: 102.5 on its toolbar.
    download(library, s("101"));
    const QString theme = DataFolders::shared().readerThemesDownloadPath() + s("/t1/ostrel-0.3.9.css");
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return QFileInfo(theme).isFile(); }, 30000));
    press(library, s("101"), Part::Body);
    ASSERT_TRUE(TestSupport::runMainUntil(
        [] { return qobject_cast<ReaderViewController *>(PresentationStack::shared().top()) != nullptr; }, 10000));
    QWebEnginePage *page = qobject_cast<ReaderViewController *>(PresentationStack::shared().top())->webView()->page();
    EXPECT_EQ(ReaderWebTesting::waitForText(page, s("document.body && document.body.dataset.firstPage"), s("shown")),
              s("shown"));
    EXPECT_EQ(
        ReaderWebTesting::waitForText(page, s("document.getElementById('engine-version').textContent"), s("102.5")),
        s("102.5"));
    // Some frames drawn since, so that the picture shows it.
    ReaderWebTesting::evaluate(page, s("window.drawnFrames = 0; (function count() {"
                                       " if (++window.drawnFrames < 10) requestAnimationFrame(count); })()"));
    ASSERT_EQ(ReaderWebTesting::waitForText(page, s("String(window.drawnFrames >= 10)"), s("true")), s("true"));
    shoot("reader-engine-102.5.png");
}

TEST_F(PackageScreenshot, AssessmentPlayerDownload)
{
    slowPackage(s(DemoRuntimePlayers::kAssessmentPackages) + s("player-48415.zip"), 128);
    std::atomic<bool> done{false};
    packageChecks().getAssessmentPlayer([&done](bool) { done = true; });
    ASSERT_TRUE(loaderMidway("ID_ASSESSMENT_DOWNLOAD_MESSAGE"));
    EXPECT_EQ(visibleLoaders(), 1);
    shoot("package-player-download.png");
    ASSERT_TRUE(TestSupport::runMainUntil([&done] { return done.load(); }, 60000));
}
