#include "app/ApplicationStartup.h"

#include "app/AppScenes.h"
#include "core/app/AppSetup.h"
#include "core/app/ApplicationRoot.h"
#include "ui/common/ProcessEnvironment.h"
#include "ui/media/MediaUiServices.h"
#include "ui/portal/WebUiServices.h"
#include "ui/shell/MainStoryboard.h"
#include "ui/shell/WidgetUiServices.h"

#include "core/app/AppLog.h"
#include "platform/HeapReserve.h"

#include <QApplication>

#include <malloc.h>
#include <unistd.h>

namespace ApplicationStartup {

bool prepareWebEngine()
{
    // Chromium refuses to run its sandbox as root and ends the whole process at
    // the first web page; as root the engine starts without it.
    if (::geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX") ||
        qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QLatin1String("--no-sandbox")))
        return false;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qCInfo(lcApp) << "Running as root: web pages run without the web engine's sandbox, which refuses to run as root";
    return true;
}

void prepareApplicationObject()
{
    // Two heaps instead of one per thread and core: the picture decoders and the engine's threads would each
    // keep an arena of freed blocks, about 5 MB more at the peak of a start with a large shelf.
    mallopt(M_ARENA_MAX, 2);
    // Window-size blocks stay in the heap when freed: each reader opening's fresh pages cost the window 20-30 ms
    // of frames without a graphics card. The peak memory is the same; the freed blocks serve the next opening.
    HeapReserve::keepFreedBlocks();
    // The web engine's views share their GL contexts; set before the application object.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    prepareWebEngine();
    ProcessEnvironment::prepare();
}

void nameApplication()
{
    QApplication::setApplicationName(QStringLiteral("dodizi"));
    QApplication::setApplicationDisplayName(QStringLiteral("Dodizi"));
    QApplication::setApplicationVersion(QStringLiteral(DODIZI_VERSION));
    // The desktop matches the windows to the installed menu entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(DODIZI_APP_ID));
}

int tellAlreadyRunning(const QString &applicationFolder)
{
    qCWarning(lcApp) << "Already running for this user, and it did not answer: the user is told, then this start ends";
    // The widget layer's alerts only: nothing else of the application is started.
    UiServices::installWidgetImplementations();
    AppSetup::tellAlreadyRunning(applicationFolder, [] { QCoreApplication::quit(); });
    QApplication::exec();
    return 1;
}

Session::Started::Started()
{
    nameApplication();
    UiServices::installWidgetImplementations();
    AppScenes::install();
    UiServices::installWebImplementations();
    UiServices::installMediaImplementations();
    ApplicationRoot::start();
}

Session::Started::~Started()
{
    ApplicationRoot::shutdown();
}

bool Session::launch(QString *error)
{
    MainStoryboard::installLoader(m_delegate);
    if (!m_delegate.applicationWillFinishLaunching(error))
        return false;
    QApplication::setQuitOnLastWindowClosed(m_delegate.applicationShouldTerminateAfterLastWindowClosed());
    m_window.setObjectName(QStringLiteral("mainWindow"));
    m_window.setWindowTitle(QApplication::applicationDisplayName());
    m_window.setMinimumSize(AppDelegate::kMinimumWindowSize);
    m_window.resize(1180, 760);
    m_delegate.setMainWindow(&m_window);
    // The first scene is the window's content and the root of the stack; its
    // choice follows two seconds after it has loaded.
    MainStoryboard::showInitialScene(m_delegate);
    m_window.show();
    ApplicationRoot::startupDone();
    return true;
}

} // namespace ApplicationStartup
