#include "ui/shell/AppDelegate.h"
#include "ui/shell/WidgetUiServices.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("dodizi"));
    QApplication::setApplicationDisplayName(QStringLiteral("Dodizi"));

    UiServices::installWidgetImplementations();
    AppDelegate delegate;
    QString error;
    if (!delegate.applicationWillFinishLaunching(&error)) {
        QMessageBox::critical(nullptr, QApplication::applicationDisplayName(), error);
        return 1;
    }
    QApplication::setQuitOnLastWindowClosed(delegate.applicationShouldTerminateAfterLastWindowClosed());

    QMainWindow window;
    window.setObjectName(QStringLiteral("mainWindow"));
    window.resize(1180, 760);
    window.setCentralWidget(new QLabel(QStringLiteral("Dodizi")));
    delegate.setMainWindow(&window);
    window.show();
    return app.exec();
}
