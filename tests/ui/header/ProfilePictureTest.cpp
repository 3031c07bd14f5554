// A new profile picture from the picker goes to the demo tenant and shows in
// the top bar once accepted; a refused one leaves the old picture.
#include "DemoProfiles.h"
#include "DemoServer.h"
#include "LibraryHost.h"
#include "app/AppScenes.h"
#include "core/services/ProfileImageServices.h"
#include "core/state/SettingsStore.h"
#include "core/ui/PresentationStack.h"
#include "core/ui/ScreenInterfaces.h"
#include "core/ui/UiServices.h"
#include "core/ui/UtilityScreens.h"
#include "core/util/LocalizedStrings.h"
#include "support/TestSupport.h"
#include "ui/capture/BrowseMedia_VC.h"
#include "ui/capture/CameraSource.h"
#include "ui/common/FileChooser.h"
#include "ui/header/CustomHeaderProfileBox.h"
#include "ui/header/HeaderView.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/MainStoryboard.h"
#include "ui/shell/WidgetUiServices.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <memory>

namespace {

// Drives the header bar in a real window against a demo server and checks what the server stores,
// what HeaderView returns and what the picture button shows. The fixture builds the app state,
// delegate, window and host in that order, with RecordingAlerts in place of the alert platform so
// that a refusal message can be read back. One test hands images straight to the bar, the other
// goes through the picker, its crop preview and its upload button. Both wait on the host's refresh
// counter, since an upload ends some time after the call that starts it.
class RecordingAlerts : public AlertPlatform
{
public:
    void beginAlertSheet(const AlertRequest &request) override { messages << request.message; }
    QStringList messages;
};

// One pixel in the middle is enough, as the pictures it is used on have one colour there; the
// edges, where scaling can blend colours, stay out of the comparison.
QColor centreOf(const QPixmap &picture)
{
    return picture.toImage().pixelColor(picture.width() / 2, picture.height() / 2);
}

class ProfilePicture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestSupport::resetAppState();
        UiServices::installWidgetImplementations();
        AppScenes::install();
        TestSupport::installPathConfig(demo->hostAndPort());
        // Kept before the replacement goes in, so that TearDown can put it back: alerts is a
        // member of the fixture, and the pointer to it must not stay installed after the fixture
        // is gone.
        previousAlerts = UiServices::alerts();
        UiServices::setAlerts(&alerts);
        delegate = std::make_unique<AppDelegate>();
        MainStoryboard::installLoader(*delegate);
        QString error;
        // If launching fails, the assertion leaves SetUp here. Googletest then skips the test body
        // but still calls TearDown, which must therefore cope with a window that was never made.
        ASSERT_TRUE(delegate->applicationWillFinishLaunching(&error)) << error.toStdString();
        TestSupport::loadTenantConfiguration(demo.server());
        // Must match the name under which the second test asks the server for the stored picture.
        SettingsStore::shared().dicAppSettings().setValue(CustomLocalizedString("ID_USERDETAIL_USER_NAME"),
                                                          QStringLiteral("pupil"));
        window = std::make_unique<QMainWindow>();
        window->resize(1000, 600);
        delegate->setMainWindow(window.get());
        host = new LibraryHost;
        delegate->setContentViewController(host);
        window->show();
        host->bar->setGeometry(0, 0, 1000, 64);
        host->bar->configureHeaderOptions();
    }

    void TearDown() override
    {
        // The picker, the queued file answers and the camera factory are reached through static
        // calls, so they would carry over into the next test, above all from one that stopped at a
        // failed assertion.
        BrowseMedia_VC::releaseSharedInstance();
        FileChooser::clearQueuedAnswers();
        CameraSource::setFactory({});
        PresentationStack::shared().clear();
        window.reset();
        delegate.reset();
        UiServices::setAlerts(previousAlerts);
        TestSupport::processMainQueue();
    }

    // Declared first and so destroyed last: the members below go while the server is still there.
    DemoServerScope demo;
    RecordingAlerts alerts;
    AlertPlatform *previousAlerts = nullptr;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<QMainWindow> window;
    // The fixture hands the host to the delegate and never deletes it itself.
    LibraryHost *host = nullptr;
};

