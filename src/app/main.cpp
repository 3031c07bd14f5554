#include "app/ApplicationStartup.h"
#include "ui/reader/LearningRecordWebPage.h"
#include "ui/reader/ProductScheme.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char *argv[])
{
    ApplicationStartup::prepareApplicationObject();
    // The web engine takes custom schemes only before the application object.
    ProductScheme::registerScheme();
    LearningRecordWebPage::registerScheme();
    QApplication app(argc, argv);
    ApplicationStartup::Session session;
    QString error;
    if (!session.launch(&error)) {
        QMessageBox::critical(nullptr, QApplication::applicationDisplayName(), error);
        return 1;
    }
    return app.exec();
}
