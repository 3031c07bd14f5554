#pragma once

#include "core/ui/PresentationStack.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <memory>

class QMainWindow;
class Storyboard;
class ViewController;

// The one object told about the life of the application: runs the start-up
// sequence, checks the token when the application becomes active, and holds
// the main window and the presentation stack of screens (last = top).
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    // The main window's least size: every screen shows whole at it (the
    // library's header and its strip of controls need the width).
    static constexpr QSize kMinimumWindowSize{960, 640};

    static AppDelegate *sharedDelegate();
    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    // The main window; taken from the active window while unset.
    QWidget *mainWindow();
    // Set before the window's first showing: it is then readied for web content.
    void setMainWindow(QWidget *window);

    // Shows the screen as the main window's content (the root of the
    // presentation stack) and loads it.
    void setContentViewController(ViewController *controller);

    // The presentation stack, made empty on first use and never replaced.
    PresentationStack &mainNavigationController() { return PresentationStack::shared(); }

    // The scenes and segues; set once at start-up.
    Storyboard *mainStoryboard() const { return m_mainStoryboard.get(); }
    void setMainStoryboard(std::unique_ptr<Storyboard> storyboard);

    // Runs the start-up sequence; false when the application cannot run.
    bool applicationWillFinishLaunching(QString *error);
    void applicationDidBecomeActive();
    bool applicationShouldTerminateAfterLastWindowClosed();

private:
    QPointer<QWidget> m_mainWindow;
    std::unique_ptr<Storyboard> m_mainStoryboard;
};
