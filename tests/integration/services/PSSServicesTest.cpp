// The external tool's credential service against the demo tenant: save, read
// and validate per user and tool, the failure rows, and what is never sent.
#include "core/services/PSSServices.h"
#include "DemoProviderInfo.h"
#include "ServicesFixture.h"
#include "core/state/Queues.h"
#include "core/util/LocalizedStrings.h"
#include "platform/MainQueue.h"
#include "support/RecordingUi.h"
#include "support/TestText.h"

namespace {

// Signs a pupil in at the demo tenant before a test starts and records the alerts in ui. The tests
// run the blocking calls through offMain, which also lets their alerts arrive, and then compare
// the result, the alert texts and what the demo server received.
class PSSServicesDemo : public ServicesFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because it starts the account against the demo server and
        // loads the tenant configuration; the signed-in state goes on top of that.
        ServicesFixture::SetUp();
        TestSupport::signedInAtDemo(demo.server(), s("pupil"), false);
    }
    // The blocking calls belong on a serial queue: run there, wait here.
    template <typename Fn> auto offMain(Fn fn)
    {
        // The result is built before the call runs, so Fn must return a type with a default value
        // that can be assigned to, such as bool or std::optional.
        decltype(fn()) result{};
        // Capturing fn and result by reference is sound because the drain below waits for the task
        // before this frame returns.
        Queues::shared().operationsQueue().async([&] { result = fn(); });
        Queues::shared().operationsQueue().drain();
        // An alert raised by the call is posted to the main queue, so that queue has to run here
        // before a test looks at the recorder.
        TestSupport::processMainQueue();
        return result;
    }
    QStringList alerts()
    {
        // Pending main-queue work runs before the list is read; otherwise a check for no alerts
        // could pass merely because one was still waiting.
        TestSupport::processMainQueue();
        return ui.alertMessages();
    }
    RecordingUi ui;
};

} // namespace

TEST_F(PSSServicesDemo, SavedCredentialsAreReadBackAndValidatedPerTool)
{
    using DemoProviderInfo::Service;
    // Nothing stored yet: a record whose user name is absent, validate answers not available.
    std::optional<PSSServices::Record> none = offMain([] { return PSSServices::getPSSUserInfo(s("pssx-106"), true); });
    // Stops the test here, since the lines below dereference the optional and an empty one must
    // not be read.
    ASSERT_TRUE(none);
    // The absent name reads as the text "(null)", so a caller has to compare with that text and
    // not with an empty string.
    EXPECT_EQ(none->value(s("username")).toString(), s("(null)"));
    EXPECT_EQ(none->value(s("toolType")).toString(), s("PSSX"));
    std::optional<QVariantMap> validated = offMain([] { return PSSServices::validatePSSUserInfo(s("pssx-106")); });
    ASSERT_TRUE(validated);
    EXPECT_FALSE(validated->value(s("infoAvailable")).toBool());

    // A name with a space and an ampersand, a password with a plus: whole.
    EXPECT_TRUE(offMain([] { return PSSServices::savePSSUsername(s("a b&c"), s("p+w d"), s("pssx-106")); }));
    // Looks at the server's side of the save, so that a wrong tool id shows here and not as a
    // puzzling read later.
    EXPECT_EQ(DemoProviderInfo::lastSaved(demo.server()).value(s("toolId")).toString(), s("pssx-106"));
    const std::optional<PSSServices::Record> record =
        offMain([] { return PSSServices::getPSSUserInfo(s("pssx-106"), true); });
    ASSERT_TRUE(record);
    // Unescaped in a query or form, the "&" would cut this name to "a b", and the plus in the
    // password would turn into a blank, giving "p w d".
    EXPECT_EQ(record->value(s("username")).toString(), s("a b&c"));
    EXPECT_EQ(record->value(s("password")).toString(), s("p+w d"));
    EXPECT_EQ(record->value(s("toolName")).toString(), s("Demo tool pssx-106"));
    validated = offMain([] { return PSSServices::validatePSSUserInfo(s("pssx-106")); });
    ASSERT_TRUE(validated);
    // The same call answered false before the save, so the save alone accounts for the change.
    EXPECT_TRUE(validated->value(s("infoAvailable")).toBool());
    // Another tool of the same user knows nothing of it.
    EXPECT_FALSE(
        offMain([] { return PSSServices::validatePSSUserInfo(s("pss-106")); })->value(s("infoAvailable")).toBool());
    // A tool id with " ", "&" and "+" arrives as one value.
    offMain([] { return PSSServices::getPSSUserInfo(s("a b&c+d"), false); });
    // Unescaped, the query would split at "&" into the tool id "a b" and a second parameter named
    // "c+d".
    EXPECT_EQ(demo->lastQuery(s("/services/epl/getUserProviderInfo.json")).value(s("toolId")), s("a b&c+d"));

    // The switch's null user name is absent, not a name.
    DemoProviderInfo::setNullUserName(demo.server(), true);
    EXPECT_EQ(offMain([] { return PSSServices::getPSSUserInfo(s("pssx-106"), true); })->value(s("username")).toString(),
              s("(null)"));
    // Nothing clears the recorder during this test, so this covers the saves, reads and
    // validations above together.
    EXPECT_TRUE(alerts().isEmpty());
}

