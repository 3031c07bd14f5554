// The media and web product screen as real widgets: audio and video in the
// player, HTML products confined to their folder, and what leaving does.
#include "DemoBeacon.h"
#include "DemoServer.h"
#include "OwnSoundStream.h"
#include "core/app/ApplicationRoot.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/launch/ProductLauncher.h"
#include "core/services/TincanOperations.h"
#include "core/state/Queues.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/ui/Browser.h"
#include "support/ProductFolders.h"
#include "support/RecordingBrowser.h"
#include "support/ui/PageAnswers.h"
#include "support/ui/Presentations.h"
#include "support/ui/ShownContrast.h"
#include "ui/bookshelf/LibraryFixture.h"
#include "ui/media/MediaUiServices.h"
#include "ui/media/MiscProductLaunchViewController.h"
#include "ui/reader/ProductScheme.h"
#include "ui/signin/SignInLook.h"

#include <QApplication>
#include <QAudioDevice>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QKeyEvent>
#include <QLabel>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <algorithm>
#include <csignal>

namespace {

using ProductFolders::copySample;

class MediaScreen : public LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        UiServices::installMediaImplementations();
        browser.install();
        SettingsStore::shared().dicAppSettings().setValue(s(SettingsKeys::kUserName), s("pupil"));
        tincanHooks().record = [this](const QString &operation, const QString &) { records << operation; };
    }
    void TearDown() override
    {
        if (auto *screen = launchScreen())
            screen->back();
        TestSupport::processMainQueue();
        // The dismissed screen goes now, its player with it, as the application's
        // event loop deletes it: a player left to the end of the process is torn
        // down after the sound system's client, which aborts in libpulse.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        resetTincanHooks();
        LibraryFixture::TearDown();
    }
    MiscProductLaunchViewController *launchScreen() const
    {
        return qobject_cast<MiscProductLaunchViewController *>(top());
    }
    MiscProductLaunchViewController *open(const QString &id, const char *type, const char *title = "A product")
    {
        addProduct(id, readyProduct(title, type));
        ApplicationRoot::productLauncher()->launchProduct(id);
        // Audio and video open once their private copy is made.
        Queues::shared().operationsQueue().drain();
        TestSupport::processMainQueue();
        return launchScreen();
    }
    // The screen on top of the library for a path and type, as a launch leaves it.
    MiscProductLaunchViewController *present(const QString &path, const char *type)
    {
        LaunchContext::shared().setLaunchedProductType(s(type));
        LaunchContext::shared().setLaunchBookTitle(s("Direct"));
        LaunchContext::shared().setLaunchedProductPath(path);
        library->performSegueWithIdentifier(s("LibraryToMiscProductLaunchIdentifier"));
        TestSupport::processMainQueue();
        return launchScreen();
    }
    // Counts the player's ends into `ends` for as long as the screen lives.
    static void countEnds(MiscProductLaunchViewController *screen, int &ends)
    {
        QObject::connect(screen->player(), &QMediaPlayer::mediaStatusChanged, screen,
                         [&ends](QMediaPlayer::MediaStatus status) {
                             if (status == QMediaPlayer::EndOfMedia)
                                 ++ends;
                         });
    }
    // A user's drag of the position slider to `to`.
    static void drag(QSlider *slider, int to)
    {
        slider->setSliderDown(true);
        slider->setSliderPosition(to);
        slider->setSliderDown(false);
    }
    static QVariant evaluate(MiscProductLaunchViewController *screen, const QString &script)
    {
        bool answered = false;
        const QVariant result = PageAnswers::evaluate(screen->webView()->page(), script, 15000, &answered);
        EXPECT_TRUE(answered) << script.toStdString();
        return result;
    }
    static bool waitForLoad(MiscProductLaunchViewController *screen)
    {
        return TestSupport::runMainUntil(
            [screen] { return evaluate(screen, s("document.readyState")).toString() == s("complete"); }, 20000);
    }

    void expectTheVideoPlays()
    {
        copySample(s("8"), "mp4");
        MiscProductLaunchViewController *screen = open(s("8"), "video");
        ASSERT_NE(screen, nullptr);
        ASSERT_NE(screen->mediaPlayerView(), nullptr);
        EXPECT_EQ(screen->webView(), nullptr);
        EXPECT_TRUE(TestSupport::runMainUntil([screen] { return screen->player()->position() > 500; }, 20000))
            << screen->player()->errorString().toStdString();
        EXPECT_TRUE(screen->player()->hasVideo());
    }

    RecordingBrowser browser;
    QStringList records;
};

} // namespace

