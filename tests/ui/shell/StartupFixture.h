#pragma once

// A launch of the application as main() does it, against a temporary data
// folder and an in-process demo server that counts requests.
#include "DemoServer.h"
#include "app/AppScenes.h"
#include "core/app/AppSetup.h"
#include "core/app/ApplicationRoot.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/services/SavedCredentials.h"
#include "core/services/SessionDependencies.h"
#include "core/services/WebServices.h"
#include "core/state/Queues.h"
#include "core/state/SettingsStore.h"
#include "core/ui/PresentationStack.h"
#include "platform/PropertyList.h"
#include "support/TestSupport.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/MainStoryboard.h"
#include "ui/shell/ViewController.h"
#include "ui/shell/WidgetUiServices.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMainWindow>

#include <atomic>
#include <memory>

class StartupFixture : public ::testing::Test
{
protected:
    // Settings keys of the signed-in user are looked-up texts; these are the
    // English (and every language's) texts of those message keys.
    static QString userNameKey() { return QStringLiteral("userName"); }
    static void SetUpTestSuite()
    {
        UiServices::installWidgetImplementations();
        AppScenes::install();
    }

    void SetUp() override
    {
        // The keyring outlives the temporary home, but only secrets the
        // settings list as saved are read back, and the settings start empty.
        TestSupport::resetAppState();
        TestSupport::installPathConfig(QStringLiteral("127.0.0.1:%1").arg(server->port()));
        server->resetRequestCounts();
    }

    void TearDown() override
    {
        PresentationStack::shared().clear();
        window.reset();
        delegate.reset();
        SettingsStore::shared().flushPendingSaves();
        TestSupport::clearBundleOverlay();
        TestSupport::processMainQueue();
    }

    // Writes a settings file as an earlier run would have left it.
    static void seedSettings(const QVariantMap &settings)
    {
        ASSERT_TRUE(QDir().mkpath(TestSupport::dataFolder()));
        ASSERT_TRUE(PropertyList::writeFile(settingsPath(), settings));
    }
    static QString settingsPath() { return TestSupport::dataFolder() + QStringLiteral("/.Settings.plist"); }
    // Waits for the work queued so far on the operations queue while the main
    // queue keeps running (keyring jobs there need it).
    static void drainOperations()
    {
        auto done = std::make_shared<std::atomic<bool>>(false);
        Queues::shared().operationsQueue().async([done] { done->store(true); });
        ASSERT_TRUE(TestSupport::runMainUntil([done] { return done->load(); }, 30000));
    }
    static QVariantMap savedSettings()
    {
        drainOperations();
        return PropertyList::readDictionary(settingsPath()).value_or(QVariantMap());
    }

    // The start-up sequence only, as the delegate runs it.
    void runStartUp()
    {
        delegate = std::make_unique<AppDelegate>();
        MainStoryboard::installLoader(*delegate);
        QString error;
        ASSERT_TRUE(delegate->applicationWillFinishLaunching(&error)) << error.toStdString();
    }

    // Ends this run and starts the sequence again, as a new process would.
    void restart()
    {
        delegate.reset();
        ApplicationRoot::resetForTesting();
        runStartUp();
    }

    // Shows the first scene in the main window; its choice follows 2 s later.
    void showFirstScene()
    {
        window = std::make_unique<QMainWindow>();
        window->resize(800, 600);
        delegate->setMainWindow(window.get());
        scene = MainStoryboard::showInitialScene(*delegate);
        window->show();
    }

    static QString topScreenName()
    {
        QObject *top = PresentationStack::shared().top();
        return top ? top->objectName() : QString();
    }

    DemoServerScope server;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<QMainWindow> window;
    ViewController *scene = nullptr;
};
