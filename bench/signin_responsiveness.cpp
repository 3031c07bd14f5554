// Sign-in window responsiveness: the company lookup and the single-sign-on
// user check each wait 2 s for the demo server; meanwhile a 10-ms timer on the
// main queue keeps ticking. Reports the longest gap between two ticks (the
// window must stay under 50 ms in a Release build).
#include "AccountBenchmarkMain.h"
#include "BenchEventLoop.h"
#include "BenchSmoke.h"
#include "DemoServer.h"
#include "app/AppScenes.h"
#include "core/app/AppSetup.h"
#include "core/ui/UiServices.h"
#include "support/TestSupport.h"
#include "ui/shell/WidgetUiServices.h"
#include "ui/signin/LoginViewController.h"
#include "ui/signin/SsoSignInPanel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

constexpr int kServerDelayMs = 2000;
constexpr int kTickMs = 10;

class SilentAlerts : public AlertPlatform
{
public:
    void beginAlertSheet(const AlertRequest &) override { ++shown; }
    int shown = 0;
};

// Runs the step and the event loop until done() holds (tested at every tick);
// the longest gap, in ms, between two ticks of a 10-ms timer meanwhile.
qint64 longestTickGap(const std::function<void()> &step, const std::function<bool()> &done)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    QTimer ticker;
    ticker.setInterval(kTickMs);
    BenchEventLoop::run(
        [&](const BenchEventLoop::Quit &quit) {
            QObject::connect(&ticker, &QTimer::timeout, [&, quit] {
                const qint64 now = clock.elapsed();
                longest = std::max(longest, now - last);
                last = now;
                if (done())
                    quit();
            });
            ticker.start();
            step();
        },
        3 * kServerDelayMs + 30000);
    longest = std::max(longest, clock.elapsed() - last);
    return longest;
}

void BM_SignInWindowStaysResponsive(benchmark::State &state)
{
    DemoServer demo;
    if (!demo.start()) {
        state.SkipWithError("no demo server");
        return;
    }
    SilentAlerts alerts;
    UiServices::setAlerts(&alerts);
    qint64 companyGap = 0, checkGap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TestSupport::resetAppState();
        TestSupport::installPathConfig(demo.hostAndPort(), QString()); // no tenant id: the company form
        QString error;
        if (!AppSetup::initializeApp(&error)) {
            state.SkipWithError("start-up failed");
            return;
        }
        demo.clearFaults();
        for (const char *path :
             {"/services/configuration/getDeviceConfigInfo.json", "/api/dunmeresso/security/usercheck.json"}) {
            DemoFault slow;
            slow.path = QString::fromLatin1(path);
            slow.delayMs = kServerDelayMs;
            slow.count = 1;
            demo.addFault(slow);
        }
        auto login = std::make_unique<LoginViewController>();
        login->resize(1000, 700);
        login->loadViewIfNeeded();
        login->show();
        state.ResumeTiming();

        login->textfieldCompanyName()->setText(QStringLiteral("Demo School"));
        companyGap = longestTickGap([&] { login->btnSubmitCompanyNamePressed(); },
                                    [&] { return login->currentForm() == SignInRules::Form::Password; });
        login->switchToForm(SignInRules::Form::SingleSignOn);
        login->textfieldDunmereSSO()->setText(QStringLiteral("nobody"));
        checkGap = longestTickGap([&] { login->ssoSignInPanel()->onLoginWithDunmereSSOButtonTap(); },
                                  [&] { return !login->ssoSignInPanel()->isChecking(); });

        state.PauseTiming();
        login.reset();
        TestSupport::processMainQueue();
        state.ResumeTiming();
    }
    state.counters["company_lookup_max_gap_ms"] = double(companyGap);
    state.counters["user_check_max_gap_ms"] = double(checkGap);
    UiServices::setAlerts(nullptr);
    TestSupport::clearBundleOverlay();
}
BENCHMARK(BM_SignInWindowStaysResponsive)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(BenchSmoke::iterations(1))
    ->Repetitions(BenchSmoke::repetitions(3));

} // namespace

int main(int argc, char **argv)
{
    return AccountBenchmarkMain::run<QApplication>(argc, argv, [] {
        UiServices::installWidgetImplementations();
        AppScenes::install();
    });
}
