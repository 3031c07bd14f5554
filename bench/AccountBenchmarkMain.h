#pragma once

// The main of a benchmark program that sets up an account as the tests do: a
// private temporary home and keyring service, so a run never touches the
// user's own data folder or keyring entries, then the application root shut
// down after the runs.

#include "core/app/ApplicationRoot.h"
#include "platform/CredentialStore.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <type_traits>

namespace AccountBenchmarkMain {

// Application: QCoreApplication, or QApplication for benchmarks of screens
// (offscreen unless a platform is set). beforeRuns runs once the application
// exists; afterRuns before the root shuts down.
template <typename Application>
int run(int argc, char **argv, const std::function<void()> &beforeRuns = {},
        const std::function<void()> &afterRuns = {})
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/dodizi-bench-XXXXXX"));
    TestSupport::usePrivateHome(home.path());
    if constexpr (!std::is_same_v<Application, QCoreApplication>) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    Application app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("dodizi"));
    CredentialStore::setServiceName(QStringLiteral("dodizi-bench-%1").arg(QCoreApplication::applicationPid()));
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
    if (beforeRuns)
        beforeRuns();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (afterRuns)
        afterRuns();
    ApplicationRoot::shutdown();
    (void)CredentialStore::shutdown(std::chrono::seconds(5));
    return 0;
}

} // namespace AccountBenchmarkMain