TEST_F(MediaScreen, AudioPlaysAndLeavingStopsItAndEndsTheTimeSpentOnce)
{
    copySample(s("7"), "mp3");
    MiscProductLaunchViewController *screen = open(s("7"), "audio", "Seven's song");
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->isMediaMode());
    EXPECT_EQ(screen->labelLibraryHeaderTitle()->text(), s("Seven's song"));
    // The private copy, not the product's own file.
    EXPECT_EQ(screen->productPath(), DataFolders::shared().dataDownloadPath() + s("/content/.launchedProduct/7.mp3"));
    ASSERT_TRUE(TestSupport::runMainUntil([screen] { return screen->player()->position() > 700; }, 20000))
        << "error: " << screen->player()->errorString().toStdString();
    EXPECT_TRUE(alerts.requests.isEmpty());
    // Space pauses; Left goes back five seconds (to the start at most), Right moves on five. On a busy machine
    // the pause can come late in the 8-s sample, where five more seconds would pass its end: Left comes first.
    key(screen, Qt::Key_Space);
    EXPECT_EQ(screen->player()->playbackState(), QMediaPlayer::PausedState);
    const qint64 paused = screen->player()->position();
    key(screen, Qt::Key_Left);
    ASSERT_TRUE(TestSupport::runMainUntil(
        [&] { return screen->player()->position() <= std::max<qint64>(0, paused - 4000); }, 20000))
        << "paused at " << paused << ", now at " << screen->player()->position();
    const qint64 before = screen->player()->position();
    key(screen, Qt::Key_Right);
    EXPECT_TRUE(TestSupport::runMainUntil([&] { return screen->player()->position() >= before + 4000; }, 20000))
        << "from " << before << " to " << screen->player()->position() << " of " << screen->player()->duration();

    QPointer<QMediaPlayer> player = screen->player();
    key(screen, Qt::Key_Escape);
    TestSupport::processMainQueue();
    EXPECT_EQ(top(), library);
    if (player) {
        EXPECT_EQ(player->playbackState(), QMediaPlayer::StoppedState);
    }
    EXPECT_EQ(LaunchContext::shared().launchBookID(), QString());
    EXPECT_EQ(LaunchContext::shared().launchedProductType(), QString());
    EXPECT_EQ(records.count(s("setTinCanForTimeSpentOnProduct")), 1);
    EXPECT_EQ(records.count(s("setTinCanForAttemptingProduct")), 1);
    EXPECT_EQ(records.count(s("initializeTinCanForTimeSpentOnProduct")), 1);
}

