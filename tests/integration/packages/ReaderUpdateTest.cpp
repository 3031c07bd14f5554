#include "DemoReaderPackages.h"
#include "PlayerFixture.h"
#include "core/packages/ReaderEngineInstall.h"
#include "core/packages/ReaderEngineUpdate.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/state/SessionState.h"
#include "core/ui/KLAlert.h"
#include "core/ui/UtilityLoaders.h"
#include "core/util/LocalizedStrings.h"
#include "support/MainThreadDatabaseWatch.h"
#include "support/QueueHold.h"
#include "support/TestThreadDatabase.h"

#include <QPointer>

namespace {

using Offer = DemoReaderPackages::Offer;
using Delivery = DemoReaderPackages::Delivery;
using Build = DemoReaderPackages::Build;

const QString kEngineName = QStringLiteral("ostrel");

// The update with the old engine installed: its folder (with a file the new
// package lacks) and its version in the settings and the row.
class ReaderUpdateTest : public PlayerFixture
{
protected:
    void SetUp() override
    {
        PlayerFixture::SetUp();
        prepare();
    }
    void prepare()
    {
        DemoReaderPackages::setOffer(demo.server(), Offer::Normal);
        DemoReaderPackages::setDelivery(demo.server(), Delivery::Whole);
        DemoReaderPackages::setBuild(demo.server(), Build::Good);
        engine = data() + QStringLiteral("/ostrel");
        QDir(engine).removeRecursively();
        writeFile(engine + QStringLiteral("/old-only.txt"), "old\n");
        writeFile(engine + QStringLiteral("/web/build/index.html"), "old\n");
        ASSERT_TRUE(onTestThread(
            [] { return DatabaseConnect::updateReaderVersionToDatabase(kEngineName, QStringLiteral("101.4")); }));
        SettingsStore::shared().dicAppSettings().setValue(QStringLiteral("ReaderVersion"), QStringLiteral("101.4"));
        SessionState::shared().setStrReaderUpdateVersion(QString());
    }

    // A check as its callers make it: their loader, then the call; false when
    // the completion did not come at once with NO.
    bool check(const QString &callerText = QStringLiteral("checking"))
    {
        Utility::startHSLoaderInView(&content, callerText, QString());
        const MainThreadDatabaseWatch watch;
        const bool ended = run([](PackageChecks::Completion done) {
                               packageChecks().getUpdatedReaderService(kEngineName, true, std::move(done));
                           }) == std::optional<bool>(false);
        EXPECT_EQ(watch.reported(), QStringList()) << "the installed version is read off the main thread";
        return ended;
    }
    // Answers the last offer and waits for the update to end.
    void answer(int response)
    {
        ASSERT_FALSE(ui.alertRequests.isEmpty());
        ui.answerAlert(int(ui.alertRequests.size()) - 1, response);
        ASSERT_TRUE(TestSupport::runMainUntil([] { return !ReaderEngineUpdate::isRunning(); }, 20000));
        Queues::shared().operationsQueue().drain();
        Queues::shared().databaseQueue().drain();
        TestSupport::processMainQueue();
    }
    bool loaderShown() { return !Utility::allHSLoadersForView(&content).isEmpty(); }
    // The version in the settings and in the row, "|"-joined.
    static QString recorded()
    {
        return SettingsStore::shared().dicAppSettings().value(QStringLiteral("ReaderVersion")).toString() +
               QLatin1Char('|') + onTestThread([] {
                                      return DatabaseConnect::getReaderVersionFromDatabase(kEngineName);
                                  }).value_or(QString());
    }
    // The percentages the loader showed with the download message.
    QStringList downloadPercentages() const
    {
        const QString prefix = CustomLocalizedString("ID_READER_DOWNLOAD_MESSAGE") + QLatin1Char('|');
        QStringList shown;
        for (const QString &text : ui.texts) {
            if (text.startsWith(prefix) && text.size() > prefix.size())
                shown << text.mid(prefix.size());
        }
        return shown;
    }
    bool oldEngineIntact() const
    {
        return readFile(engine + QStringLiteral("/old-only.txt")) == QLatin1String("old\n") &&
               readFile(engine + QStringLiteral("/web/build/index.html")) == QLatin1String("old\n");
    }
    bool noPackageLeft() const
    {
        return !QFileInfo::exists(data() + QStringLiteral("/reader.zip")) &&
               QDir(data() + QStringLiteral("/Incomplete")).entryList({QStringLiteral("reader.zip*")}).isEmpty();
    }

    QString engine;
};

} // namespace

