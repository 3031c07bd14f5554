// Screenshots of the top bar, the account menu, the about sheet and the Sync
// icon through synchronisations; saved when DODIZI_SCREENSHOT_DIR names a
// folder (tools/screenshot-topbar.sh).
#include "support/ui/HeaderBarFixture.h"

#include "core/state/Language.h"
#include "core/state/SessionState.h"
#include "ui/common/ViewDecoration.h"
#include "ui/header/AboutUsViewController.h"
#include "ui/header/CustomHeaderProfileBox.h"
#include "ui/header/MenuOptionsViewController.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

class HeaderScreenshot : public HeaderFixture
{
protected:
    // A library-like screen: the bar on top, a pale shelf below.
    HeaderView *layOutLibrary()
    {
        window->resize(1100, 640);
        auto *shelf = new QLabel(QStringLiteral("Books of the library"), host);
        shelf->setAlignment(Qt::AlignCenter);
        shelf->setGeometry(0, 64, 1100, 576);
        shelf->show();
        return layOutPaleHostWithBar(1100);
    }
};

TEST_F(HeaderScreenshot, TopBarMenuAndAbout)
{
    Language::initializeLocalization();
    setUserType("ID_USER_LEARNER_TYPE");
    setNames(QStringLiteral("First"), QStringLiteral("Last"));
    setFeatures({"NotificationsVisibilty", "AssessmentVisibilty", "AssignmentViewVisibilty"});
    setStoredCounters(
        {{QStringLiteral("unReadNotificationCount"), 7}, {QStringLiteral("unAttemptedAssessmentCount"), 150}});
    HeaderView *bar = layOutLibrary();
    const QImage topBar = window->grab().toImage();
    ASSERT_FALSE(topBar.isNull());
    save(topBar, "topbar.png");

    SessionState::shared().setStrAppName(QStringLiteral("Dodizi"));
    SettingsStore::shared().dicAppSettings().setValue(QStringLiteral("ReaderVersion"), QStringLiteral("101.4"));
    auto *about = new AboutUsViewController;
    host->presentViewController(about);
    // The backdrop dims the library: a shelf pixel is darker under the sheet.
    const QImage dimmed = window->grab().toImage();
    EXPECT_LT(dimmed.pixelColor(20, 600).lightness(), topBar.pixelColor(20, 600).lightness());
    save(dimmed, "about.png");
    about->btnDismiss()->click();
    delete bar;

    setUserType("ID_USER_IND_USER_TYPE");
    setFeatures({"MultiLanguageVisibility", "AccountOptionVisibilty", "Mobihelp"});
    bar = layOutLibrary();
    bar->headerProfileBox()->btnUsername()->click();
    auto *menu = qobject_cast<MenuOptionsViewController *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->menuOptionsArray().size(), 6);
    save(shotWithPopup(), "account-menu.png");
    menu->close();
}

// The top bar in the two languages with the longest titles.
TEST_F(HeaderScreenshot, TopBarInFrenchAndGerman)
{
    if (qEnvironmentVariableIsEmpty("DODIZI_SCREENSHOT_DIR"))
        GTEST_SKIP() << "no screenshot folder";
    for (const char *language : {"fr", "de"}) {
        Language::setLanguage(QString::fromLatin1(language));
        setUserType("ID_USER_LEARNER_TYPE");
        setNames(QStringLiteral("First"), QStringLiteral("Last"));
        setFeatures({"NotificationsVisibilty", "AssessmentVisibilty", "AssignmentViewVisibilty"});
        setStoredCounters({{QStringLiteral("unReadNotificationCount"), 7}});
        HeaderView *bar = layOutLibrary();
        save(window->grab().toImage(),
             QStringLiteral("topbar-%1.png").arg(QLatin1String(language)).toUtf8().constData());
        delete bar;
    }
    Language::setLanguage(QStringLiteral("en"));
}

// The Sync icon turns while a synchronisation runs and stands upright again
// at its end, wherever the turn had got to, after each synchronisation.
TEST_F(HeaderScreenshot, TheSyncIconIsUprightAfterEachSync)
{
    Language::initializeLocalization();
    setUserType("ID_USER_LEARNER_TYPE");
    setNames(QStringLiteral("First"), QStringLiteral("Last"));
    HeaderView *bar = layOutLibrary();
    QWidget *icon = bar->syncImageView();
    ASSERT_NE(icon, nullptr);
    // The sync item with a margin, so that a turned icon's corners show too.
    const QRect area = QRect(icon->mapTo(window.get(), QPoint(0, 0)), icon->size()).adjusted(-8, -8, 8, 8);
    const auto shot = [&] { return window->grab(area).toImage(); };
    const QImage upright = shot();
    ASSERT_FALSE(upright.isNull());
    save(window->grab().toImage(), "sync-before.png");

    // Each synchronisation stops at another angle of its turn.
    for (const double turned : {40.0, 150.0, 200.0}) {
        SCOPED_TRACE(turned);
        bar->startSyncAnimation();
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return Utility::spinRotationOfView(icon) >= turned; }, 20000));
        if (turned == 150.0)
            save(window->grab().toImage(), "sync-turning.png");
        bar->stopSyncAnimation();
        TestSupport::processMainQueue();
        EXPECT_EQ(Utility::spinRotationOfView(icon), 0.0);
        const QImage after = shot();
        EXPECT_TRUE(after == upright) << "the icon is left turned";
        if (turned == 200.0)
            save(window->grab().toImage(), "sync-after.png");
    }
}

} // namespace
