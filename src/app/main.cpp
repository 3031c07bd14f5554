#include "app/ApplicationStartup.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char *argv[])
{
    ApplicationStartup::prepareApplicationObject();
    QApplication app(argc, argv);
    ApplicationStartup::Session session;
    QString error;
    if (!session.launch(&error)) {
        QMessageBox::critical(nullptr, QApplication::applicationDisplayName(), error);
        return 1;
    }
    return app.exec();
}
