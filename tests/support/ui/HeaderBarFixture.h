#pragma once
// The header and notification widget tests' fixture. Its screen class is
// moc'd into each program that uses it (tests/CMakeLists.txt adds it there).

#include "app/AppScenes.h"
#include "core/app/ApplicationRoot.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/launch/LibraryAccess.h"
#include "core/state/DataFolders.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/ui/PresentationStack.h"
#include "core/ui/UtilityScreens.h"
#include "core/util/LocalizedStrings.h"
#include "platform/Reachability.h"
#include "support/TestSupport.h"
#include "ui/header/HeaderView.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/MainStoryboard.h"
#include "ui/shell/Storyboard.h"
#include "ui/shell/ViewController.h"
#include "ui/shell/WidgetUiServices.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMainWindow>
#include <QPainter>

#include <initializer_list>
#include <memory>

// The screen the bar lies on in these tests: a plain screen recorded on the stack.
class BarHostScreen : public ViewController
{
    Q_OBJECT
public:
    BarHostScreen() { setObjectName(QStringLiteral("barHost")); }

protected:
    void viewDidLoad() override { Utility::presentViewController(this); }
};

// A main window whose root screen holds a top bar, with the main storyboard's scenes.
class HeaderFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestSupport::resetAppState();
        // The data folder, where the profile pictures are.
        QDir().mkpath(TestSupport::dataFolder());
        DataFolders::shared().setDataDownloadPath(TestSupport::dataFolder());
        UiServices::installWidgetImplementations();
        AppScenes::install();
        PresentationStack::shared().clear();
        delegate = std::make_unique<AppDelegate>();
        delegate->setMainStoryboard(MainStoryboard::load());
        window = std::make_unique<QMainWindow>();
        window->resize(1100, 700);
        delegate->setMainWindow(window.get());
        host = new BarHostScreen;
        delegate->setContentViewController(host);
        window->show();
    }

    void TearDown() override
    {
        Reachability::setForcedOffline(false);
        PresentationStack::shared().clear();
        window.reset();
        delegate.reset();
        BookshelfManager::releaseSingletonInstance();
        TestSupport::processMainQueue();
    }

    static void setUserType(const char *typeKey)
    {
        SettingsStore::shared().dicAppSettings().setValue(CustomLocalizedString("ID_USERDETAIL_TYPE"),
                                                          CustomLocalizedString(typeKey));
    }

    static void setFeatures(std::initializer_list<const char *> onFeatures)
    {
        QVariantMap features;
        for (const char *feature : onFeatures)
            features.insert(QString::fromLatin1(feature), QVariantMap{{QStringLiteral("visibilty"), true}});
        SettingsStore::shared().dicBookshelfConfigParamInfo().replace(features);
    }

    static void setStoredCounters(const QVariantMap &counters)
    {
        SettingsStore::shared().dicAppSettings().setValue(QString::fromLatin1(SettingsKeys::kCurrentUpdatesCount),
                                                          counters);
    }

    static void setNames(const QString &first, const QString &last)
    {
        SharedDictionary &settings = SettingsStore::shared().dicAppSettings();
        settings.setValue(CustomLocalizedString("ID_USERDETAIL_FIRST_NAME"), first);
        settings.setValue(CustomLocalizedString("ID_USERDETAIL_LAST_NAME"), last);
    }

    // A bar of that width on the host screen, configured as the library screen does.
    HeaderView *makeBar(double width = 1000)
    {
        auto *bar = new HeaderView(ApplicationRoot::libraryAccess(), host);
        bar->setGeometry(QRect(0, 0, int(width), 64));
        bar->show();
        bar->configureHeaderOptions();
        return bar;
    }

    // The screenshots' host: pale, under a white bar across the window's width.
    HeaderView *layOutPaleHostWithBar(int width)
    {
        host->setStyleSheet(QStringLiteral("#barHost { background: rgb(242, 244, 247); }"));
        host->setAttribute(Qt::WA_StyledBackground);
        auto *bar = new HeaderView(ApplicationRoot::libraryAccess(), host);
        bar->setStyleSheet(QStringLiteral("#headerView { background: white; }"));
        bar->setAttribute(Qt::WA_StyledBackground);
        bar->setGeometry(0, 0, width, 64);
        bar->show();
        bar->configureHeaderOptions();
        TestSupport::processMainQueue();
        return bar;
    }

    // The window with any open popup drawn over it where it stands.
    QImage shotWithPopup() const
    {
        QImage shot = window->grab().toImage();
        if (QWidget *popup = QApplication::activePopupWidget()) {
            QPainter painter(&shot);
            painter.drawImage(window->mapFromGlobal(popup->pos()), popup->grab().toImage());
        }
        return shot;
    }

    // Saves the picture in DODIZI_SCREENSHOT_DIR, when it is set.
    static void save(const QImage &shot, const char *name)
    {
        const QString dir = qEnvironmentVariable("DODIZI_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            ASSERT_TRUE(shot.save(dir + QLatin1Char('/') + QLatin1String(name)));
        }
    }

    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<QMainWindow> window;
    BarHostScreen *host = nullptr;
};
