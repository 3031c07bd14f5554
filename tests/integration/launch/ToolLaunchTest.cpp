// The external-tool workflow against the demo tenant: the tile's set-up
// button and the validated launch read and check the stored credentials,
// open the dialog over the screen on top or the tenant's launch page in the
// browser, and show at most one alert for a failure.
#include "DemoProviderInfo.h"
#include "DemoServer.h"
#include "DemoUsers.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/launch/ProductLauncher.h"
#include "core/services/SavedCredentials.h"
#include "core/services/SessionDependencies.h"
#include "core/services/TokenServices.h"
#include "core/state/LaunchContext.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/ui/PresentationStack.h"
#include "core/util/LocalizedStrings.h"
#include "platform/Reachability.h"
#include "support/RecordingBrowser.h"
#include "support/RecordingScreens.h"
#include "support/RecordingUi.h"
#include "support/TestSupport.h"
#include "support/TestText.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

using DemoProviderInfo::Service;

// Runs the real bookshelf and launcher against the demo server, with recorders in place of the
// browser, the screens and the UI. A test resets the recorders, starts a launch, waits in
// finished() and then reads what was recorded.
class ToolLaunch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        browser.install();
        QString error;
        ASSERT_TRUE(TestSupport::startAccountAgainst(demo.server(), true, &error)) << error.toStdString();
        TestSupport::signedInAtDemo(demo.server(), s("pupil"), false);
        SessionState::shared().setIsUserLoggedIn(true);
        SessionState::shared().setStrAppName(s("Dodizi"));
        // Released before it is requested, so that the test gets a bookshelf of its own and not
        // one still holding another test's products.
        BookshelfManager::releaseSingletonInstance();
        bookshelf = BookshelfManager::singletonInstance();
        // The first callback looks the bookshelf up on each call. The second runs its continuation
        // at once and the third answers false at once, so neither step leaves a launch waiting for
        // outside input.
        launcher = std::make_shared<ProductLauncher>([] { return BookshelfManager::singletonInstance(); },
                                                     [](const QString &, std::function<void()> open) { open(); },
                                                     [](std::function<void(bool)> done) { done(false); });
        ui.contentView = &contentView;
        // 106 a "PSS" tool, 118 a "PSSX" tool, 109 a tool of another type.
        const std::pair<const char *, const char *> tools[] = {
            {"106", "pss-106"}, {"118", "pssx-118"}, {"109", "tool-109"}};
        // The launchToolId links a product to its credentials: product 106 carries "pss-106", the
        // name that store() takes and that appears in the server's key providerInfo.pupil.pss-106.
        for (const auto &[id, tool] : tools)
            bookshelf->bookShelfProductsData().modify([&](auto &records) {
                records.insert(s(id), ProductRecord{{s("productType"), s("EXT_RESOURCE")},
                                                    {s("title"), QString(s("Tool ") + s(id))},
                                                    {s("launchToolId"), s(tool)}});
            });
        show(ScreenKind::Library);
    }
    void TearDown() override
    {
        PresentationStack::shared().clear();
        // Queued work is finished while the session entries and the bookshelf are still there for
        // it to use; both are taken down afterwards.
        settle();
        resetSessionDependencies();
        BookshelfManager::releaseSingletonInstance();
        TestSupport::clearBundleOverlay();
    }
    void settle()
    {
        // The serial queues are drained first because their work can post results to the main
        // queue, which is processed last.
        for (SerialQueue *queue : Queues::shared().all())
            queue->drain();
        TestSupport::processMainQueue();
    }
    void show(ScreenKind kind)
    {
        PresentationStack::shared().clear();
        auto *screen = new RecordingScreen(kind, {}, &screens);
        // dialogs() searches for this name in the recorded segues, which ties the dialog to the
        // screen on top of the stack.
        screen->setObjectName(s("top"));
        PresentationStack::shared().append(screen);
    }
    void store(const char *tool) { DemoProviderInfo::store(demo.server(), s("pupil"), s(tool), s("ann"), s("secret")); }
    // Runs until the workflow has taken the loader away for good.
    bool finished()
    {
        // An empty loader list is not enough, since it is also empty before the first loader
        // appears; at least one stop must have been counted. Callers therefore set loaderStops to
        // 0 before each round. The wait gives up after 10 seconds and returns false.
        const bool ended = TestSupport::runMainUntil(
            [this] { return ui.loaderStops > 0 && ui.allHSLoadersForView(&contentView).isEmpty(); }, 10000);
        settle();
        return ended;
    }
    QStringList dialogs() const { return ui.calls.filter(s("segue:top:LibraryToPSSViewIdentifier")); }
    // The launch page opened for the product with the signed-in token.
    bool openedLaunchPageOf(const char *id)
    {
        // A second page opened by mistake fails here just as no page does.
        if (browser.opened.size() != 1)
            return false;
        const QUrl url = browser.opened.first();
        const QUrlQuery query(url);
        return url.path() == s("/product/launchProduct.htm") && query.queryItemValue(s("productid")) == s(id) &&
               query.queryItemValue(s("token"), QUrl::FullyDecoded) == TokenServices::savedToken();
    }

    // Members are destroyed in reverse order, so the server declared first outlives the launcher,
    // the bookshelf and the recorders.
    DemoServerScope demo;
    RecordingUi ui;
    RecordingBrowser browser;
    QObject screens;
    QObject contentView;
    std::shared_ptr<BookshelfManager> bookshelf;
    std::shared_ptr<ProductLauncher> launcher;
};

} // namespace