TEST_F(PSSServicesDemo, EachFailureShowsOneAlertOrNone)
{
    using DemoProviderInfo::Service;
    // Expected texts come from the same string table as the alerts, so the test does not depend on
    // their wording.
    const QString serviceError = CustomLocalizedString("ID_SERVICE_ERROR");
    const QString saveError = CustomLocalizedString("ID_ERROR_CODE_PSS_SAVE");

    DemoProviderInfo::setCode(demo.server(), Service::Save, 500);
    EXPECT_FALSE(offMain([] { return PSSServices::savePSSUsername(s("a"), s("b"), s("pss-106")); }));
    // A failed save puts the code in front of its own text, here "COD 500: ". Validate and read
    // show the plain service error without a code.
    EXPECT_EQ(alerts(), QStringList{s("COD 500: ") + saveError});
    // Alerts pile up in the recorder. Without this the later comparison with a one-entry list
    // would find two.
    ui.alertRequests.clear();

    // Validate: 702 is valid without an alert, 701 fails with one.
    DemoProviderInfo::setCode(demo.server(), Service::Validate, 702);
    // The optional converts to true when a reply is present; this says nothing about the
    // infoAvailable value inside it.
    EXPECT_TRUE(offMain([] { return PSSServices::validatePSSUserInfo(s("pss-106")); }));
    EXPECT_TRUE(alerts().isEmpty());
    DemoProviderInfo::setCode(demo.server(), Service::Validate, 701);
    EXPECT_FALSE(offMain([] { return PSSServices::validatePSSUserInfo(s("pss-106")); }));
    EXPECT_EQ(alerts(), QStringList{serviceError});
    ui.alertRequests.clear();

    // Read: a failing code alerts only when asked to.
    DemoProviderInfo::setCode(demo.server(), Service::Get, 500);
    // This read and the next get the same code and differ in the last argument alone: both return
    // nothing, and the one passed true adds the alert.
    EXPECT_FALSE(offMain([] { return PSSServices::getPSSUserInfo(s("pss-106"), false); }));
    EXPECT_TRUE(alerts().isEmpty());
    EXPECT_FALSE(offMain([] { return PSSServices::getPSSUserInfo(s("pss-106"), true); }));
    EXPECT_EQ(alerts(), QStringList{serviceError});
    ui.alertRequests.clear();

    // HTTP 404 with an empty body: nothing, silently; with a body, or not JSON: one alert.
    DemoFault notFound{s("/services/epl/validateUserProviderInfo.json"), 404};
    // QByteArray("") is empty but not null, which tells it apart from the default body of the
    // second 404 below; that one counts as a reply with a body.
    notFound.body = QByteArray("");
    demo->addFault(notFound);
    EXPECT_FALSE(offMain([] { return PSSServices::validatePSSUserInfo(s("pss-106")); }));
    EXPECT_TRUE(alerts().isEmpty());
    demo->addFault(DemoFault{s("/services/epl/validateUserProviderInfo.json"), 404});
    EXPECT_FALSE(offMain([] { return PSSServices::validatePSSUserInfo(s("pss-106")); }));
    EXPECT_EQ(alerts(), QStringList{serviceError});
    ui.alertRequests.clear();
    DemoFault malformed{s("/services/epl/getUserProviderInfo.json")};
    malformed.malformed = true;
    demo->addFault(malformed);
    // Passes true because a read has to be asked for its alert; with false an empty list would
    // prove nothing about the malformed reply.
    EXPECT_FALSE(offMain([] { return PSSServices::getPSSUserInfo(s("pss-106"), true); }));
    EXPECT_EQ(alerts(), QStringList{serviceError});
}

