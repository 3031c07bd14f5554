/*
 * Gives shell tests a main window whose content is a recording screen, with further screens
 * presented from it. Screens put themselves on the presentation stack when they load, count their
 * appearances and write their names to a shared log when taken away. The tests compare that log
 * and the names on the stack with what they expect. The stack is shared by the whole process, so
 * the fixture clears it before and after each test.
 */
#pragma once

#include "app/AppScenes.h"
#include "core/ui/PresentationStack.h"
#include "core/ui/UtilityScreens.h"
#include "support/TestSupport.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/ViewController.h"
#include "ui/shell/WidgetUiServices.h"

#include <gtest/gtest.h>

#include <QHideEvent>
#include <QMainWindow>
#include <QPushButton>

#include <functional>
#include <memory>

// A screen with a button, a button two plain views deep and a button it
// switched off itself; it records its appearing hooks and when it is hidden.
class TestScreen : public ViewController
{
    Q_OBJECT
public:
    // The log is borrowed and may be null, in which case hiding is not written down; otherwise it
    // must outlive the screen.
    explicit TestScreen(const QString &name, QStringList *hiddenLog = nullptr) : m_hiddenLog(hiddenLog)
    {
        setObjectName(name);
        button = new QPushButton(QStringLiteral("Go"), this);
        auto *inner = new QWidget(this);
        nestedButton = new QPushButton(QStringLiteral("Nested"), new QWidget(inner));
        offOnPurpose = new QPushButton(QStringLiteral("Off"), this);
        offOnPurpose->setEnabled(false);
    }
    QPushButton *button;
    QPushButton *nestedButton;
    QPushButton *offOnPurpose;
    int appearCount = 0;
    // Told the geometry the screen had when it was taken away.
    std::function<void(const QRect &)> onHidden;
    void viewWillAppear() override { ++appearCount; }

protected:
    void viewDidLoad() override { Utility::presentViewController(this); }
    void hideEvent(QHideEvent *event) override
    {
        // A child also gets a hide event when its window is hidden, but isHidden() is true only if
        // the screen itself was hidden. Spontaneous events come from the window system, such as
        // minimising, and do not count either.
        if (!event->spontaneous() && isHidden()) {
            if (onHidden)
                onHidden(geometry());
            if (m_hiddenLog)
                m_hiddenLog->append(objectName());
        }
        ViewController::hideEvent(event);
    }

private:
    QStringList *m_hiddenLog;
};

// Adds no behaviour; its own meta-object gives it a class name by which the stack can be searched.
class LoginScreen : public TestScreen
{
    Q_OBJECT
public:
    using TestScreen::TestScreen;
};

// A main window whose content is a root screen, with the widget services.
class ShellFixture : public ::testing::Test
{
public:
    void SetUp() override
    {
        TestSupport::resetAppState();
        UiServices::installWidgetImplementations();
        AppScenes::install();
        PresentationStack::shared().clear();
        hiddenLog.clear();
        delegate = std::make_unique<AppDelegate>();
        window = std::make_unique<QMainWindow>();
        window->resize(800, 600);
        delegate->setMainWindow(window.get());
        root = new TestScreen(QStringLiteral("root"), &hiddenLog);
        delegate->setContentViewController(root);
        window->show();
    }
    void TearDown() override
    {
        // Emptied while the listed screens still exist. The window then takes its screens with it
        // before the delegate that was told of it goes, and the last drain keeps queued work from
        // running into the next test.
        PresentationStack::shared().clear();
        window.reset();
        delegate.reset();
        TestSupport::processMainQueue();
    }
    QStringList stackNames() const
    {
        QStringList names;
        for (QObject *screen : PresentationStack::shared().screens())
            names << screen->objectName();
        return names;
    }
    TestScreen *present(TestScreen *screen, ViewController *from, PresentationAnimator *animator = nullptr)
    {
        from->presentViewController(screen, animator);
        return screen;
    }

    QStringList hiddenLog;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<QMainWindow> window;
    TestScreen *root = nullptr;
};
