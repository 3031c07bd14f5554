// The demo tenant's HTML product opened by the pupil from the library, in the
// real media screen: its page reports to the demo server that it runs, nothing
// of this machine (a system file, the settings file) reaches it, its links
// follow the screen's rules, and the portal's session outlives the screen.
// With the launch tests, as this executable links the media screen.
#include "DemoBeacon.h"
#include "DemoCatalogue.h"
#include "LaunchDemoFixture.h"
#include "support/TestText.h"
#include "ui/bookshelf/LibraryViewController.h"
#include "ui/portal/OnlineFeaturesWebVC.h"
#include "ui/reader/ProductScheme.h"

#include <QWebEngineCookieStore>
#include <QWebEngineHttpRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

class LibraryHtmlProductDemo : public LaunchDemoFixture<SignInTesting::RecordingAlerts>
{
protected:
    void SetUp() override
    {
        LaunchDemoFixture::SetUp();
        // 101 to 104; the simulation 104 made a class resource, so the pupil has it.
        prepare(4, "pupil");
        DemoCatalogue::setEntryValue(demo.server(), s("104"), s("isAvlToTeachers"), 0);
        DemoBeacon::clear(demo.server());
    }

    // The pupil downloads the simulation from its tile and opens it; its page has run once.
    MiscProductLaunchViewController *openSimulation()
    {
        library = signIn("pupil", [](const QStringList &shelf) { return shelf.contains(s("104")); });
        if (!library)
            return nullptr;
        download(library, s("104"));
        press(library, s("104"), Part::Body);
        if (!waitForLaunchScreen() || !waitForAlive(1))
            return nullptr;
        return launchScreen();
    }
    int alive() { return int(DemoBeacon::log(demo.server()).count(s("alive"))); }
    bool waitForAlive(int count)
    {
        const bool reached = TestSupport::runMainUntil([&] { return alive() >= count; }, 30000);
        EXPECT_TRUE(reached) << DemoBeacon::log(demo.server()).join(s("|")).toStdString();
        return reached;
    }
    static void click(MiscProductLaunchViewController *screen, const char *element)
    {
        screen->webView()->page()->runJavaScript(
            QString(s("document.getElementById('") + s(element) + s("').click();")));
    }
    static bool load(QWebEnginePage &page, const QWebEngineHttpRequest &request)
    {
        bool finished = false;
        const auto connection = QObject::connect(&page, &QWebEnginePage::loadFinished, [&] { finished = true; });
        page.load(request);
        const bool loaded = TestSupport::runMainUntil([&] { return finished; }, 30000);
        QObject::disconnect(connection);
        return loaded;
    }

    LibraryViewController *library = nullptr;
};

} // namespace

TEST_F(LibraryHtmlProductDemo, ThePupilOpensTheSimulationAndOnlyItsAliveBeaconReachesTheServer)
{
    MiscProductLaunchViewController *screen = openSimulation();
    ASSERT_NE(screen, nullptr);
    ASSERT_FALSE(screen->isMediaMode());
    EXPECT_EQ(screen->webView()->page()->url().scheme(), s(ProductScheme::kScheme));
    // The page's reads of local files ran and were refused.
    EXPECT_TRUE(TestSupport::runMainUntil(
        [&] {
            const QStringList log = DemoBeacon::log(demo.server());
            return log.contains(s("refused:canary")) && log.contains(s("refused:settings")) &&
                   log.contains(s("refused:xhr"));
        },
        10000))
        << DemoBeacon::log(demo.server()).join(s("|")).toStdString();
    for (const QString &line : DemoBeacon::log(demo.server())) {
        EXPECT_FALSE(line.startsWith(s("canary:")) || line.startsWith(s("settings:")) || line.startsWith(s("xhr:")))
            << line.toStdString();
    }
}

TEST_F(LibraryHtmlProductDemo, ItsLocalWindowGoesNowhereItsWebLinkOpensTheBrowserOnceAndItsAgentIsMarkedOnce)
{
    MiscProductLaunchViewController *screen = openSimulation();
    ASSERT_NE(screen, nullptr);
    const QUrl start = screen->webView()->page()->url();

    // window.open of a file: address, then the page's http link, then window.open of an http address (a
    // window that does open): only the two http addresses reach the browser, each once.
    const QUrl link(QString(demo->baseUrl() + s("/__demo/page")));
    const QUrl window(QString(demo->baseUrl() + s("/__demo/page?from=window")));
    click(screen, "local");
    click(screen, "web");
    screen->webView()->page()->runJavaScript(QString(s("window.open('") + window.toString() + s("');")));
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return browser.opened.size() >= 2; }, 10000));
    TestSupport::processMainQueue();
    EXPECT_EQ(browser.opened, (QList<QUrl>{link, window}));
    EXPECT_EQ(demo->requestCount(s("/__demo/page")), 0);
    EXPECT_EQ(screen->webView()->page()->url(), start);

    // Three loads: the mark goes on once the screen has seen the first one end, and only once.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return screen->userAgent().endsWith(s(" mackelora")); }, 30000));
    for (int load = 2; load <= 3; ++load) {
        screen->webView()->reload();
        ASSERT_TRUE(waitForAlive(load));
    }
    QList<qsizetype> marks;
    const QStringList log = DemoBeacon::log(demo.server());
    const QStringList agents = DemoBeacon::userAgents(demo.server());
    ASSERT_EQ(agents.size(), log.size());
    for (qsizetype i = 0; i < log.size(); ++i) {
        if (log.at(i) == s("alive"))
            marks << agents.at(i).count(s(" mackelora"));
    }
    EXPECT_EQ(marks, (QList<qsizetype>{0, 1, 1}));
    EXPECT_TRUE(agents.constLast().endsWith(s(" mackelora")));
}

TEST_F(LibraryHtmlProductDemo, APortalSessionOutlivesTheProductScreensClear)
{
    // The portal's own profile signs in at the demo portal and holds its session cookie.
    QWebEnginePage portal(OnlineFeaturesViewController::portalProfile());
    const QString base = demo->baseUrl();
    ASSERT_TRUE(load(portal, QWebEngineHttpRequest::postRequest(QUrl(base + s("/security/user/userlogin.htm")),
                                                                {{s("username"), s("pupil")}})));
    ASSERT_EQ(portal.url().path().toStdString(), "/admin/home.htm");

    // The product's screen opens and closes, clearing its profile.
    MiscProductLaunchViewController *screen = openSimulation();
    ASSERT_NE(screen, nullptr);
    QWebEngineProfile *productProfile = screen->profile();
    ASSERT_NE(productProfile, OnlineFeaturesViewController::portalProfile());
    screen->back();
    TestSupport::processMainQueue();
    ASSERT_EQ(PresentationStack::shared().top(), library);

    // The portal still knows the pupil.
    ASSERT_TRUE(load(portal, QWebEngineHttpRequest(QUrl(base + s("/accountdetail.htm")))));
    EXPECT_EQ(portal.url().path().toStdString(), "/accountdetail.htm");
    OnlineFeaturesViewController::portalProfile()->cookieStore()->deleteAllCookies();
}