// The dialog is expected in every case but one: a PSS tool without a stored name goes straight to
// its launch page. The type of the screen on top must not matter.
TEST_F(ToolLaunch, TheTileOpensTheDialogOverTheScreenOnTopOrAPssToolWithoutANameAtOnce)
{
    struct Case
    {
        const char *name;
        const char *id;
        const char *stored; // the tool whose credentials are stored; nullptr: none
        ScreenKind top;
        bool dialog;
    };
    const Case cases[] = {
        {"PSS with a name, from the library", "106", "pss-106", ScreenKind::Library, true},
        {"PSS with a name, from a folder", "106", "pss-106", ScreenKind::Folder, true},
        {"PSSX without a name, from the details", "118", nullptr, ScreenKind::ProductDetail, true},
        {"another tool", "109", nullptr, ScreenKind::Library, true},
        {"PSS without a name: the tool at once", "106", nullptr, ScreenKind::Library, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The server keeps stored credentials between rounds. The first two cases store a name for
        // pss-106, and the last one needs it gone to reach the direct launch.
        demo.server().state().with([](QVariantMap &values) { return values.remove(s("providerInfo.pupil.pss-106")); });
        if (c.stored)
            store(c.stored);
        show(c.top);
        ui.calls.clear();
        ui.loaderStops = 0;
        browser.opened.clear();
        // The context is emptied so that the launched type and title checked below can only come
        // from this round.
        LaunchContext::shared().clear();

        launcher->setupPSSDialogWorkflowForProduct(s(c.id));
        ASSERT_TRUE(finished());

        EXPECT_EQ(dialogs().size(), c.dialog ? 1 : 0);
        EXPECT_TRUE(ui.alertRequests.isEmpty()) << ui.alertMessages().join(s("|")).toStdString();
        if (c.dialog) {
            EXPECT_TRUE(browser.opened.isEmpty());
            EXPECT_EQ(bookshelf->launchBookID(), s(c.id));
            // A missing name arrives as the text "(null)" and not as an empty value: the first
            // case gives "ann", the PSSX case without credentials gives "(null)".
            EXPECT_EQ(bookshelf->dicPSSData().value(s("username")).toString(), c.stored ? s("ann") : s("(null)"));
        } else {
            EXPECT_TRUE(openedLaunchPageOf(c.id));
            // The unvalidated launch sets the context itself.
            EXPECT_EQ(bookshelf->launchedProductType(), s("EXT_RESOURCE"));
            EXPECT_EQ(bookshelf->launchBookTitle(), s("Tool 106"));
        }
    }
}

// A launch ends in one of three ways, and no case expects two of them together: the launch page,
// the dialog or a single alert.
TEST_F(ToolLaunch, TheValidatedLaunchOpensStoredToolsAndShowsOneAlertPerFailure)
{
    struct Case
    {
        const char *name;
        const char *id;
        const char *stored;
        int validateCode; // forced; 0: the server's own answer
        // Without this code, product 118 with nothing stored opens the dialog. With 500 the read
        // itself fails, which must give an alert and not be taken for missing credentials.
        int getCode;
        bool page;
        bool dialog;
        int alerts;
    };
    const Case cases[] = {
        {"credentials stored", "118", "pssx-118", 0, 0, true, false, 0},
        {"702 is valid, no alert", "118", "pssx-118", 702, 0, true, false, 0},
        {"PSSX, none stored: the dialog", "118", nullptr, 0, 0, false, true, 0},
        {"PSS without a name: opened", "106", nullptr, 0, 0, true, false, 0},
        {"another tool, none stored: one alert", "109", nullptr, 0, 0, false, false, 1},
        {"validate 500: one alert", "118", "pssx-118", 500, 0, false, false, 1},
        {"read 500: one alert", "118", nullptr, 0, 500, false, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        demo.server().state().with([](QVariantMap &values) { return values.remove(s("providerInfo.pupil.pssx-118")); });
        if (c.stored)
            store(c.stored);
        // Both codes are written in every round, 0 included, so a forced failure does not reach
        // the next case: the 500 for validation is back to 0 when the read failure is tested.
        DemoProviderInfo::setCode(demo.server(), Service::Validate, c.validateCode);
        DemoProviderInfo::setCode(demo.server(), Service::Get, c.getCode);
        ui.calls.clear();
        ui.alertRequests.clear();
        ui.loaderStops = 0;
        browser.opened.clear();

        launcher->launchPSSExternalResource(s(c.id), true);
        ASSERT_TRUE(finished());

        EXPECT_EQ(c.page, openedLaunchPageOf(c.id)) << browser.opened.size();
        EXPECT_EQ(dialogs().size(), c.dialog ? 1 : 0);
        EXPECT_EQ(ui.alertRequests.size(), c.alerts) << ui.alertMessages().join(s("|")).toStdString();
        // The message list is empty in the cases without an alert, and first() must not be called
        // on an empty list.
        if (c.alerts) {
            EXPECT_EQ(ui.alertMessages().first(), CustomLocalizedString("ID_SERVICE_ERROR"));
        }
    }
}

// Both parts run in one session and nothing puts the token back between them, so the offline
// launch also starts without one and must still show its alert.
TEST_F(ToolLaunch, TokenFailuresShowTheirAlertOrNothing)
{
    // No token at all: 115, logged only.
    SavedCredentials::removeToken();
    // The removal is written out before the cached values are dropped, so that a later read cannot
    // find the old token in either place. The session's own copy is blanked separately.
    SavedCredentials::flushPendingWrites();
    SavedCredentials::forgetCachedValues();
    SessionState::shared().setStrToken(QString());
    launcher->launchPSSExternalResource(s("106"), false);
    ASSERT_TRUE(finished());
    EXPECT_TRUE(browser.opened.isEmpty());
    EXPECT_TRUE(ui.alertRequests.isEmpty()) << ui.alertMessages().join(s("|")).toStdString();

    // Offline: the offline alert at once, no request and no loader left.
    Reachability::setForcedOffline(true);
    launcher->launchPSSExternalResource(s("106"), true);
    // Waiting for a loader to stop would prove nothing here, as the stop counted in the first part
    // still stands; running the queues is enough.
    settle();
    // The switch is static and TearDown does not reset it, so it is turned back as soon as the
    // launch has run.
    Reachability::setForcedOffline(false);
    EXPECT_TRUE(browser.opened.isEmpty());
    EXPECT_EQ(ui.alertRequests.size(), 1);
    EXPECT_TRUE(ui.allHSLoadersForView(&contentView).isEmpty());
}
