// The assessment player check against the demo tenant: direct, and through
// the sign-in's package gate.
#include "PlayerFixture.h"

#include "core/packages/AssessmentPlayerService.h"
#include "core/services/UserLoginServices.h"
#include "core/state/DataFolders.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsStore.h"
#include "core/util/LocalizedStrings.h"

namespace {

// The settings key under which the installed version is kept. The fault test also writes it, to
// pretend that an older player was installed.
const QString kVersionKey = QStringLiteral("AssessmentPlayerVersion");

// Calls the assessment player check and reads its effect from the disk, from the recorded version
// and from the texts and loader stops collected in ui. Tests arrange the server's status, package
// or faults first, and the check then runs to its completion inside the test.
class AssessmentPlayerCheck : public PlayerFixture
{
protected:
    void TearDown() override
    {
        // The limit is static and outlives a test, and one row lowers it to 64 bytes. The cast
        // comes before the shift so that 1,073,741,824 is computed in 64 bits.
        AssessmentPlayerService::setMaxPackageBytes(qint64(1) << 30);
        PlayerFixture::TearDown();
    }

    // An empty optional equals neither true nor false, so comparing the result with either also
    // demands that there is one.
    std::optional<bool> check()
    {
        return run([](PackageChecks::Completion done) { packageChecks().getAssessmentPlayer(std::move(done)); });
    }
    static QString player() { return data() + QStringLiteral("/Assessment"); }
    static QString recorded() { return SettingsStore::shared().dicAppSettings().string(kVersionKey); }
    static QString packagePath(const QString &name)
    {
        return QLatin1String(DemoRuntimePlayers::kAssessmentPackages) + name;
    }
};

} // namespace

TEST_F(AssessmentPlayerCheck, InstallsTheNewerServerPackageOnceWithItsProgress)
{
    EXPECT_EQ(check(), true);
    EXPECT_EQ(readFile(player() + QStringLiteral("/version.txt")), QStringLiteral("48415"));
    EXPECT_EQ(recorded(), QStringLiteral("48415"));
    // The downloaded archive must not stay behind once it has been unpacked.
    EXPECT_FALSE(QFileInfo::exists(data() + QStringLiteral("/Assessment.zip")));
    const QString download = CustomLocalizedString("ID_ASSESSMENT_DOWNLOAD_MESSAGE");
    const QString unzip = CustomLocalizedString("ID_ASSESSMENT_PLAYER_UNZIP_MESSAGE");
    ASSERT_FALSE(ui.texts.isEmpty());
    // A text is the message, a bar and the percentage. Nothing follows the bar in the first and
    // the last one, which frame the progress.
    EXPECT_EQ(ui.texts.first(), download + QLatin1Char('|'));
    EXPECT_TRUE(ui.texts.contains(download + QStringLiteral("|100"))) << ui.texts.join(u',').toStdString();
    EXPECT_TRUE(ui.texts.contains(unzip + QStringLiteral("|100")));
    EXPECT_EQ(ui.texts.last(), unzip + QLatin1Char('|'));
    EXPECT_GE(ui.loaderStops, 1);
    // Percentages only rise, within 0 to 100.
    int last = -1;
    // The highest value carries over from the download to the unzip texts. Once the download has
    // shown 100, a number shown while unzipping may not be lower.
    for (const QString &text : ui.texts) {
        const QString shown = text.section(u'|', 1);
        // A text without a number would convert to 0 and break the rising order, so it is passed
        // over.
        if (shown.isEmpty())
            continue;
        EXPECT_GE(shown.toInt(), last);
        EXPECT_LE(shown.toInt(), 100);
        last = shown.toInt();
    }
    // The settings file holds the version.
    SettingsStore::shared().flushPendingSaves();
    EXPECT_TRUE(readFile(SettingsStore::shared().strAppSettingsPath()).contains(QStringLiteral("48415")));

    demo->resetRequestCounts();
    // The record now equals the server's 48415, so the check answers false: nothing was installed.
    // The request count confirms that the package was not fetched again.
    EXPECT_EQ(check(), false);
    EXPECT_EQ(demo->requestCount(packagePath(QStringLiteral("player-48415.zip"))), 0);
    EXPECT_EQ(recorded(), QStringLiteral("48415"));
}