// Played to its end, the audio keeps its length, and Play after a pause (as a
// user leaves it) is heard from the start again, or from where a step back or a
// drag put it: heard through this program's own stream on the sound server.
TEST_F(MediaScreen, AudioPlayedToItsEndIsHeardAgainFromItsStart)
{
    if (!OwnSoundStream::available())
        GTEST_SKIP() << "no pactl or parec";
    copySample(s("7"), "mp3");
    MiscProductLaunchViewController *screen = open(s("7"), "audio");
    ASSERT_NE(screen, nullptr);
    QMediaPlayer *player = screen->player();
    auto *time = screen->findChild<QLabel *>(QStringLiteral("labelTime"));
    ASSERT_NE(time, nullptr);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return player->duration() > 0 && player->position() > 300; }, 20000))
        << player->errorString().toStdString();
    const qint64 length = player->duration();
    // The listener hears the first play: it can tell a tone from silence.
    EXPECT_GE(OwnSoundStream::loudestWithin(10000), OwnSoundStream::kAudiblePeak);

    int ends = 0;
    countEnds(screen, ends);
    struct Case
    {
        const char *name;
        std::function<void()> move; // after the end, before Play
        qint64 from;                // where the replay starts
    };
    // Long enough that a prompt replay heard late (2.7 s seen at a load of 38) still lies well below the bound.
    constexpr qint64 kPauseMs = 6000;
    const Case cases[] = {
        {"Play alone", [] {}, 0},
        {"a step back", [&] { key(screen, Qt::Key_Left); }, length - 5000},
        {"a drag to the start", [&] { drag(screen->sliderPosition(), screen->sliderPosition()->minimum()); }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int endsBefore = ends;
        key(screen, Qt::Key_Right);
        key(screen, Qt::Key_Right);
        // On a loaded machine the first play may have ended while the listener still waited for its sound.
        ASSERT_TRUE(TestSupport::runMainUntil(
            [&] { return ends > endsBefore || player->mediaStatus() == QMediaPlayer::EndOfMedia; }, 20000))
            << "status " << int(player->mediaStatus()) << ", state " << int(player->playbackState()) << ", at "
            << player->position() << " ms of " << length;
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return player->playbackState() != QMediaPlayer::PlayingState; }));
        // The ended player keeps its length on the screen.
        EXPECT_EQ(time->text().section(s(" / "), 1), s("0:%1").arg(length / 1000, 2, 10, QLatin1Char('0')))
            << time->text().toStdString();
        EXPECT_EQ(screen->sliderPosition()->maximum(), int(length));
        // A user's pause before Play: an ended player that replays on a stale clock stays silent for as long.
        QElapsedTimer pause;
        pause.start();
        TestSupport::runMainUntil([&] { return pause.elapsed() >= kPauseMs; }, kPauseMs + 3000);
        c.move();
        screen->btnPlayPause()->click();
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return player->playbackState() == QMediaPlayer::PlayingState; }));
        // Heard well before the pause's length into the replay: its start is played, not skipped in silence. The
        // sound reaches the listener late on a loaded machine (0.7 s seen at a load of 40, 2.7 s at 38 on three
        // cores), so the bound lies halfway between a prompt sound and the pause's silence.
        EXPECT_GE(OwnSoundStream::loudestWithin(10000), OwnSoundStream::kAudiblePeak);
        const qint64 heardAt = player->position();
        EXPECT_GE(heardAt, c.from - 500);
        EXPECT_LT(heardAt, c.from + kPauseMs / 2 + 500)
            << "the replay was first heard at " << heardAt << " ms of " << length;
    }
    EXPECT_TRUE(alerts.requests.isEmpty());
}

