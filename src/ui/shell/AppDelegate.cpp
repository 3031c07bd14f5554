/*
 * Connects the application's state changes and its quit to the activation and save services, and
 * holds the window and storyboard that the shell works with. The constructor publishes the object
 * as the shared delegate and connects to qApp, so a QApplication must exist first. Showing content
 * goes through mainWindow(), which may adopt the active window on the way.
 */
#include "ui/shell/AppDelegate.h"

#include "core/app/AppActivation.h"
#include "core/app/AppLog.h"
#include "core/app/AppSetup.h"
#include "core/app/DodiziManager.h"
#include "ui/shell/Storyboard.h"
#include "ui/shell/ViewController.h"
#include "ui/shell/WebReadyWindow.h"

#include <QApplication>
#include <QMainWindow>

namespace {
AppDelegate *sharedInstance = nullptr;
}

AppDelegate *AppDelegate::sharedDelegate()
{
    return sharedInstance;
}

AppDelegate::AppDelegate(QObject *parent) : QObject(parent)
{
    sharedInstance = this;
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            applicationDidBecomeActive();
    });
    // Nothing is saved at quit, but saves already asked for must reach the disk.
    connect(qApp, &QCoreApplication::aboutToQuit, this,
            [] { DodiziManager::singletonInstance()->flushPendingSaves(); });
}

AppDelegate::~AppDelegate()
{
    // A delegate made later may have taken the place; its pointer must stay.
    if (sharedInstance == this)
        sharedInstance = nullptr;
}

QWidget *AppDelegate::mainWindow()
{
    // The QPointer turns null when the window is destroyed, so a later call looks again. The
    // result is null while no window is active.
    if (!m_mainWindow)
        m_mainWindow = QApplication::activeWindow();
    return m_mainWindow;
}

void AppDelegate::setMainWindow(QWidget *window)
{
    m_mainWindow = window;
    // Before its first showing, so that the first reader opening does not re-create it.
    WebReadyWindow::prepare(window);
}

void AppDelegate::setContentViewController(ViewController *controller)
{
    auto *window = qobject_cast<QMainWindow *>(mainWindow());
    if (!window || !controller)
        return;
    // QMainWindow takes ownership of the controller and discards its former central widget.
    window->setCentralWidget(controller);
    controller->loadViewIfNeeded();
}

void AppDelegate::setMainStoryboard(std::unique_ptr<Storyboard> storyboard)
{
    // The former storyboard is destroyed here, so pointers got from mainStoryboard() must not be
    // kept across this call.
    m_mainStoryboard = std::move(storyboard);
}

bool AppDelegate::applicationWillFinishLaunching(QString *error)
{
    return AppSetup::initializeApp(error);
}

void AppDelegate::applicationDidBecomeActive()
{
    AppActivation::applicationDidBecomeActive();
}

bool AppDelegate::applicationShouldTerminateAfterLastWindowClosed()
{
    qCInfo(lcApp) << "applicationShouldTerminateAfterLastWindowClosed>>>>>";
    return true;
}