TEST_F(AssessmentPlayerCheck, WithoutARecordTheBuiltInWinsOverAnEqualServerVersion)
{
    // Sets the server to the version of the built-in player. The check still answers true, because
    // that player gets installed, but no package is downloaded for it.
    DemoRuntimePlayers::setAssessmentVersion(demo.server(), QStringLiteral("48414"));
    EXPECT_EQ(check(), true);
    EXPECT_TRUE(readFile(player() + QStringLiteral("/index.html")).contains(QStringLiteral("48414")));
    EXPECT_EQ(recorded(), QStringLiteral("48414"));
    EXPECT_EQ(demo->requestCount(packagePath(QStringLiteral("player-48414.zip"))), 0);
}

TEST_F(AssessmentPlayerCheck, TheTokenReachesTheServerUnchanged)
{
    SessionState::shared().setStrToken(QStringLiteral("ab+cd/ef=="));
    // The result is left unchecked, since this test is about the query the server received.
    check();
    EXPECT_EQ(demo->lastQuery(QLatin1String(DemoRuntimePlayers::kStatusPath)).value(QStringLiteral("token")),
              QStringLiteral("ab+cd/ef=="));
    EXPECT_EQ(demo->lastQuery(QLatin1String(DemoRuntimePlayers::kStatusPath)).value(QStringLiteral("deviceType")),
              SessionState::shared().strDeviceType());
}

TEST_F(AssessmentPlayerCheck, EveryFaultEndsWithNoAndChangesNothing)
{
    const QString status = QLatin1String(DemoRuntimePlayers::kStatusPath);
    const QString package = packagePath(QStringLiteral("player-48415.zip"));
    struct Row
    {
        const char *what;
        // Runs after the resets at the top of the loop, so a row has to set up just its own fault.
        std::function<void(DemoServer &)> arrange;
    } rows[] = {
        {"offline", [](DemoServer &) { Reachability::setForcedOffline(true); }},
        {"status a list", [&](DemoServer &s) { s.addFault({.path = status, .body = "[1,2]"}); }},
        {"status not JSON", [&](DemoServer &s) { s.addFault({.path = status, .malformed = true}); }},
        {"status 500", [&](DemoServer &s) { s.addFault({.path = status, .status = 500}); }},
        {"code 500",
         [](DemoServer &s) {
             // The HTTP reply succeeds and offers the newer 48415, so the code inside the envelope
             // is the one reason left to refuse it.
             DemoRuntimePlayers::setAssessmentStatus(
                 s, QJsonObject{{QStringLiteral("object"),
                                 QJsonObject{{QStringLiteral("code"), 500},
                                             {QStringLiteral("playerVersion"), QStringLiteral("48415")}}}});
         }},
        {"package 206", [&](DemoServer &s) { s.addFault({.path = package, .status = 206}); }},
        {"package 404", [&](DemoServer &s) { s.addFault({.path = package, .status = 404}); }},
        {"package dropped", [&](DemoServer &s) { s.addFault({.path = package, .truncateAt = 40}); }},
        {"package corrupt",
         [](DemoServer &s) {
             DemoRuntimePlayers::setAssessmentPlayerPath(s, s.baseUrl() +
                                                                QStringLiteral("/packages/assessment/corrupt.zip"));
         }},
        {"package zip-slip",
         [](DemoServer &s) {
             // An archive with an entry that leads out of its folder. The checks for escape.txt at
             // the end of the loop look in the data folder and in its parent.
             DemoRuntimePlayers::setAssessmentPlayerPath(s, s.baseUrl() +
                                                                QStringLiteral("/packages/assessment/zipslip.zip"));
         }},
        {"package on a foreign host",
         [](DemoServer &s) {
             // The second base URL is a different origin from the one that serves the status. The
             // request count below shows that the package there is not even asked for.
             DemoRuntimePlayers::setAssessmentPlayerPath(s, s.secondBaseUrl() +
                                                                QStringLiteral("/packages/assessment/foreign.zip"));
         }},
        {"package over the size limit", [](DemoServer &) { AssessmentPlayerService::setMaxPackageBytes(64); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // An installed player, older than the server's.
        QDir(player()).removeRecursively();
        writeFile(player() + QStringLiteral("/canary.txt"), "old player");
        // 48414 against the server's 48415 makes an update due in every row. With equal versions
        // the check would answer false without reaching the fault.
        SettingsStore::shared().dicAppSettings().setValue(kVersionKey, QStringLiteral("48414"));
        // Takes back the status of the "code 500" row, which would otherwise decide the rows after
        // it.
        DemoRuntimePlayers::setAssessmentStatus(demo.server(), {});
        DemoRuntimePlayers::setAssessmentPlayerPath(demo.server(),
                                                    demo->baseUrl() + packagePath(QStringLiteral("player-48415.zip")));
        demo->clearFaults();
        demo->resetRequestCounts();
        ui.loaderStops = 0;
        // Must come after the resets above, which would wipe out a fault added earlier.
        row.arrange(demo.server());

        EXPECT_EQ(check(), false);
        // Both switches are global to the process, so they are put back right after the check;
        // left on, offline would make the later rows fail for the wrong reason.
        Reachability::setForcedOffline(false);
        AssessmentPlayerService::setMaxPackageBytes(qint64(1) << 30);
        EXPECT_EQ(readFile(player() + QStringLiteral("/canary.txt")), QStringLiteral("old player"));
        // The canary must be the sole entry: the old player is kept and no part of a new one lies
        // beside it.
        EXPECT_EQ(QDir(player()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("canary.txt")});
        EXPECT_EQ(recorded(), QStringLiteral("48414"));
        EXPECT_GE(ui.loaderStops, 1);
        EXPECT_EQ(demo->requestCount(QStringLiteral("/packages/assessment/foreign.zip")), 0);
        EXPECT_FALSE(QFileInfo::exists(data() + QStringLiteral("/escape.txt")));
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(data()).path() + QStringLiteral("/escape.txt")));
    }
}