// A step or a drag in the last moment of an audio, while it plays, goes on from where it put the audio: Qt's FFmpeg
// player, sent there while its reader had reached the end of the file, stood still a frame later, showing that it
// played. Each move is tried a few times, as that moment is short.
TEST_F(MediaScreen, AStepOrADragInAnAudiosLastMomentGoesOn)
{
    copySample(s("7"), "mp3");
    MiscProductLaunchViewController *screen = open(s("7"), "audio");
    ASSERT_NE(screen, nullptr);
    QMediaPlayer *player = screen->player();
    QSlider *slider = screen->sliderPosition();
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return player->duration() > 0 && player->position() > 300; }, 20000))
        << player->errorString().toStdString();
    const qint64 length = player->duration();
    int ends = 0;
    countEnds(screen, ends);
    struct Case
    {
        const char *name;
        std::function<void()> move;
        bool toTheEnd;
    };
    const Case cases[] = {
        {"a step back", [&] { key(screen, Qt::Key_Left); }, false},
        {"a drag back", [&] { drag(slider, int(length / 4)); }, false},
        {"a step to the end", [&] { key(screen, Qt::Key_Right); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int attempt = 0; attempt < 4; ++attempt) {
            // From a second and a half before the end, playing; then the move inside its last half second.
            drag(slider, int(length - 1500));
            if (player->playbackState() != QMediaPlayer::PlayingState)
                screen->btnPlayPause()->click();
            ASSERT_TRUE(TestSupport::runMainUntil([&] { return player->position() < length - 1000; }, 10000))
                << "at " << player->position();
            ASSERT_TRUE(TestSupport::runMainUntil(
                [&] { return player->position() >= length - 450 || player->mediaStatus() == QMediaPlayer::EndOfMedia; },
                10000))
                << "at " << player->position();
            if (player->playbackState() != QMediaPlayer::PlayingState)
                continue; // ended before the move: not its last moment
            const int endsBefore = ends;
            const qint64 from = player->position();
            c.move();
            if (c.toTheEnd) {
                EXPECT_TRUE(TestSupport::runMainUntil([&] { return ends > endsBefore; }, 10000))
                    << "attempt " << attempt << " from " << from << ": at " << player->position() << ", status "
                    << int(player->mediaStatus());
            } else {
                // Where the move put it, then a second on from there.
                ASSERT_TRUE(TestSupport::runMainUntil([&] { return player->position() < from - 2000; }, 10000))
                    << "attempt " << attempt << " from " << from << ": at " << player->position();
                if (ends > endsBefore && player->playbackState() != QMediaPlayer::PlayingState)
                    continue; // it ended before the move, which put it back without playing
                const qint64 landed = player->position();
                EXPECT_TRUE(TestSupport::runMainUntil([&] { return player->position() > landed + 1000; }, 10000))
                    << "attempt " << attempt << " from " << from << ": at " << player->position() << " after " << landed
                    << ", status " << int(player->mediaStatus());
            }
        }
    }
    EXPECT_TRUE(alerts.requests.isEmpty());
}

TEST_F(MediaScreen, VideoPlaysInThePlayerView)
{
    expectTheVideoPlays();
}

// A computer with no sound device plays a video in silence and says an audio cannot be played (the player wrote its
// sound to a device that was not there and crashed). The sound server is pointed nowhere before anything asks for
// devices.
TEST_F(MediaScreen, VideoPlaysInSilenceWithNoSoundDevice)
{
    qputenv("PULSE_SERVER", "unix:/nonexistent/no-sound-server");
    ASSERT_TRUE(QMediaDevices::audioOutputs().isEmpty()) << "the sound server could not be hidden from this test";
    expectTheVideoPlays();
    launchScreen()->back();
    TestSupport::processMainQueue();
    copySample(s("7"), "mp3");
    ASSERT_NE(open(s("7"), "audio"), nullptr);
    ASSERT_TRUE(TestSupport::runMainUntil([this] { return !alerts.requests.isEmpty(); }, 20000));
    EXPECT_EQ(alerts.requests.first().message, CustomLocalizedString("ID_VIDEO_PREVIEW_ERROR_MSG"));
}

TEST_F(MediaScreen, MissingMediaShowsTheAlertAndItsButtonGoesBack)
{
    MiscProductLaunchViewController *screen = present(ProductFolders::folder(s("9")) + s("/9.mp4"), "video");
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(alerts.requests.size(), 1);
    EXPECT_EQ(alerts.requests.first().message, CustomLocalizedString("ID_VIDEO_PREVIEW_ERROR_MSG"));
    alerts.requests.first().handler(1000);
    TestSupport::processMainQueue();
    EXPECT_EQ(top(), library);
}

TEST_F(MediaScreen, OnlyExactAudioAndVideoPlayOtherTypesOpenInTheWebView)
{
    const QString path = copySample(s("10"), "mp3");
    MiscProductLaunchViewController *screen = present(path, "Audio");
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->isMediaMode());
    EXPECT_NE(screen->webView(), nullptr);
    EXPECT_EQ(screen->player(), nullptr);
}

