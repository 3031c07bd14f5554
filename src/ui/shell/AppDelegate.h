#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

class QMainWindow;

// The one object told about the life of the application: runs the start-up
// sequence, checks the token when the application becomes active, and holds
// the main window and the presentation stack of screens (last = top).
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    static AppDelegate *sharedDelegate();
    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    // The main window; taken from the active window while unset.
    QWidget *mainWindow();
    void setMainWindow(QWidget *window);

    // The presentation stack, made empty on first use and never replaced.
    QList<QPointer<QWidget>> &mainNavigationController() { return m_mainNavigationController; }

    // Runs the start-up sequence; false when the application cannot run.
    bool applicationWillFinishLaunching(QString *error);
    void applicationDidBecomeActive();
    bool applicationShouldTerminateAfterLastWindowClosed();

private:
    QPointer<QWidget> m_mainWindow;
    QList<QPointer<QWidget>> m_mainNavigationController;
};
