// A new profile picture from the picker goes to the demo tenant and shows in
// the top bar once accepted; a refused one leaves the old picture.
#include "DemoServer.h"
#include "LibraryHost.h"
#include "core/services/ProfileImageServices.h"
#include "core/state/SettingsStore.h"
#include "core/ui/PresentationStack.h"
#include "core/ui/ScreenInterfaces.h"
#include "core/ui/UiServices.h"
#include "core/ui/UtilityScreens.h"
#include "core/util/LocalizedStrings.h"
#include "support/TestSupport.h"
#include "ui/header/CustomHeaderProfileBox.h"
#include "ui/header/HeaderView.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/MainStoryboard.h"
#include "ui/shell/WidgetUiServices.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMainWindow>
#include <QPushButton>
#include <QRandomGenerator>

#include <memory>

namespace {

class RecordingAlerts : public AlertPlatform
{
public:
    void beginAlertSheet(const AlertRequest &request) override { messages << request.message; }
    QStringList messages;
};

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
        TestSupport::installPathConfig(demo->hostAndPort());
        previousAlerts = UiServices::alerts();
        UiServices::setAlerts(&alerts);
        delegate = std::make_unique<AppDelegate>();
        MainStoryboard::installLoader(*delegate);
        QString error;
        ASSERT_TRUE(delegate->applicationWillFinishLaunching(&error)) << error.toStdString();
        TestSupport::loadTenantConfiguration(demo.server());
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
        PresentationStack::shared().clear();
        window.reset();
        delegate.reset();
        UiServices::setAlerts(previousAlerts);
        TestSupport::processMainQueue();
    }

    DemoServerScope demo;
    RecordingAlerts alerts;
    AlertPlatform *previousAlerts = nullptr;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<QMainWindow> window;
    LibraryHost *host = nullptr;
};

TEST_F(ProfilePicture, AnAcceptedPictureIsShownARefusedOneKeepsTheOld)
{
    EXPECT_FALSE(QFile::exists(ProfileImageServices::profileImagePath()));
    const QIcon before = host->bar->headerProfileBox()->btnProfilePic()->icon();
    EXPECT_FALSE(before.isNull());

    QImage red(120, 120, QImage::Format_RGB32);
    red.fill(Qt::red);
    host->bar->captureManagerToCaptureImage(red);
    ASSERT_TRUE(TestSupport::runMainUntil(
        [&] { return QFile::exists(ProfileImageServices::profileImagePath()) && host->refreshes > 0; }, 15000));
    EXPECT_EQ(centreOf(HeaderView::getProfileImage()), QColor(Qt::red));
    EXPECT_EQ(centreOf(host->bar->headerProfileBox()->btnProfilePic()->icon().pixmap(30)).red(), 255);

    // Over 1 MB: refused (1004); the red picture stays.
    QImage noise(1200, 1200, QImage::Format_RGB32);
    auto *random = QRandomGenerator::global();
    for (int y = 0; y < noise.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = random->generate();
    }
    const int refreshes = host->refreshes;
    host->bar->captureManagerToCaptureImage(noise);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return host->refreshes > refreshes; }, 30000));
    EXPECT_TRUE(alerts.messages.contains(CustomLocalizedString("ID_LARGE_PROFILE_IMAGE_MSG")));
    EXPECT_EQ(centreOf(HeaderView::getProfileImage()), QColor(Qt::red));
}

} // namespace