TEST_F(MediaScreen, AnHtmlProductStaysInItsFolder)
{
    DemoServerScope demo;
    const QByteArray base = demo->baseUrl().toUtf8();
    ProductFolders::write(
        s("11"), s("index.html"),
        "<html><head><title>Eleven</title></head><body><a id=\"web\" href=\"" + base +
            "/__demo/page\">web</a>\n<script>\n"
            "function beacon(w){ new Image().src='" +
            base +
            "/__demo/beacon?what='+encodeURIComponent(w); }\n"
            "fetch('file:///etc/"
            "hostname').then(r=>r.text()).then(t=>beacon('canary:'+t)).catch(()=>beacon('refused:canary'));\n"
            "beacon('alive');\n</script></body></html>");
    QFile secret(DataFolders::shared().productDownloadPath() + s("/secret.txt"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("not for pages");
    secret.close();

    MiscProductLaunchViewController *screen = open(s("11"), "game");
    ASSERT_NE(screen, nullptr);
    ASSERT_FALSE(screen->isMediaMode());
    ASSERT_TRUE(waitForLoad(screen));
    EXPECT_EQ(screen->webView()->page()->url().scheme(), s(ProductScheme::kScheme));
    EXPECT_TRUE(TestSupport::runMainUntil([&] { return DemoBeacon::log(demo.server()).size() >= 2; }, 15000))
        << DemoBeacon::log(demo.server()).join(s("|")).toStdString();
    const QStringList log = DemoBeacon::log(demo.server());
    EXPECT_TRUE(log.contains(s("alive")));
    for (const QString &line : log) {
        EXPECT_FALSE(line.startsWith(s("canary:"))) << line.toStdString();
    }
    // The engine resolves "../" within the product's address before the
    // folder's handler sees it; links inside the folder reach the handler as
    // they are. What the page reads back (XMLHttpRequest: the engine offers
    // fetch() no custom scheme), the file's text or "refused".
    const auto read = [&](const QString &name) {
        evaluate(screen, s("window.readBack = undefined; { const x = new XMLHttpRequest();"
                           " x.onload = () => { window.readBack = x.status === 200 ? x.responseText : 'refused'; };"
                           " x.onerror = () => { window.readBack = 'refused'; }; x.open('GET', '%1'); x.send(); } 1")
                             .arg(name));
        QString text;
        EXPECT_TRUE(TestSupport::runMainUntil(
            [&] {
                const QVariant value = evaluate(screen, s("window.readBack"));
                text = value.toString();
                return value.typeId() == QMetaType::QString;
            },
            10000))
            << name.toStdString();
        return text;
    };
    const QString folder = ProductFolders::folder(s("11"));
    ProductFolders::write(s("11"), s("inside.txt"), "for pages");
    ASSERT_TRUE(QFile::link(secret.fileName(), folder + s("/escape.txt")));
    ASSERT_TRUE(QFile::link(QFileInfo(folder).absolutePath(), folder + s("/up")));
    const struct
    {
        const char *name;
        const char *text;
    } reads[] = {{"inside.txt", "for pages"}, {"escape.txt", "refused"}, {"up/secret.txt", "refused"}};
    for (const auto &c : reads)
        EXPECT_EQ(read(s(c.name)), s(c.text)) << c.name;

    // window.open of file: goes nowhere; the http link opens the browser once.
    evaluate(screen, s("window.open('file:///etc/hostname'); 1"));
    TestSupport::processMainQueue();
    EXPECT_EQ(screen->webView()->page()->url().scheme(), s(ProductScheme::kScheme));
    evaluate(screen, s("document.getElementById('web').click(); 1"));
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return !browser.opened.isEmpty(); }, 10000));
    TestSupport::processMainQueue();
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened.first(), QUrl(QString(demo->baseUrl() + s("/__demo/page"))));
    EXPECT_EQ(screen->webView()->page()->url().scheme(), s(ProductScheme::kScheme));
    // A refused search address changes nothing.
    evaluate(
        screen,
        s("location.href = '%1'; 1")
            .arg(ProductScheme::urlFor(s("11"), s("admin/product/searchresult.htm#x")).toString(QUrl::FullyEncoded)));
    TestSupport::processMainQueue();
    EXPECT_EQ(screen->webView()->page()->url().path(), s("/index.html"));

    // One suffix, however many loads.
    for (int i = 0; i < 2; ++i) {
        screen->webView()->reload();
        ASSERT_TRUE(waitForLoad(screen));
    }
    EXPECT_TRUE(screen->userAgent().endsWith(s(" mackelora")));
    EXPECT_EQ(screen->userAgent().count(s("mackelora")), 1);
    // The screen's profile is its own, off the record.
    EXPECT_TRUE(screen->profile()->isOffTheRecord());
    EXPECT_NE(screen->profile(), QWebEngineProfile::defaultProfile());
}