// What the request reports and what a reply leaves: only the announced
// version, every other record as it was; an offer only when downloadable.
TEST_F(ReaderUpdateTest, CheckSendsTheInstalledVersionAndReadsTheReply)
{
    struct Case
    {
        const char *label;
        const char *row; // the engine's row; none when null
        Offer offer;
        const char *sent;
        bool offered;
        const char *announced; // empty: not changed
    } cases[] = {
        {"no row", nullptr, Offer::NotDownloadable, "52.90", false, "102.50"},
        {"older row", "101.4", Offer::Normal, "101.40", true, "102.50"},
        {"not offered", "101.4", Offer::NotDownloadable, "101.40", false, "102.50"},
        {"code as text", "101.4", Offer::CodeAsText, "101.40", true, "102.50"},
        {"lower-case v", "101.4", Offer::LowerV, "101.40", true, "0.00"},
        {"no code", "101.4", Offer::NoCode, "101.40", false, ""},
        {"an array", "101.4", Offer::Array, "101.40", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        prepare();
        if (!c.row) {
            ASSERT_TRUE(
                onTestThread([] { return DatabaseConnect::updateReaderVersionToDatabase(kEngineName, QString()); }));
        }
        DemoReaderPackages::setOffer(demo.server(), c.offer);
        const QString before = recorded();
        ui.alertRequests.clear();

        EXPECT_TRUE(check());
        EXPECT_FALSE(loaderShown());
        EXPECT_EQ(DemoReaderPackages::lastSentVersion(demo.server()), QString::fromLatin1(c.sent));
        EXPECT_EQ(SessionState::shared().strReaderUpdateVersion(), QString::fromLatin1(c.announced));
        ASSERT_EQ(ui.alertRequests.size(), c.offered ? 1 : 0);
        if (c.offered) {
            EXPECT_EQ(ui.alertRequests[0].title, CustomLocalizedString("ID_READER_UPDATE_TITLE"));
            EXPECT_EQ(ui.alertRequests[0].message, CustomLocalizedString("ID_READER_UPDATE_MESSAGE"));
            answer(KLAlert::AlertSecondButtonReturn);
        }
        EXPECT_FALSE(ReaderEngineUpdate::isRunning());
        EXPECT_EQ(recorded(), before);
        EXPECT_TRUE(oldEngineIntact());
    }
}

// An accepted offer replaces the engine whole, by the start-up install's rule,
// and records the installed version file's version last; every failure keeps
// the old engine, records nothing and is told; no package stays.
TEST_F(ReaderUpdateTest, AcceptedOfferInstallsOrKeepsTheOldEngine)
{
    const QString package = DemoReaderPackages::packagePath(QStringLiteral("102.5"));
    struct Case
    {
        const char *label;
        Offer offer;
        Delivery delivery;
        Build build;
        bool redirectAway;
        bool installs;
        bool percentages;
    } cases[] = {
        {"whole", Offer::Normal, Delivery::Whole, Build::Good, false, true, true},
        {"206", Offer::Normal, Delivery::Partial, Build::Good, false, true, true},
        {"no length", Offer::Normal, Delivery::NoLength, Build::Good, false, true, false},
        {"a space in the path", Offer::SpaceInPath, Delivery::Whole, Build::Good, false, true, true},
        {"404", Offer::Normal, Delivery::NotFound, Build::Good, false, false, false},
        {"corrupt", Offer::Normal, Delivery::Whole, Build::Noise, false, false, true},
        {"hostile", Offer::Normal, Delivery::Whole, Build::ParentTraversal, false, false, true},
        {"a link", Offer::Normal, Delivery::Whole, Build::Symlink, false, false, true},
        {"no version file", Offer::Normal, Delivery::Whole, Build::NoVersionFile, false, false, true},
        {"foreign host", Offer::OtherHost, Delivery::Whole, Build::Good, false, false, false},
        {"redirect to a foreign host", Offer::Normal, Delivery::Whole, Build::Good, true, false, false},
        {"another checksum", Offer::WrongSha256, Delivery::Whole, Build::Good, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        prepare();
        DemoReaderPackages::setOffer(demo.server(), c.offer);
        DemoReaderPackages::setDelivery(demo.server(), c.delivery);
        DemoReaderPackages::setBuild(demo.server(), c.build);
        if (c.redirectAway) {
            DemoFault away;
            away.path = package;
            away.status = 302;
            away.location = QStringLiteral("https://other.invalid") + package;
            demo->addFault(away);
        }
        ui.alertRequests.clear();
        ui.texts.clear();

        ASSERT_TRUE(check());
        ASSERT_EQ(ui.alertRequests.size(), 1);
        answer(KLAlert::AlertFirstButtonReturn);

        EXPECT_FALSE(loaderShown());
        EXPECT_TRUE(noPackageLeft());
        const QStringList percentages = downloadPercentages();
        EXPECT_EQ(!percentages.isEmpty(), c.percentages) << percentages.join(QLatin1Char(',')).toStdString();
        for (qsizetype i = 1; i < percentages.size(); ++i)
            EXPECT_LE(percentages[i - 1].toInt(), percentages[i].toInt());
        const QStringList told = ui.alertMessages().mid(1);
        if (!c.installs) {
            EXPECT_TRUE(oldEngineIntact());
            EXPECT_EQ(recorded(), QStringLiteral("101.4|101.4"));
            EXPECT_EQ(told, QStringList{CustomLocalizedString("ID_READER_UPDATE_FAILED_MESSAGE")});
            continue;
        }
        EXPECT_TRUE(told.isEmpty());
        EXPECT_EQ(percentages.isEmpty() ? QString() : percentages.last(),
                  c.percentages ? QStringLiteral("100") : QString());
        EXPECT_FALSE(QFileInfo::exists(engine + QStringLiteral("/old-only.txt")));
        EXPECT_TRUE(readFile(engine + QStringLiteral("/web/build/index.html")).contains(QLatin1String("102.5")));
        EXPECT_EQ(recorded(), QStringLiteral("102.5|102.5"));

        // The next start keeps it.
        std::atomic<int> kept{-1};
        Queues::shared().operationsQueue().async([&] { ReaderEngineInstall::install([&](bool ok) { kept = ok; }); });
        Queues::shared().operationsQueue().drain();
        EXPECT_EQ(kept.load(), 1);
        EXPECT_TRUE(readFile(engine + QStringLiteral("/web/build/index.html")).contains(QLatin1String("102.5")));
    }
}

// A cancelled offer comes again at the next check.
TEST_F(ReaderUpdateTest, CancelledOfferIsMadeAgain)
{
    ASSERT_TRUE(check());
    answer(KLAlert::AlertSecondButtonReturn);
    ASSERT_TRUE(check());
    EXPECT_EQ(ui.alertRequests.size(), 2);
    answer(KLAlert::AlertSecondButtonReturn);
    EXPECT_EQ(demo->requestCount(DemoReaderPackages::packagePath(QStringLiteral("102.5"))), 0);
    EXPECT_TRUE(oldEngineIntact());
}

// The update's loader shows until the install has ended, even when another
// step takes the window's loader down meanwhile (a sign-in ending under it):
// during the download its next report puts it back; the install reports
// nothing, so it is watched. The install is held on its queue until the stop
// has landed, so the update cannot end before it under any load.
TEST_F(ReaderUpdateTest, TheUpdatesLoaderShowsToItsEndWhateverElseStopsLoaders)
{
    struct Case
    {
        const char *label;
        Delivery delivery;
        bool duringInstall; // else as soon as the download reports
    } cases[] = {
        {"during the download", Delivery::Slow, false},
        {"during the install", Delivery::Whole, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        prepare();
        DemoReaderPackages::setDelivery(demo.server(), c.delivery);
        ui.alertRequests.clear();
        ASSERT_TRUE(check());
        QueueHold hold(Queues::shared().operationsQueue());
        ui.answerAlert(0, KLAlert::AlertFirstButtonReturn);
        // The package is moved into place as the install starts; the
        // download reports before.
        ASSERT_TRUE(TestSupport::runMainUntil(
            [&] {
                return c.duringInstall ? QFileInfo::exists(data() + QStringLiteral("/reader.zip"))
                                       : !downloadPercentages().isEmpty();
            },
            20000));
        TestSupport::processMainQueue();
        const QPointer<QObject> shown = Utility::allHSLoadersForView(&content).value(0);
        ASSERT_TRUE(shown);
        Utility::stopHSLoaderInView(&content);
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return shown.isNull(); }));
        EXPECT_TRUE(TestSupport::runMainUntil([&] { return loaderShown(); }, 20000)) << "the update went on unshown";
        EXPECT_TRUE(ReaderEngineUpdate::isRunning());
        hold.release();
        ASSERT_TRUE(TestSupport::runMainUntil([] { return !ReaderEngineUpdate::isRunning(); }, 20000));
        Queues::shared().databaseQueue().drain();
        TestSupport::processMainQueue();
        EXPECT_FALSE(loaderShown()) << "the end takes it down";
        EXPECT_EQ(recorded(), QStringLiteral("102.5|102.5"));
    }
}

