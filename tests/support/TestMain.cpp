// main() of every test program: a private temporary home per process, the
// offscreen platform, and a Qt application object for the main queue.
#include <gtest/gtest.h>

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#ifdef DODIZI_TEST_WIDGETS
#include "ui/common/ProcessEnvironment.h"

#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

#include "core/app/ApplicationRoot.h"
#include "platform/CrashReporter.h"
#include "platform/CredentialStore.h"
#include "platform/Sqlite.h"
#include "support/TestSupport.h"

namespace {

// Every test runs as after start-up: from its start (the fixture's set-up
// included, where the sign-in and library flows of many tests run) SQLite on
// the main thread fails it. The start-up sequence holds its own allowance as
// in the application; a set-up or test that seeds or reads a database on its
// own thread on purpose takes a Sqlite::MainThreadAllowance for that while.
// Suite set-ups and the process's end stay outside.
class MainThreadDatabaseCheck : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo &) override { Sqlite::setStartupDone(true); }
    void OnTestEnd(const ::testing::TestInfo &) override { Sqlite::setStartupDone(false); }
};

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // A crash leaves its report in the test's output, every thread read by gdb where it is installed: the report
    // folder lies in the temporary home, which goes with the test.
    CrashReporter::writeToStandardErrorAlso(QStandardPaths::findExecutable(QStringLiteral("gdb")));
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/dodizi-test-XXXXXX"));
    TestSupport::usePrivateHome(home.path());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef DODIZI_TEST_WIDGETS
    // For the web views of widget tests: the engine needs shared GL contexts set before the application
    // object, and runs without a sandbox or GPU here (tests may run as root, offscreen).
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    // As the application prepares the engine's environment and the players', before any thread.
    ProcessEnvironment::prepare();
#endif
    TestApplication app(argc, argv);
    TestApplication::setApplicationName(QStringLiteral("dodizi"));
    // Test processes run in parallel against one keyring: each keeps its
    // secrets under a service name of its own.
    CredentialStore::setServiceName(QStringLiteral("dodizi-tests-%1").arg(QCoreApplication::applicationPid()));
    // SQLite on the main thread after start-up blocks the window: it fails the
    // test in every build, not only where the debug assertion runs.
    Sqlite::setMainThreadUseObserverForTesting([](const char *use, const QString &what) {
        ADD_FAILURE() << "SQLite " << use << " on the main thread after start-up: " << what.toStdString();
    });
    ::testing::UnitTest::GetInstance()->listeners().Append(new MainThreadDatabaseCheck);
    const int result = RUN_ALL_TESTS();
    // As main() does: the shared objects go before the application object
    // (the keyring queue drained and stopped among them).
    ApplicationRoot::shutdown();
    // A test of the platform alone starts no root: its keyring stops here.
    (void)CredentialStore::shutdown(std::chrono::seconds(30));
    return result;
}
