#include "DemoReaderPackages.h"
#include "DemoServer.h"
#include "core/app/ApplicationRoot.h"
#include "core/app/DodiziManager.h"
#include "core/app/StaleStaging.h"
#include "core/packages/ReaderEngineInstall.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/services/PackageChecks.h"
#include "core/state/DataFolders.h"
#include "core/state/Queues.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/ui/PresentationStack.h"
#include "core/ui/UtilityLoaders.h"
#include "core/util/LocalizedStrings.h"
#include "platform/HttpClient.h"
#include "platform/MainQueue.h"
#include "platform/PropertyList.h"
#include "platform/XmlDictionary.h"
#include "support/MainThreadDatabaseWatch.h"
#include "support/RecordingUi.h"
#include "support/TestSupport.h"
#include "support/TestThreadDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <iostream>
#include <optional>

// The bundle's reader package taken out and put back (a bundle without it).
static void removeBuiltInReaderPackage()
{
    Q_CLEANUP_RESOURCE(dodizi_bundle_reader);
}
static void restoreBuiltInReaderPackage()
{
    Q_INIT_RESOURCE(dodizi_bundle_reader);
}

namespace {

const QString kEngine = QStringLiteral("ostrel");

// Records the loader's texts as they change, and the screens refreshed.
class EngineUi : public RecordingUi
{
public:
    EngineUi()
    {
        contentView = &root;
        root.setObjectName(QStringLiteral("content"));
        top = makeScreen(QStringLiteral("signIn"), nullptr, &root);
    }
    ~EngineUi() override { PresentationStack::shared().clear(); }
    void setLoaderTexts(QObject *overlay, const QString &percentage, const QString &message) override
    {
        calls << QStringLiteral("loader:") + message;
        RecordingUi::setLoaderTexts(overlay, percentage, message);
    }
    bool loaderShown() { return !allHSLoadersForView(&root).isEmpty(); }

    QObject root;
    QObject *top = nullptr;
};

// What the data folder and the records say about the installed engine.
struct Installed
{
    std::optional<QString> row;
    QString setting;
    QString savedSetting;
    QString file;
    bool operator==(const Installed &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Installed &i)
{
    return out << "row " << qPrintable(i.row.value_or(QStringLiteral("(none)"))) << ", setting "
               << qPrintable(i.setting) << ", saved " << qPrintable(i.savedSetting) << ", file " << qPrintable(i.file);
}

Installed installedAs(const QString &version)
{
    return {version, version, version, version};
}

class ReaderEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(TestSupport::startAccountAgainst(demo.server(), false, &error)) << error.toStdString();
        // The sign-in screen on top, as the first scene leaves it.
        PresentationStack::shared().clear();
        PresentationStack::shared().append(ui.top);
        data = DataFolders::shared().dataDownloadPath();
        ASSERT_FALSE(data.isEmpty());
        engineFolder = data + QStringLiteral("/ostrel");
        package = data + QStringLiteral("/reader.zip");
    }
    void TearDown() override { TestSupport::clearBundleOverlay(); }
    DodiziManager *manager() { return DodiziManager::singletonInstance(); }

    // The install on the operations queue, as its callers run it; its
    // completion's flag, and the loader changes it posted run.
    bool install()
    {
        std::atomic<int> result{-1};
        TestSupport::runOnQueue(Queues::shared().operationsQueue(),
                                [&] { ReaderEngineInstall::install([&](bool ok) { result = ok ? 1 : 0; }); });
        TestSupport::processMainQueue();
        EXPECT_NE(result.load(), -1) << "completion not called on the calling thread";
        return result == 1;
    }

    Installed installed()
    {
        Queues::shared().operationsQueue().drain();
        SettingsStore::shared().flushPendingSaves();
        const std::optional<QVariantMap> saved =
            PropertyList::readDictionary(SettingsStore::shared().strAppSettingsPath());
        const std::optional<QVariantMap> file = XmlDictionary::fromFile(engineFolder + QStringLiteral("/version.xml"));
        const QString key = QString::fromLatin1(SettingsKeys::kReaderVersion);
        return {onTestThread([] { return DatabaseConnect::getReaderVersionFromDatabase(kEngine); }),
                SettingsStore::shared().dicAppSettings().value(key).toString(),
                saved ? saved->value(key).toString() : QString(),
                file ? file->value(QStringLiteral("VERSION")).toString() : QString()};
    }