// One update at a time: a check during the offer ends at once with its loader
// gone; one during the download leaves the download's loader, whose next
// report restores its texts.
TEST_F(ReaderUpdateTest, ACheckDuringAnUpdateEndsAtOnce)
{
    DemoReaderPackages::setDelivery(demo.server(), Delivery::Slow);
    ASSERT_TRUE(check());
    ASSERT_TRUE(check(QStringLiteral("second check")));
    EXPECT_FALSE(loaderShown());
    ASSERT_EQ(ui.alertRequests.size(), 1);

    ui.answerAlert(0, KLAlert::AlertFirstButtonReturn);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return !downloadPercentages().isEmpty(); }, 20000));
    ASSERT_TRUE(check(QStringLiteral("third check")));
    EXPECT_TRUE(loaderShown());
    const qsizetype at = ui.texts.lastIndexOf(QStringLiteral("third check|"));
    ASSERT_GE(at, 0);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return ui.texts.size() > at + 1; }, 20000));
    EXPECT_TRUE(ui.texts[at + 1].startsWith(CustomLocalizedString("ID_READER_DOWNLOAD_MESSAGE") + QLatin1Char('|')))
        << ui.texts[at + 1].toStdString();
    ASSERT_TRUE(TestSupport::runMainUntil([] { return !ReaderEngineUpdate::isRunning(); }, 20000));
    Queues::shared().databaseQueue().drain();
    EXPECT_EQ(ui.alertRequests.size(), 1);
    EXPECT_EQ(recorded(), QStringLiteral("102.5|102.5"));
}