// A product page whose process dies is blank and answers nothing: a message takes its place, readable, and Back
// and Escape still leave the screen.
TEST_F(MediaScreen, WhenThePagesProcessDiesAMessageTakesItsPlaceAndBackStillLeaves)
{
    ProductFolders::write(s("12"), s("index.html"), "<html><body><h2>Twelve</h2></body></html>");
    // In the application the library lies on the sign-in screen, whose dark window colour the screens above inherit.
    QPalette signIn = library->palette();
    signIn.setColor(QPalette::Window, SignInLook::kScreenBackground);
    library->setPalette(signIn);
    const struct
    {
        const char *name;
        bool escape;
    } cases[] = {{"Escape", true}, {"Back", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MiscProductLaunchViewController *screen = open(s("12"), "game", "Twelve");
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(waitForLoad(screen));
        const qint64 pid = screen->webView()->page()->renderProcessPid();
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
        QLabel *message = nullptr;
        ASSERT_TRUE(TestSupport::runMainUntil(
            [&] {
                message = screen->findChild<QLabel *>(s("labelPageEnded"));
                return message && message->isVisible();
            },
            20000));
        EXPECT_EQ(message->text(), CustomLocalizedString("ID_PRODUCT_PAGE_ENDED_MESSAGE"));
        // The message as it stays, the library's picture fading over the new screen gone (on loaded cores the
        // page may load and die within the fade).
        ASSERT_TRUE(Presentations::waitForTheirEnd(screen->window()));
        EXPECT_GE(ShownContrast::ofText(message), 4.5);
        EXPECT_FALSE(screen->activityIndicator()->isVisible());
        EXPECT_EQ(screen->labelLibraryHeaderTitle()->text(), s("Twelve"));
        // The page's input widget had the keyboard and went with the process: a key would reach the main window,
        // past the screen, unless the screen took the keyboard.
        EXPECT_EQ(screen->focusWidget(), screen);

        if (c.escape) {
            // Where a key of the keyboard goes: the window's focus widget, else the window.
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QWidget *focused = QApplication::focusWidget();
            QApplication::sendEvent(focused ? focused : screen->window(), &escape);
        } else {
            screen->btnBackLogoDodizi()->click();
        }
        TestSupport::processMainQueue();
        EXPECT_EQ(top(), library);
        EXPECT_TRUE(alerts.requests.isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// No product's host is a number: ids that read as one numeric address ("101", "0x65", "0145" are all
// "0.0.0.101" to the engine and to QUrl) name hosts of their own, and each folder's handler serves its own only.
TEST(ProductScheme, EveryIdHasAHostOfItsOwnThatIsNoAddress)
{
    QTemporaryDir root;
    const QStringList ids = {QStringLiteral("101"), QStringLiteral("0x65"),       QStringLiteral("0145"),
                             QStringLiteral("5"),   QStringLiteral("4294967295"), QStringLiteral("1.2.3.4")};
    QStringList hosts;
    for (const QString &id : ids) {
        const QString host = ProductScheme::hostFor(id);
        EXPECT_FALSE(host.isEmpty()) << id.toStdString();
        EXPECT_TRUE(QHostAddress(host).isNull()) << id.toStdString() << " " << host.toStdString();
        EXPECT_FALSE(hosts.contains(host)) << id.toStdString() << " " << host.toStdString();
        hosts << host;
        const QString folder = root.path() + QLatin1Char('/') + id;
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile page(folder + QStringLiteral("/index.html"));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.close();
        const ProductSchemeHandler handler(id, folder, nullptr);
        for (const QString &other : ids) {
            const QUrl address = ProductScheme::urlFor(other, QStringLiteral("index.html"));
            EXPECT_EQ(address.host(), ProductScheme::hostFor(other));
            EXPECT_EQ(!handler.fileFor(address).isEmpty(), other == id)
                << id.toStdString() << " serving " << other.toStdString();
        }
    }
    for (const char *none : {"", "a/b", "a b"})
        EXPECT_EQ(ProductScheme::hostFor(QString::fromLatin1(none)), QString()) << none;
}

TEST(ProductSchemeHandler, ServesOnlyRegularFilesInsideTheFolder)
{
    QTemporaryDir root;
    const QString folder = root.path() + QStringLiteral("/content/en/5");
    QDir().mkpath(folder + QStringLiteral("/pages"));
    QDir().mkpath(folder + QStringLiteral("/sub.html"));
    const auto write = [](const QString &path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    };
    write(folder + QStringLiteral("/index.html"));
    write(folder + QStringLiteral("/pages/a b.html"));
    write(root.path() + QStringLiteral("/content/en/.Settings.plist"));
    QFile::link(root.path() + QStringLiteral("/content/en/.Settings.plist"), folder + QStringLiteral("/link.plist"));
    ProductSchemeHandler handler(QStringLiteral("5"), folder, nullptr);
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    struct Case
    {
        const char *url;
        QString file; // empty: not served
    };
    const Case cases[] = {
        {"dodizi-product://p5/index.html", canonical + QStringLiteral("/index.html")},
        {"dodizi-product://P5/pages/a%20b.html", canonical + QStringLiteral("/pages/a b.html")},
        {"dodizi-product://p5/../.Settings.plist", {}},
        {"dodizi-product://p5/%2E%2E/.Settings.plist", {}},
        {"dodizi-product://p5/link.plist", {}},
        {"dodizi-product://p5/sub.html", {}},
        {"dodizi-product://p5/missing.html", {}},
        {"dodizi-product://p6/index.html", {}},
        // The bare id is a numeric host ("0.0.0.5"), never the product's.
        {"dodizi-product://5/index.html", {}},
        {"dodizi-product://0.0.0.5/index.html", {}},
        {"file:///etc/hostname", {}},
    };
    EXPECT_EQ(ProductScheme::urlFor(QStringLiteral("5"), QStringLiteral("pages/a b.html")),
              QUrl(QStringLiteral("dodizi-product://p5/pages/a%20b.html")));
    for (const Case &c : cases)
        EXPECT_EQ(handler.fileFor(QUrl(QString::fromLatin1(c.url))), c.file) << c.url;
    for (const char *allowed : {"dodizi-product://p5/a.js", "https://x.example/a.png", "http://x.example/", "data:,x"})
        EXPECT_TRUE(ProductRequestInterceptor::mayLoad(QUrl(QString::fromLatin1(allowed)))) << allowed;
    for (const char *refused : {"file:///etc/hostname", "qrc:/bundle/x", "ftp://x.example/"})
        EXPECT_FALSE(ProductRequestInterceptor::mayLoad(QUrl(QString::fromLatin1(refused)))) << refused;
}