TEST_F(ProfilePicture, AnAcceptedPictureIsShownARefusedOneKeepsTheOld)
{
    EXPECT_FALSE(QFile::exists(ProfileImageServices::profileImagePath()));
    const QIcon before = host->bar->headerProfileBox()->btnProfilePic()->icon();
    EXPECT_FALSE(before.isNull());

    QImage red(120, 120, QImage::Format_RGB32);
    red.fill(Qt::red);
    // Enters where the picker would deliver its result, so this test needs neither picker nor
    // crop.
    host->bar->captureManagerToCaptureImage(red);
    // Both conditions are needed: the file shows that the picture was kept, the refresh that the
    // bar has told its host, and the checks below read both sides.
    ASSERT_TRUE(TestSupport::runMainUntil(
        [&] { return QFile::exists(ProfileImageServices::profileImagePath()) && host->refreshes > 0; }, 15000));
    EXPECT_EQ(centreOf(HeaderView::getProfileImage()), QColor(Qt::red));
    EXPECT_EQ(centreOf(host->bar->headerProfileBox()->btnProfilePic()->icon().pixmap(30)).red(), 255);

    // Over 1 MB: refused (1004); the red picture stays.
    QImage noise(1200, 1200, QImage::Format_RGB32);
    // Random pixels hardly compress: 1200 x 1200 pixels with three random colour bytes each are
    // about 4.3 MB, so a lossless encoding stays far above the limit. A plain image of this size
    // would shrink below it and be accepted.
    auto *random = QRandomGenerator::global();
    for (int y = 0; y < noise.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = random->generate();
    }
    // Counted afresh, as the accepted picture has already refreshed the host; the wait below then
    // ends only with a refresh that follows the second image. A refusal refreshes the host too.
    const int refreshes = host->refreshes;
    host->bar->captureManagerToCaptureImage(noise);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return host->refreshes > refreshes; }, 30000));
    EXPECT_TRUE(alerts.messages.contains(CustomLocalizedString("ID_LARGE_PROFILE_IMAGE_MSG")));
    EXPECT_EQ(centreOf(HeaderView::getProfileImage()), QColor(Qt::red));
}

// Allows 8 steps per channel, because JPEG and scaling shift colours a little: for a red of 230,
// 223 passes and 239 does not. All three channels must agree.
bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 &&
           std::abs(a.blue() - b.blue()) <= 8;
}

TEST_F(ProfilePicture, CroppedFromAPhotoFileOrTheCameraReachesTheTenant)
{
    // The row is the picker's table row and also selects how the source is prepared: 1 answers the
    // file chooser, 0 supplies a camera.
    struct Case
    {
        const char *road;
        int row;
        QColor colour;
    };
    const Case cases[] = {{"photo file", 1, QColor(230, 120, 30)}, {"camera", 0, QColor(40, 150, 160)}};
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.road);
        // Emptied in each pass, so that a part count of 1 can only come from this pass's upload.
        DemoProfiles::setLastUpload(demo.server(), {});
        const int refreshes = host->refreshes;
        if (c.row == 1) {
            // A large photo of one colour but for a dark frame along its edges.
            QImage photo(4000, 3000, QImage::Format_RGB32);
            photo.fill(Qt::black);
            // The painter is a temporary and ends with this statement, so the drawing is complete
            // before the photo is saved. The fill leaves 40 black pixels on each side, 3920 x 2920
            // of colour.
            QPainter(&photo).fillRect(photo.rect().adjusted(40, 40, -40, -40), c.colour);
            const QString path = folder.filePath(QStringLiteral("photo.jpg"));
            ASSERT_TRUE(photo.save(path, "JPEG", 90));
            FileChooser::queueAnswer(path);
        } else {
            QImage frame(640, 480, QImage::Format_RGB32);
            frame.fill(c.colour);
            CameraSource::setFactory(GeneratedCameraSource::factory({frame, false, false}));
        }
        host->bar->headerProfileBox()->btnProfilePic()->click();
        ASSERT_TRUE(QApplication::activePopupWidget());
        const auto picker = BrowseMedia_VC::currentInstance();
        ASSERT_TRUE(picker);
        picker->browseMediaTableView()->selectRow(c.row);
        if (c.row == 0) {
            // The camera delivers its first frame some time after the row is selected; capturing
            // before that would leave nothing to crop.
            ASSERT_TRUE(TestSupport::runMainUntil([&] { return !picker->videoPreviewView()->frame().isNull(); }));
            picker->otlBrowseMediaCapture()->click();
        }
        // Here both roads meet: a chosen file and a captured frame go through the same crop
        // preview.
        ASSERT_TRUE(
            TestSupport::runMainUntil([&] { return picker->previewCrop() && picker->previewCrop()->isVisible(); }));
        picker->otlBrowseMediaUpload()->click();
        ASSERT_TRUE(TestSupport::runMainUntil(
            [&] { return DemoProfiles::lastUpload(demo.server()).partCount == 1 && host->refreshes > refreshes; },
            15000));
        const DemoProfiles::Upload upload = DemoProfiles::lastUpload(demo.server());
        EXPECT_EQ(upload.contentType, QStringLiteral("image/png"));
        const QImage stored = QImage::fromData(DemoProfiles::profileImage(demo.server(), QStringLiteral("pupil")));
        // The 4000 x 3000 photo and the 640 x 480 frame both end as a 200 x 200 square, so the
        // pixel at 100, 100 is its middle.
        EXPECT_EQ(stored.size(), QSize(200, 200));
        EXPECT_TRUE(near(stored.pixelColor(100, 100), c.colour)) << stored.pixelColor(100, 100).name().toStdString();
        EXPECT_EQ(HeaderView::getProfileImage().size(), QSize(200, 200));
        EXPECT_TRUE(near(centreOf(host->bar->headerProfileBox()->btnProfilePic()->icon().pixmap(30)), c.colour));
        // The picker has to be gone after the upload, so that the next pass gets a new one from
        // its click.
        EXPECT_FALSE(BrowseMedia_VC::currentInstance());
    }
}

} // namespace