    // A marker in the engine folder: gone once an install replaced the folder.
    void markEngineFolder()
    {
        QDir().mkpath(engineFolder);
        QFile marker(engineFolder + QStringLiteral("/marker"));
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    }
    bool engineFolderReplaced() { return !QFileInfo::exists(engineFolder + QStringLiteral("/marker")); }

    // The offered package fetched from the demo server into "reader.zip", as the update service leaves it.
    void fetchWaitingPackage()
    {
        HttpResponse response;
        HttpRequest request;
        request.url =
            QUrl(demo->baseUrl() + DemoReaderPackages::packagePath(DemoReaderPackages::version(demo.server())));
        TestSupport::runOnQueue(Queues::shared().operationsQueue(), [&] { response = HttpClient::send(request); });
        ASSERT_EQ(response.statusCode, 200) << response.error.toStdString();
        QFile file(package);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(response.body);
    }

    // The entries of the data folder and of its parent, one a line.
    std::string entriesAround()
    {
        QStringList all;
        for (const QString &folder : {data, QFileInfo(data).path()}) {
            for (const QString &name :
                 QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
                // The product database's journal comes and goes with its connections.
                if (!name.startsWith(QLatin1String("Dodizi.sqlite-")))
                    all << folder + QLatin1Char('/') + name;
            }
        }
        all.sort();
        return all.join(QLatin1Char('\n')).toStdString();
    }

    DemoServerScope demo;
    EngineUi ui;
    QString data, engineFolder, package;
};

} // namespace

