// Pictures of the media and web product screen and the credentials dialog,
// taken when DODIZI_SCREENSHOT_DIR names a folder (tools/screenshot-launch.sh
// runs this on a virtual screen): a video playing, a video from a folder
// playing its private copy, audio playing, an HTML product's page and the
// message in its place once its process ended, the dialog in its advanced mode.
#include "core/app/ApplicationRoot.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/launch/ProductLauncher.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "support/ProductFolders.h"
#include "support/ui/PageAnswers.h"
#include "support/ui/Presentations.h"
#include "ui/bookshelf/BrowseFilesViewController.h"
#include "ui/bookshelf/LibraryFixture.h"
#include "ui/launch/LaunchScenes.h"
#include "ui/launch/PSSViewController.h"
#include "ui/media/MediaUiServices.h"
#include "ui/media/MiscProductLaunchViewController.h"

#include <QLabel>
#include <QMediaPlayer>
#include <QScreen>
#include <QWebEngineView>

#include <csignal>

namespace {

using ProductFolders::copySample;

// Brings one kind of product screen, or the credentials dialog, to a state worth a picture and
// saves a grab of the window. Each media or web test writes the product's files first, then calls
// open(), which registers and launches the product, then waits for a sign that the content itself
// is showing, and calls shoot() last. The dialog test sets the launch context and performs the
// library's segue instead. Without a screenshot folder the fixture skips every test before
// anything is built.
class LaunchScreenshot : public LibraryFixture
{
protected:
    void SetUp() override
    {
        // Comes before the base SetUp, so a skipped test builds no library. Googletest still calls
        // TearDown after a skip, so TearDown runs without the set-up below.
        if (qEnvironmentVariableIsEmpty("DODIZI_SCREENSHOT_DIR"))
            GTEST_SKIP() << "no screenshot folder";
        LibraryFixture::SetUp();
        UiServices::installMediaImplementations();
        SettingsStore::shared().dicAppSettings().setValue(s(SettingsKeys::kUserName), s("pupil"));
        window->resize(1100, 720);
    }
    void TearDown() override
    {
        // The top screen is looked up again for each kind, as a test may have failed before its
        // screen opened; the casts then give null and nothing is closed.
        if (auto *screen = qobject_cast<MiscProductLaunchViewController *>(top()))
            screen->back();
        if (auto *dialog = qobject_cast<PSSViewController *>(top()))
            dialog->btnDismissPopupPressed();
        TestSupport::processMainQueue();
        LibraryFixture::TearDown();
    }
    MiscProductLaunchViewController *open(const QString &id, const char *type, const char *title)
    {
        // The product's files must be in its folder before this call, as the launch follows at
        // once.
        addProduct(id, readyProduct(title, type));
        ApplicationRoot::productLauncher()->launchProduct(id);
        // Audio and video open once their private copy is made.
        TestSupport::runMainUntil([this] { return qobject_cast<MiscProductLaunchViewController *>(top()); }, 10000);
        // The result of the wait is not checked: if no media screen came up in 10 seconds the cast
        // gives null, which each caller asserts on.
        return qobject_cast<MiscProductLaunchViewController *>(top());
    }
    // From the screen, not the widget: the video is drawn in a window of its own.
    // Once the screen's fade-in has ended: a shot taken within its 0.3 s shows the library through the screen.
    void shoot(const char *name)
    {
        // A failed assertion in here returns from shoot() only, not from the test that called it,
        // so the call belongs at the end of a test.
        ASSERT_TRUE(Presentations::waitForTheirEnd(window.get(), 10000));
        TestSupport::processMainQueue();
        const QPixmap shot = window->screen()->grabWindow(window->winId());
        ASSERT_FALSE(shot.isNull());
        // The format follows from the suffix of the name, so each name passed in needs one that Qt
        // can write.
        ASSERT_TRUE(shot.save(qEnvironmentVariable("DODIZI_SCREENSHOT_DIR") + QLatin1Char('/') + QLatin1String(name)));
    }
    static bool scriptTrue(MiscProductLaunchViewController *screen, const QString &script)
    {
        // An answer that is missing or not a boolean converts to false, so a caller polling this
        // simply tries again. Each try may itself wait up to 15 seconds.
        return PageAnswers::evaluate(screen->webView()->page(), script, 15000).toBool();
    }
};

} // namespace

TEST_F(LaunchScreenshot, VideoPlaying)
{
    copySample(s("8"), "mp4");
    MiscProductLaunchViewController *screen = open(s("8"), "video", "The River at Dawn");
    ASSERT_NE(screen, nullptr);
    // The position is in milliseconds: one and a half seconds in, playback is really running and
    // the picture is past its start. The player's error text is added if that never happens.
    ASSERT_TRUE(TestSupport::runMainUntil([screen] { return screen->player()->position() > 1500; }, 20000))
        << screen->player()->errorString().toStdString();
    shoot("launch-video.png");
}

