#include "core/app/CrashReporterSetup.h"

#include "core/app/AppLog.h"
#include "core/app/DodiziManager.h"
#include "platform/CrashReporter.h"

#include <QCoreApplication>

QString CrashReporterSetup::reportFolder()
{
    const QString data = DodiziManager::singletonInstance()->dataDownloadPath();
    return data.isEmpty() ? QString() : data + QStringLiteral("/CrashReports");
}

void CrashReporterSetup::setupCrashReporter()
{
    // An uncaught exception ends the application and is reported (the
    // reporter's terminate handler), rather than being swallowed.
    const QString folder = reportFolder();
    if (folder.isEmpty() || !CrashReporter::start(folder, QCoreApplication::applicationVersion()))
        qCWarning(lcApp) << "crash reporter not started: no folder for reports";
}
