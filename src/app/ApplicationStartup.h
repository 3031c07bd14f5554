#pragma once

// The application's start-up around its application object, as main() runs
// it: the attribute set before the object is made, then the names, the
// platform services, the shared objects, the delegate and the main window
// with its first scene.
#include "ui/shell/AppDelegate.h"

#include <QMainWindow>
#include <QString>

namespace ApplicationStartup {

// Before the application object (and any thread) is made: the heap's and the web engine's settings.
void prepareApplicationObject();
// Before the first web page: as root, the web engine's sandbox is turned off
// (one line logged); true when it was.
bool prepareWebEngine();
// The application's name, version and desktop file name.
void nameApplication();
// A later start whose running application holds the application folder and
// does not answer: a message box says so; the exit code once it is closed.
int tellAlreadyRunning(const QString &applicationFolder);

// The running application; the shared objects go when it does, after the
// window and the delegate.
class Session
{
public:
    // Names the application, installs the platform services and starts the shared objects.
    Session() = default;
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // The delegate's launch, then the main window with the first scene,
    // shown; false with the reason when the launch fails.
    bool launch(QString *error);

    QMainWindow &window() { return m_window; }
    AppDelegate &delegate() { return m_delegate; }

private:
    // First made and last gone: the shared objects outlive the delegate and the window.
    struct Started
    {
        Started();
        ~Started();
        Started(const Started &) = delete;
        Started &operator=(const Started &) = delete;
    } m_started;
    AppDelegate m_delegate;
    QMainWindow m_window;
};

} // namespace ApplicationStartup
