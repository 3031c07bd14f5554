// The Qt camera as the media picker's camera (installed by the media area):
// without a video input the picker shows the camera alert; with one, a
// capture gives a picture. Each test is skipped where the machine cannot run it.
#include "ui/capture/CameraSource.h"
#include "app/AppScenes.h"
#include "core/ui/UiServices.h"
#include "core/util/LocalizedStrings.h"
#include "support/TestSupport.h"
#include "ui/capture/BrowseMedia_VC.h"
#include "ui/media/MediaUiServices.h"
#include "ui/media/QtCameraSource.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/WidgetUiServices.h"

#include <gtest/gtest.h>

#include <QCameraDevice>
#include <QMainWindow>
#include <QMediaDevices>

#include <memory>

namespace {

class RecordingAlerts : public AlertPlatform
{
public:
    void beginAlertSheet(const AlertRequest &request) override { messages << request.message; }
    QStringList messages;
};

class QtCamera : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestSupport::resetAppState();
        UiServices::installWidgetImplementations();
        AppScenes::install();
        // As the application does: the media area chooses the backend before the first camera is listed.
        UiServices::installMediaImplementations();
        previousAlerts = UiServices::alerts();
        UiServices::setAlerts(&alerts);
        appDelegate = std::make_unique<AppDelegate>();
        window = std::make_unique<QMainWindow>();
        appDelegate->setMainWindow(window.get());
        window->show();
        CameraSource::setFactory([] { return std::make_unique<QtCameraSource>(); });
    }

    void TearDown() override
    {
        BrowseMedia_VC::releaseSharedInstance();
        CameraSource::setFactory({});
        window.reset();
        appDelegate.reset();
        UiServices::setAlerts(previousAlerts);
        TestSupport::processMainQueue();
    }

    RecordingAlerts alerts;
    AlertPlatform *previousAlerts = nullptr;
    std::unique_ptr<AppDelegate> appDelegate;
    std::unique_ptr<QMainWindow> window;
};

TEST_F(QtCamera, NoVideoInputShowsTheCameraAlert)
{
    if (!QMediaDevices::videoInputs().isEmpty())
        GTEST_SKIP() << "this machine has a camera";
    auto picker = BrowseMedia_VC::sharedInstance();
    EXPECT_FALSE(picker->setupSession());
    EXPECT_TRUE(TestSupport::runMainUntil(
        [&] { return alerts.messages.contains(CustomLocalizedString("ID_CAMERA_ERROR_MSG")); }));
    EXPECT_FALSE(picker->session());
    EXPECT_FALSE(picker->previewWindow());
}

TEST_F(QtCamera, ARealCameraPreviewsAndCaptures)
{
    if (QMediaDevices::videoInputs().isEmpty())
        GTEST_SKIP() << "no camera on this machine";
    auto picker = BrowseMedia_VC::sharedInstance();
    if (!picker->setupSession())
        GTEST_SKIP() << "the camera could not be opened";
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return !picker->videoPreviewView()->frame().isNull(); }, 15000));
    picker->captureStillImage();
    EXPECT_TRUE(TestSupport::runMainUntil(
        [&] { return (picker->previewCrop() && picker->previewCrop()->isVisible()) || !alerts.messages.isEmpty(); },
        15000));
    EXPECT_TRUE(alerts.messages.isEmpty());
    EXPECT_FALSE(picker->session());
}

} // namespace
