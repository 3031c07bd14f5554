#include "app/ApplicationStartup.h"
#include "core/app/AppLog.h"
#include "platform/SingleInstance.h"
#include "ui/reader/LearningRecordWebPage.h"
#include "ui/reader/ProductScheme.h"

#include <QApplication>
#include <QMessageBox>
#include <QStandardPaths>

int main(int argc, char *argv[])
{
    ApplicationStartup::prepareApplicationObject();
    // The web engine takes custom schemes only before the application object.
    ProductScheme::registerScheme();
    LearningRecordWebPage::registerScheme();
    QApplication app(argc, argv);
    ApplicationStartup::nameApplication();
    // One application per user and data folder, settled before anything touches the data: a second start
    // brings the first one's window forward and ends.
    const QString applicationFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    SingleInstance instance(applicationFolder);
    switch (instance.claim()) {
    case SingleInstance::Claim::Owned:
        break;
    case SingleInstance::Claim::HandedOver:
        qCInfo(lcApp) << "Already running for this user: its window was brought forward";
        return 0;
    case SingleInstance::Claim::Unreachable:
        return ApplicationStartup::tellAlreadyRunning(applicationFolder);
    }
    ApplicationStartup::Session session;
    QObject::connect(&instance, &SingleInstance::raiseRequested, &app, [&session] {
        QMainWindow &window = session.window();
        window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window.show();
        window.raise();
        window.activateWindow();
    });
    QString error;
    if (!session.launch(&error)) {
        QMessageBox::critical(nullptr, QApplication::applicationDisplayName(), error);
        return 1;
    }
    return app.exec();
}