TEST_F(LaunchScreenshot, VideoFromAFolderPlayingItsPrivateCopy)
{
    addProduct(s("20"), {{s("title"), s("Field trips")}, {s("productType"), s("folder")}, {s("folder"), s("true")}});
    // Opened before the video is launched, so that the folder's screen, not the library, is on top
    // when the media screen arrives.
    library->openFolder(s("20"));
    TestSupport::processMainQueue();
    ASSERT_NE(qobject_cast<BrowseFilesViewController *>(top()), nullptr);
    copySample(s("21"), "mp4");
    MiscProductLaunchViewController *screen = open(s("21"), "video", "A Walk by the Harbour");
    ASSERT_NE(screen, nullptr);
    // The private copy is named after the product's id, here 21, with the extension of its file.
    EXPECT_EQ(screen->productPath(), DataFolders::shared().dataDownloadPath() + s("/content/.launchedProduct/21.mp4"));
    ASSERT_TRUE(TestSupport::runMainUntil([screen] { return screen->player()->position() > 1500; }, 20000))
        << screen->player()->errorString().toStdString();
    shoot("launch-video-folder.png");
}

TEST_F(LaunchScreenshot, AudioPlaying)
{
    copySample(s("7"), "mp3");
    MiscProductLaunchViewController *screen = open(s("7"), "audio", "Songs of the Hills");
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(TestSupport::runMainUntil([screen] { return screen->player()->position() > 2500; }, 20000))
        << screen->player()->errorString().toStdString();
    shoot("launch-audio.png");
}

TEST_F(LaunchScreenshot, HtmlProductPage)
{
    // Opening a file for writing does not create its folder, so the folder is made first.
    QDir().mkpath(ProductFolders::folder(s("11")));
    QFile page(ProductFolders::folder(s("11")) + s("/index.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    // The script sets window.painted in the second of two nested animation frames. The first
    // callback runs before its frame is drawn, so the second one shows that a frame has gone by
    // since the page was laid out.
    page.write("<html><head><title>Fractions</title><style>body{font-family:sans-serif;background:#f4f8fb;margin:40px}"
               "h1{color:#2e78b4}.bar{height:24px;background:#8cc152;width:60%}</style></head><body>"
               "<h1>Fractions on the number line</h1><p>Drag each fraction to its place between 0 and 1.</p>"
               "<div class=\"bar\"></div><p><a href=\"https://example.com/help\">Help for teachers</a></p>"
               "<script>requestAnimationFrame(()=>requestAnimationFrame(()=>{window.painted=true;}));</script>"
               "</body></html>");
    // Closing flushes the page to disk before the product is launched and reads it.
    page.close();
    MiscProductLaunchViewController *screen = open(s("11"), "simulation", "Fractions Lab");
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->webView(), nullptr);
    // Waits for the page's own mark instead of the end of loading, which can come before anything
    // is drawn.
    ASSERT_TRUE(
        TestSupport::runMainUntil([screen] { return scriptTrue(screen, s("window.painted === true")); }, 20000));
    shoot("launch-html.png");
}

TEST_F(LaunchScreenshot, HtmlProductPageWhoseProcessEnded)
{
    ProductFolders::write(s("12"), s("index.html"), "<html><body><h1>Fractions on the number line</h1></body></html>");
    MiscProductLaunchViewController *screen = open(s("12"), "simulation", "Fractions Lab");
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->webView(), nullptr);
    // The page must have a live process before it is killed. Qt reports a process id of 0 when
    // there is none, and kill() with 0 would signal this test's own process group; a script that
    // answered rules that out.
    ASSERT_TRUE(TestSupport::runMainUntil(
        [screen] { return scriptTrue(screen, s("document.readyState === 'complete'")); }, 20000));
    ASSERT_EQ(::kill(pid_t(screen->webView()->page()->renderProcessPid()), SIGKILL), 0);
    ASSERT_TRUE(TestSupport::runMainUntil(
        [screen] {
            // Looked up anew on each try, because the label may not exist until the screen has
            // noticed the end of the process. A missing label and a hidden one both mean to keep
            // waiting.
            const auto *message = screen->findChild<QLabel *>(s("labelPageEnded"));
            return message && message->isVisible();
        },
        20000));
    shoot("launch-html-page-ended.png");
}

TEST_F(LaunchScreenshot, CredentialsDialogAdvanced)
{
    // The dialog's data and the book's id are set before the segue, so that they are in place when
    // the dialog is created. The user name and password are the literal text (null), not empty
    // values.
    LaunchContext::shared().setDicPSSData({{s("toolType"), s("PSSX")},
                                           {s("username"), s("(null)")},
                                           {s("password"), s("(null)")},
                                           {s("toolName"), s("Maths Lab")}});
    LaunchContext::shared().setLaunchBookID(s("5"));
    library->performSegueWithIdentifier(QString::fromLatin1(LaunchScenes::kLibraryToPSSSegue));
    TestSupport::processMainQueue();
    auto *dialog = qobject_cast<PSSViewController *>(top());
    ASSERT_NE(dialog, nullptr);
    // Called by hand before the mode is checked, so that the check and the picture follow the
    // dialog's preparation for appearing.
    dialog->viewWillAppear();
    ASSERT_EQ(dialog->displayModeForPSS(), PSSViewController::PSSDisplayModeAdvanced);
    shoot("launch-pss-dialog.png");
}