// The install test reads the engine's row as a decimal and the folder's presence;
// after an install the three records agree and the next start finds it current.
TEST_F(ReaderEngineTest, InstallsTheBuiltInEngineWhenTheRecordedOneIsOlderOrMissing)
{
    struct Case
    {
        const char *label;
        const char *row; // the engine's row before, none when null
        bool other;      // only another reader's row
        bool folder;     // the engine folder there before
        bool installs;
    } cases[] = {
        {"fresh", nullptr, false, false, true},
        {"same version written longer", "101.40", false, true, false},
        {"newer", "101.45", false, true, false},
        {"older by value, not by digits", "100.25", false, true, true},
        {"far older", "52.9", false, true, true},
        {"no row", nullptr, false, true, true},
        {"newer row, folder missing", "102.00", false, false, true},
        {"another reader's row only", nullptr, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        SetUp();
        if (c.row) {
            ASSERT_TRUE(onTestThread(
                [&] { return DatabaseConnect::updateReaderVersionToDatabase(kEngine, QString::fromLatin1(c.row)); }));
        }
        if (c.other) {
            ASSERT_TRUE(onTestThread([] {
                return DatabaseConnect::updateReaderVersionToDatabase(QStringLiteral("other"), QStringLiteral("3"));
            }));
        }
        if (c.folder)
            markEngineFolder();
        ui.calls.clear();

        EXPECT_TRUE(install());
        EXPECT_EQ(engineFolderReplaced(), c.installs);
        EXPECT_EQ(ui.calls.contains(QStringLiteral("loader:") + CustomLocalizedString("ID_READER_UNZIP_MESSAGE")),
                  c.installs);
        EXPECT_FALSE(QFileInfo::exists(package));
        if (!c.installs)
            continue;
        EXPECT_EQ(installed(), installedAs(QStringLiteral("101.4")));
        EXPECT_TRUE(QFileInfo(engineFolder + QStringLiteral("/web/build/index.html")).isFile());
        if (c.other) {
            EXPECT_EQ(
                onTestThread([] { return DatabaseConnect::getReaderVersionFromDatabase(QStringLiteral("other")); }),
                QStringLiteral("3"));
        }

        // The next start: current.
        markEngineFolder();
        EXPECT_TRUE(install());
        EXPECT_FALSE(engineFolderReplaced());
    }
}

// A package the update service left waiting is installed instead of the
// built-in one and deleted; a hostile one is deleted unopened into the data
// folder and the built-in one installed.
TEST_F(ReaderEngineTest, InstallsAWaitingPackageOrRefusesItWhole)
{
    using Build = DemoReaderPackages::Build;
    struct Case
    {
        const char *label;
        Build build;
        const char *version;
    } cases[] = {
        {"good", Build::Good, "102.5"},
        {"parent traversal", Build::ParentTraversal, "101.4"},
        {"absolute name", Build::AbsoluteName, "101.4"},
        {"symlink", Build::Symlink, "101.4"},
        {"outside the top folder", Build::OutsideTop, "101.4"},
        {"no version file", Build::NoVersionFile, "101.4"},
        {"noise", Build::Noise, "101.4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        SetUp();
        DemoReaderPackages::setBuild(demo.server(), c.build);
        fetchWaitingPackage();
        QStringList expectedEntries = QString::fromStdString(entriesAround()).split(QLatin1Char('\n'));
        expectedEntries.removeAll(package);
        expectedEntries << engineFolder;
        expectedEntries.sort();
        const std::string expected = expectedEntries.join(QLatin1Char('\n')).toStdString();

        EXPECT_TRUE(install());
        EXPECT_EQ(installed(), installedAs(QString::fromLatin1(c.version)));
        EXPECT_FALSE(QFileInfo::exists(package));
        EXPECT_FALSE(QFileInfo::exists(QString::fromLatin1(DemoReaderPackages::kAbsoluteName)));
        EXPECT_FALSE(QFileInfo::exists(engineFolder + QStringLiteral("/escape")));
        EXPECT_EQ(entriesAround(), expected);
    }
}

// An install stopped by a kill leaves its staging and, for an update, the
// downloaded package: the next start removes both, in the data, theme and
// Corvel folders, and leaves everything else and the current engine alone.
TEST_F(ReaderEngineTest, TheNextStartRemovesWhatAKilledInstallLeft)
{
    ASSERT_TRUE(install());
    markEngineFolder();
    fetchWaitingPackage();
    const QString themes = DataFolders::shared().readerThemesDownloadPath();
    const QString corvel = DataFolders::shared().corvelDownloadPath();
    ASSERT_FALSE(themes.isEmpty());
    ASSERT_FALSE(corvel.isEmpty());
    const QStringList stale = {data + QStringLiteral("/.unpacking-318"), data + QStringLiteral("/.replaced-7"),
                               themes + QStringLiteral("/.unpacking-42"), corvel + QStringLiteral("/.unpacking-9")};
    const QStringList kept = {data + QStringLiteral("/.unpacking-notours"), themes + QStringLiteral("/theme-1"),
                              corvel + QStringLiteral("/player")};
    for (const QString &folder : stale + kept)
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/web"))) << folder.toStdString();
    for (const QString &folder : stale + kept) {
        QFile file(folder + QStringLiteral("/web/index.html"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    StaleStaging::removeAtStart();
    Queues::shared().operationsQueue().drain();
    Queues::shared().autoUnzipQueue().drain();
    EXPECT_TRUE(install());

    for (const QString &folder : stale)
        EXPECT_FALSE(QFileInfo::exists(folder)) << folder.toStdString();
    for (const QString &folder : kept)
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/web/index.html"))) << folder.toStdString();
    EXPECT_FALSE(QFileInfo::exists(package));
    EXPECT_FALSE(engineFolderReplaced());
    EXPECT_EQ(installed(), installedAs(QStringLiteral("101.4")));
}

// A book that finds the engine's page missing asks for the install from the
// main thread: the install, and its database reads, run on the operations queue.
TEST_F(ReaderEngineTest, TheReinstallABookAsksForRunsOffTheMainThread)
{
    std::atomic<int> result{-1};
    {
        const MainThreadDatabaseWatch watch;
        ApplicationRoot::installReaderEngine([&](bool ok) { result = ok ? 1 : 0; });
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return result.load() != -1; }, 20000));
        EXPECT_EQ(watch.reported(), QStringList());
    }
    EXPECT_EQ(result.load(), 1);
    EXPECT_TRUE(QFileInfo::exists(engineFolder + QStringLiteral("/web/build/index.html")));
}

TEST_F(ReaderEngineTest, WithoutTheBuiltInPackageNothingIsInstalled)
{
    removeBuiltInReaderPackage();
    const bool ok = install();
    restoreBuiltInReaderPackage();
    EXPECT_FALSE(ok);
    EXPECT_FALSE(QFileInfo::exists(engineFolder));
    EXPECT_FALSE(QFileInfo::exists(package));
    EXPECT_EQ(installed(), Installed{});
}

// The version is text from the version file, never formatted in the user's
// locale: Qt's German locale, and the C library's where it is installed.
TEST_F(ReaderEngineTest, RecordsTheVersionAsWrittenUnderAGermanLocale)
{
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        std::cout << "de_DE.UTF-8 is not installed: Qt's German locale only\n";
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const bool ok = install();
    const Installed after = installed();
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_TRUE(ok);
    EXPECT_EQ(after, installedAs(QStringLiteral("101.4")));
}

// The check after the install: with existing data NO under the loader, after
// the tenant configuration, refreshing the top screen; with YES in the
// background. Every end leaves no loader.
TEST_F(ReaderEngineTest, UpdateCheckAsksTheServiceAfterTheInstall)
{
    const QString configuration = QStringLiteral("/services/configuration/getDeviceConfigInfo.json");
    const QString unzip = QStringLiteral("loader:") + CustomLocalizedString("ID_READER_UNZIP_MESSAGE");
    const QString check = QStringLiteral("loader:") + CustomLocalizedString("ID_READER_UPDATE_CHECK_AVAILABILITY");
    struct Case
    {
        const char *label;
        bool existingData;
        bool configurationFails;
        QStringList calls;
    } cases[] = {
        {"first scene",
         false,
         false,
         {unzip, check, QStringLiteral("hook:ostrel:NO:configuration 1"), QStringLiteral("appear:signIn")}},
        {"configuration fails", false, true, {unzip, check, QStringLiteral("appear:signIn")}},
        {"resumed sign-in", true, false, {unzip, QStringLiteral("hook:ostrel:YES:configuration 0")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        SetUp();
        demo->resetRequestCounts();
        if (c.configurationFails)
            demo->addFault({configuration, 500});
        ui.calls.clear();
        DemoServer &server = demo.server();
        // As the update service does: records, then takes the loader down and answers on the main queue.
        packageChecks().getUpdatedReaderService = [&](const QString &engine, bool existing,
                                                      PackageChecks::Completion done) {
            const QString call = QStringLiteral("hook:%1:%2:configuration %3")
                                     .arg(engine, existing ? QStringLiteral("YES") : QStringLiteral("NO"))
                                     .arg(server.requestCount(configuration));
            MainQueue::async([this, call, done] {
                ui.calls << call;
                Utility::stopHSLoaderInView(ui.contentView);
                if (done)
                    done(false);
            });
        };

        Queues::shared().operationsQueue().async([c] { ReaderEngineInstall::startUpdateCheck(c.existingData); });
        const QString last = c.calls.last();
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return ui.calls.contains(last); }))
            << ui.calls.join(QLatin1Char('|')).toStdString();
        Queues::shared().operationsQueue().drain();
        TestSupport::processMainQueue();

        EXPECT_EQ(ui.calls.join(QLatin1Char('|')).toStdString(), c.calls.join(QLatin1Char('|')).toStdString());
        EXPECT_EQ(demo->requestCount(configuration), c.existingData ? 0 : 1);
        EXPECT_FALSE(ui.loaderShown());
        EXPECT_EQ(installed(), installedAs(QStringLiteral("101.4")));
    }
}