namespace {

// The sign-in's package step for a learner with products, the Corvel and
// assessment switches on.
class PackageGate : public PlayerFixture
{
protected:
    void SetUp() override
    {
        // The base comes first, because the demo server is used from the next line on.
        PlayerFixture::SetUp();
        DemoTenant::setFeatureVisibility(demo.server(), QStringLiteral("CorvelVisibility"), true);
        TestSupport::signedInAtDemo(demo.server(), QStringLiteral("pupil"), false);
        SessionState::shared().setIsUserLoggedIn(true);
        SettingsStore::shared().dicAppSettings().setValue(CustomLocalizedString("ID_USERDETAIL_TYPE"),
                                                          CustomLocalizedString("ID_USER_LEARNER_TYPE"));
        WebServices::singletonInstance()->arrUserProductIDs().set({QStringLiteral("101")});
    }
    void TearDown() override
    {
        // The product ids sit in a singleton that outlives the test, so they are emptied for the
        // tests that follow.
        WebServices::singletonInstance()->arrUserProductIDs().set({});
        PlayerFixture::TearDown();
    }
    // Enters through the sign-in's own function, so the choice of which checks to run is tested
    // along with the checks.
    std::optional<bool> passGate()
    {
        return run([](PackageChecks::Completion done) {
            UserLoginServices::callforApplicationPackagesDownloadWithCompletion(std::move(done));
        });
    }
};

} // namespace

TEST_F(PackageGate, TheDeviceTypeOfThePlayerRunsCorvelThenTheAssessmentPlayer)
{
    // The device type decides whether the gate asks for the assessment player; the next test shows
    // the same gate without it.
    SessionState::shared().setStrDeviceType(QStringLiteral("iOS"));
    EXPECT_EQ(passGate(), true);
    EXPECT_EQ(demo->requestCount(QLatin1String(DemoRuntimePlayers::kReleasePath)), 1);
    EXPECT_EQ(demo->requestCount(QLatin1String(DemoRuntimePlayers::kStatusPath)), 1);
    EXPECT_EQ(readFile(DataFolders::shared().corvelDownloadPath() + QStringLiteral("/player/core/version.json")),
              QStringLiteral("{\"version\":\"1.0\"}"));
    EXPECT_EQ(readFile(data() + QStringLiteral("/Assessment/version.txt")), QStringLiteral("48415"));
}

TEST_F(PackageGate, OurDeviceTypeNeverAsksForThePlayer)
{
    // States the precondition: the test relies on the session's default and would prove nothing if
    // that became a type that gets the player.
    EXPECT_EQ(SessionState::shared().strDeviceType(), QStringLiteral("desktop"));
    EXPECT_EQ(passGate(), false);
    // Corvel is still asked for its release once, so it is the assessment step alone that is left
    // out.
    EXPECT_EQ(demo->requestCount(QLatin1String(DemoRuntimePlayers::kReleasePath)), 1);
    EXPECT_EQ(demo->requestCount(QLatin1String(DemoRuntimePlayers::kStatusPath)), 0);
    EXPECT_FALSE(QFileInfo::exists(data() + QStringLiteral("/Assessment/version.txt")));
}
