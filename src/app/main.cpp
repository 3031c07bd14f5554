#include "core/app/ApplicationRoot.h"
#include "ui/reader/WebUiServices.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/MainStoryboard.h"
#include "ui/shell/WidgetUiServices.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>

int main(int argc, char *argv[])
{
    // The web engine's views share their GL contexts; set before the application object.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("dodizi"));
    QApplication::setApplicationDisplayName(QStringLiteral("Dodizi"));
    QApplication::setApplicationVersion(QStringLiteral(DODIZI_VERSION));

    UiServices::installWidgetImplementations();
    UiServices::installWebImplementations();
    ApplicationRoot::start();
    // The shared objects go before the application object, whichever way main() ends.
    struct ShutDownAtExit
    {
        ~ShutDownAtExit() { ApplicationRoot::shutdown(); }
    } shutDownAtExit;
    AppDelegate delegate;
    MainStoryboard::installLoader(delegate);
    QString error;
    if (!delegate.applicationWillFinishLaunching(&error)) {
        QMessageBox::critical(nullptr, QApplication::applicationDisplayName(), error);
        return 1;
    }
    QApplication::setQuitOnLastWindowClosed(delegate.applicationShouldTerminateAfterLastWindowClosed());

    QMainWindow window;
    window.setObjectName(QStringLiteral("mainWindow"));
    window.setWindowTitle(QApplication::applicationDisplayName());
    window.resize(1180, 760);
    delegate.setMainWindow(&window);
    // The first scene is the window's content and the root of the stack; its
    // choice follows two seconds after it has loaded.
    MainStoryboard::showInitialScene(delegate);
    window.show();
    return app.exec();
}