TEST_F(PSSServicesDemo, PlainHttpOffLoopbackSendsNothing)
{
    WebServices *registry = WebServices::singletonInstance();
    // Save, read and validate have an address of their own, so the three are replaced together;
    // one left at the demo server would show up in the request count.
    for (SharedString *address : {&registry->strPSSSaveUserInfoService(), &registry->strPSSGetUserInfoService(),
                                  &registry->strPSSValidateUserInfoService()})
        address->set(s("http://tenant.example.com/services/epl/x.json"));
    // Set-up may already have sent requests, so counting starts anew here and covers just the
    // three calls below.
    demo->resetRequestCounts();
    EXPECT_FALSE(offMain([] { return PSSServices::savePSSUsername(s("a"), s("secret"), s("pss-106")); }));
    EXPECT_FALSE(offMain([] { return PSSServices::getPSSUserInfo(s("pss-106"), false); }));
    EXPECT_FALSE(offMain([] { return PSSServices::validatePSSUserInfo(s("pss-106")); }));
    // One alert for three failures: the save reports code 105, the read was told to stay quiet,
    // and validate returns nothing without an alert.
    EXPECT_EQ(alerts(), QStringList{s("COD 105: ") + CustomLocalizedString("ID_ERROR_CODE_PSS_SAVE")});
    EXPECT_EQ(demo->requestCount(), 0);
}

TEST_F(PSSServicesDemo, AsynchronousResultsArriveOnTheMainQueueInOrder)
{
    // The callbacks append without a lock because they run on the main thread, the same thread
    // that evaluates the wait below.
    QStringList order;
    QObject context;
    PSSServices::savePSSUsernameAsync(s("n"), s("p"), s("pssx-106"), &context, [&](bool saved) {
        EXPECT_TRUE(MainQueue::isMainThread());
        order << (saved ? s("saved") : s("not saved"));
    });
    PSSServices::getPSSUserInfoAsync(s("pssx-106"), true, &context, [&](std::optional<PSSServices::Record> record) {
        order << (record ? record->value(s("username")).toString() : s("none"));
    });
    PSSServices::validatePSSUserInfoAsync(s("pssx-106"), &context, [&](std::optional<QVariantMap> reply) {
        order << (reply && reply->value(s("infoAvailable")).toBool() ? s("valid") : s("invalid"));
    });
    // The test thread is the main thread, so it has to keep running the main queue while it waits;
    // blocking it would hold back the very results it waits for.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return order.size() == 3; }, 15000));
    // The values prove the order as well as the positions do: the read can give "n" and the
    // validation "valid" only once the save has finished.
    EXPECT_EQ(order, (QStringList{s("saved"), s("n"), s("valid")}));
}
