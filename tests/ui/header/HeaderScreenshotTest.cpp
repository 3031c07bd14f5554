// Screenshots of the top bar, the account menu and the about sheet; saved
// when DODIZI_SCREENSHOT_DIR names a folder (tools/screenshot-topbar.sh).
#include "support/ui/HeaderBarFixture.h"

#include "core/state/Language.h"
#include "core/state/SessionState.h"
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

} // namespace
