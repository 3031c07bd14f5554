// The logic side of loaders, alerts and the presentation stack, against the
// recording fakes.
#include "core/state/Language.h"
#include "core/state/SessionState.h"
#include "core/ui/KLAlert.h"
#include "core/ui/PresentationStack.h"
#include "core/ui/UtilityLoaders.h"
#include "core/ui/UtilityScreens.h"
#include "platform/SerialQueue.h"
#include "support/RecordingUi.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

class ScreenInterfacesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestSupport::resetAppState();
        PresentationStack::shared().clear();
    }
    // The stack is shared between tests, so it is cleared before this test's screens are
    // destroyed. Running the main queue then keeps leftover work from spilling into the next test.
    void TearDown() override
    {
        PresentationStack::shared().clear();
        TestSupport::processMainQueue();
    }
    // Exists before SetUp and until after TearDown, so main-queue work run there happens while the
    // recorder is alive. owner is declared later and is therefore destroyed first.
    RecordingUi ui;
    QObject owner;
};

TEST_F(ScreenInterfacesTest, TwoStartsFromABackgroundQueueGiveOneOverlayWithTheFirstStartsTexts)
{
    QObject host;
    // A child of host, so an overlay added to it later is also found by a search from host.
    QObject *inner = new QObject(&host);
    SerialQueue queue(QStringLiteral("test.loaders"));
    TestSupport::runOnQueue(queue, [&] {
        Utility::startHSLoaderInView(&host, QStringLiteral("Preparing"), QStringLiteral("45"));
        Utility::startHSLoaderInView(&host, QStringLiteral("Second"), QStringLiteral("50"));
        Utility::updateMessagesInHSLoaderInView(&host, QStringLiteral("Update"), QStringLiteral("60"));
    });
    ASSERT_TRUE(Utility::allHSLoadersForView(&host).isEmpty()); // nothing before the main queue runs
    ASSERT_TRUE(TestSupport::runMainUntil([&] {
        const QList<QObject *> found = Utility::allHSLoadersForView(&host);
        return found.size() == 1 && found.first()->property("percentage") == QStringLiteral("50");
    }));
    // Runs what is still queued, so that a late second overlay or a later text such as "60" would
    // show up in the checks below.
    TestSupport::processMainQueue();
    const QList<QObject *> overlays = Utility::allHSLoadersForView(&host);
    ASSERT_EQ(overlays.size(), 1);
    // The second start's texts travel one turn later than the update's.
    EXPECT_EQ(overlays.first()->property("percentage").toString(), QStringLiteral("50"));
    EXPECT_EQ(overlays.first()->property("message").toString(), QStringLiteral("Second"));

    // A start on an inner view finds no overlay there and adds one; the host
    // then holds two, and one stop removes both with one finish check.
    Utility::startHSLoaderInView(inner);
    Utility::stopHSLoaderInView(&host);
    // loaderStops counts finish checks, not removed overlays: two overlays go, yet the count is 1.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return ui.loaderStops == 1; }));
    EXPECT_TRUE(Utility::allHSLoadersForView(&host).isEmpty());

    // Stopping where there is no overlay only makes the check.
    Utility::stopHSLoaderInView(&host);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return ui.loaderStops == 2; }));
}

TEST_F(ScreenInterfacesTest, AlertsAreQueuedAndAnswered)
{
    Language::initializeLocalization();
    // The network error alert takes its title from this name, as checked below.
    SessionState::shared().setStrAppName(QStringLiteral("Dodizi"));
    std::vector<int> answers;
    SerialQueue queue(QStringLiteral("test.alerts"));
    TestSupport::runOnQueue(queue, [&] {
        // The percent signs are there on purpose: the text must reach the alert unchanged and not
        // be treated as a format string.
        KLAlert::displayAlert(QStringLiteral("Dodizi"), QStringLiteral("100% done %@"), QStringLiteral("Cancel"),
                              QStringLiteral("OK"), [&](int response) { answers.push_back(response); });
    });
    KLAlert::showNetworkErrorMessage();
    EXPECT_TRUE(ui.alertRequests.isEmpty());
    // The order matters from here on: request 0 is the question from the queue and request 1 the
    // network error.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return ui.alertRequests.size() == 2; }));
    EXPECT_EQ(ui.alertRequests[0].message, QStringLiteral("100% done %@"));
    ui.answerAlert(0, KLAlert::AlertSecondButtonReturn);
    // The handler gets the raw button code, 1001 for the second button, and gets it once.
    EXPECT_EQ(answers, std::vector<int>{1001});

    const AlertRequest &offline = ui.alertRequests[1];
    EXPECT_EQ(offline.title, QStringLiteral("Dodizi"));
    EXPECT_EQ(offline.message, CustomLocalizedString("ID_DEVICE_ACCESS_LIVE_INTERNET_MSG"));
    // The comparison above would also pass if the lookup merely returned its key, so this makes
    // sure that a real text was found.
    EXPECT_NE(offline.message, QStringLiteral("ID_DEVICE_ACCESS_LIVE_INTERNET_MSG"));
    EXPECT_EQ(offline.defaultButton, CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
    EXPECT_TRUE(offline.alternateButton.isEmpty());
    EXPECT_FALSE(offline.handler);
}

TEST_F(ScreenInterfacesTest, StackCallsThePrimitivesInOrder)
{
    QObject *root = RecordingUi::makeScreen(QStringLiteral("root"), nullptr, &owner);
    QObject *a = RecordingUi::makeScreen(QStringLiteral("A"), root, &owner);
    QObject *b = RecordingUi::makeScreen(QStringLiteral("B"), a, &owner);
    Utility::presentViewController(root);
    Utility::presentViewController(a);
    Utility::presentViewController(b);
    // Presenting B again while it is on the stack adds no call: four presents leave the single
    // entry that turns A's controls off.
    Utility::presentViewController(b);
    EXPECT_EQ(ui.calls, QStringList{QStringLiteral("controls:A:off")});
    ui.calls.clear();
    EXPECT_TRUE(Utility::dismissTopmostViewController());
    // The exact list fixes the order as well: B is dismissed before A gets its controls back, and
    // A is told that it appears last.
    EXPECT_EQ(ui.calls,
              (QStringList{QStringLiteral("dismiss:B"), QStringLiteral("controls:A:on"), QStringLiteral("appear:A")}));
    ui.calls.clear();
    // root is not on top here. It is recorded as a close, not a dismiss, and A gets its controls
    // again without a new appear.
    Utility::dismissViewController(root);
    EXPECT_EQ(ui.calls, (QStringList{QStringLiteral("close:root"), QStringLiteral("controls:A:on")}));
    // B is gone after one dismiss although it was presented twice, so the repeat made no second
    // entry. Closing root does not take A along.
    EXPECT_EQ(PresentationStack::shared().screens(), QList<QObject *>{a});
}

} // namespace
