// The web engine as the application starts it: run as root, a page opens (the
// engine would otherwise end the whole process at its first page), and a page
// whose web process stops tells the user instead of staying blank.
#include "app/ApplicationStartup.h"
#include "core/ui/UiServices.h"
#include "core/util/LocalizedStrings.h"
#include "support/TestSupport.h"
#include "ui/common/WebEngineSwitches.h"
#include "ui/portal/PortalWebPage.h"

#include <gtest/gtest.h>

#include <QByteArrayList>
#include <QCoreApplication>
#include <QProcess>
#include <QSet>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <unistd.h>

extern char **environ;

namespace {

constexpr char kChildVariable[] = "DODIZI_WEB_ENGINE_CHILD";

class RecordedAlerts : public AlertPlatform
{
public:
    void beginAlertSheet(const AlertRequest &request) override { messages << request.message; }
    QStringList messages;
};

// Loads a small page; true once it has loaded.
bool loadsAPage(QWebEnginePage &page)
{
    bool loaded = false;
    QObject::connect(&page, &QWebEnginePage::loadFinished, [&loaded](bool ok) { loaded = ok; });
    page.setHtml(QStringLiteral("<p>ready</p>"));
    return TestSupport::runMainUntil([&] { return loaded; }, 60000);
}

} // namespace

// Run as root, with nothing set by hand: the start-up turns the sandbox off
// and says why, and the page loads. The page opens in a process of its own
// (this program again), started the way a user starts the application.
TEST(WebEngineStart, AsRootAPageOpens)
{
    if (qEnvironmentVariableIsSet(kChildVariable)) {
        EXPECT_TRUE(ApplicationStartup::prepareWebEngine());
        EXPECT_EQ(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), QByteArray("1"));
        QWebEnginePage page(new QWebEngineProfile(qApp));
        EXPECT_TRUE(loadsAPage(page));
        return;
    }
    if (::geteuid() != 0)
        GTEST_SKIP() << "the sandbox is turned off only for root";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
    // Set, so that the test program adds no --no-sandbox of its own.
    environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    environment.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=WebEngineStart.AsRootAPageOpens")});
    ASSERT_TRUE(child.waitForFinished(90000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("Running as root without --no-sandbox"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("without the web engine's sandbox"))) << output.toStdString();
}

// The engine's start adds no variable to the process's environment: a variable added then grows the environment's
// table under the threads that read it at the same moment (curl looks up the proxy variables at every request, and
// getenv crashed on the table being moved). The start-up sets beforehand what the engine sets, so that the engine
// only replaces a value.
TEST(WebEngineStart, TheEnginesStartAddsNoVariableToTheEnvironment)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP();
    const auto names = [] {
        QSet<QByteArray> found;
        for (char **entry = environ; *entry; ++entry) {
            const QByteArray text(*entry);
            found.insert(text.left(text.indexOf('=')));
        }
        return found;
    };
    const QSet<QByteArray> before = names();
    {
        QWebEnginePage page(new QWebEngineProfile(qApp));
        ASSERT_TRUE(loadsAPage(page));
    }
    const QSet<QByteArray> added = names() - before;
    EXPECT_TRUE(added.isEmpty()) << QByteArrayList(added.begin(), added.end()).join(' ').toStdString();
}

// Not root, or the sandbox already off: nothing is changed.
TEST(WebEngineStart, NothingChangesWhenNotNeeded)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP();
    // The test program runs with --no-sandbox already.
    ASSERT_TRUE(qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QStringLiteral("--no-sandbox")));
    const QByteArray before = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    EXPECT_FALSE(ApplicationStartup::prepareWebEngine());
    EXPECT_EQ(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), before);
}

// A page whose web process stops: one alert saying so.
TEST(WebEngineStart, AStoppedPageProcessGivesAnAlert)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP();
    RecordedAlerts alerts;
    AlertPlatform *previous = UiServices::alerts();
    UiServices::setAlerts(&alerts);
    {
        PortalWebPage page(new QWebEngineProfile(qApp), nullptr);
        ASSERT_TRUE(loadsAPage(page));
        bool stopped = false;
        QObject::connect(&page, &QWebEnginePage::renderProcessTerminated, [&stopped] { stopped = true; });
        page.load(QUrl(QStringLiteral("chrome://kill")));
        EXPECT_TRUE(TestSupport::runMainUntil([&] { return stopped; }, 60000));
        TestSupport::processMainQueue();
    }
    UiServices::setAlerts(previous);
    EXPECT_EQ(alerts.messages, QStringList{CustomLocalizedString("ID_WEB_PAGE_STOPPED")});
}

// Shared workers join the engine's switched-off features; the switches given
// by hand stay, and so do the features they name.
TEST(WebEngineStart, SharedWorkersAreSwitchedOffWithTheSwitchesGiven)
{
    const struct
    {
        const char *given;
        const char *expected;
    } cases[] = {
        {"", "--disable-blink-features=SharedWorker"},
        {"--disable-gpu ", "--disable-gpu --disable-blink-features=SharedWorker"},
        {"--disable-blink-features=Foo --no-sandbox", "--disable-blink-features=Foo,SharedWorker --no-sandbox"},
        {"--disable-blink-features=SharedWorker,Foo", "--disable-blink-features=SharedWorker,Foo"},
        // The engine takes the last of repeated switches.
        {"--disable-blink-features=A --disable-blink-features=", "--disable-blink-features=A "
                                                                 "--disable-blink-features=SharedWorker"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WebEngineSwitches::withSharedWorkersDisabled(c.given), QByteArray(c.expected)) << c.given;
}

// WebRTC's UDP is off for every page; the switches given by hand stay, and a
// policy of their own yields to ours, which comes last.
TEST(WebEngineStart, WebRtcSendsNothingOverUdpWithTheSwitchesGiven)
{
    const struct
    {
        const char *given;
        const char *expected;
    } cases[] = {
        {"", "--force-webrtc-ip-handling-policy=disable_non_proxied_udp"},
        {"--no-sandbox ", "--no-sandbox --force-webrtc-ip-handling-policy=disable_non_proxied_udp"},
        {"--force-webrtc-ip-handling-policy=default --disable-gpu",
         "--force-webrtc-ip-handling-policy=default --disable-gpu "
         "--force-webrtc-ip-handling-policy=disable_non_proxied_udp"},
        {"--disable-gpu --force-webrtc-ip-handling-policy=disable_non_proxied_udp",
         "--disable-gpu --force-webrtc-ip-handling-policy=disable_non_proxied_udp"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WebEngineSwitches::withWebRtcUdpOff(c.given), QByteArray(c.expected)) << c.given;
    // The switches the engine of this test program started with.
    const QByteArray started = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    EXPECT_TRUE(started.endsWith("--force-webrtc-ip-handling-policy=disable_non_proxied_udp")) << started.constData();
    EXPECT_TRUE(started.contains("--disable-blink-features=SharedWorker")) << started.constData();
}
