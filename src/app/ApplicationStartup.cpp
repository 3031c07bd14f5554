#include "app/ApplicationStartup.h"

#include "app/AppScenes.h"
#include "core/app/ApplicationRoot.h"
#include "ui/media/MediaUiServices.h"
#include "ui/portal/WebUiServices.h"
#include "ui/shell/MainStoryboard.h"
#include "ui/shell/WidgetUiServices.h"

#include "core/app/AppLog.h"

#include <QApplication>

#include <malloc.h>
#include <unistd.h>

namespace ApplicationStartup {

namespace {
// The largest block the heap gives (the most the C library allows); larger ones are the system's own pages.
constexpr int kHeapBufferLimit = 32 * 1024 * 1024;
// Free memory at the heap's end up to this stays the process's.
constexpr int kHeapKeptFree = 64 * 1024 * 1024;
} // namespace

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
    // Window-size buffers (the window's image copied at each frame, a web view's surfaces) come from the heap
    // and stay there when freed, instead of fresh pages of the system at each use. Without a graphics card a
    // reader opening makes about 20 MB of them on the main thread, and the first touch of a fresh page is a
    // fault: 20-30 ms of the window's frames went to that. The peak memory is the same; the freed buffers serve
    // the next opening.
    mallopt(M_MMAP_THRESHOLD, kHeapBufferLimit);
    mallopt(M_TRIM_THRESHOLD, kHeapKeptFree);
    // The web engine's views share their GL contexts; set before the application object.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    prepareWebEngine();
}

void nameApplication()
{
    QApplication::setApplicationName(QStringLiteral("dodizi"));
    QApplication::setApplicationDisplayName(QStringLiteral("Dodizi"));
    QApplication::setApplicationVersion(QStringLiteral(DODIZI_VERSION));
    // The desktop matches the windows to the installed menu entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(DODIZI_APP_ID));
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
