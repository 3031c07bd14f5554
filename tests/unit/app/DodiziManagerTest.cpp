#include "core/app/DodiziManager.h"
#include "core/app/AppActivation.h"
#include "core/state/Language.h"
#include "platform/PropertyList.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <thread>

namespace {

class DodiziManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { TestSupport::resetAppState(); }
    DodiziManager *manager() { return DodiziManager::singletonInstance(); }

    // Makes the data folder and loads the three settings files, as at start-up.
    void prepareDataFolder()
    {
        ASSERT_TRUE(manager()->setDirectoryPathForDownloadedData());
        manager()->createSettingsPlistFile();
        manager()->createTenantServerConfigPlistFile();
        manager()->createTenantModuleConfigPlistFile();
    }
};

} // namespace

TEST_F(DodiziManagerTest, ContainersReadEmptyAndAreShared)
{
    EXPECT_TRUE(manager()->dicAppSettings().isEmpty());
    manager()->dicAppSettings().setValue(QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_EQ(DodiziManager::singletonInstance()->dicAppSettings().string(QStringLiteral("k")), QStringLiteral("v"));
    manager()->setStrToken(QString());
    EXPECT_TRUE(manager()->strToken().isEmpty());
}

TEST_F(DodiziManagerTest, DomainProtocolTypeFallsBackToHttp)
{
    EXPECT_EQ(manager()->domainProtocolType(), QStringLiteral("http://"));
    for (const QString &bad : {QString(), QStringLiteral("null"), QStringLiteral("(null)")}) {
        manager()->setDomainProtocolType(bad);
        EXPECT_EQ(manager()->domainProtocolType(), QStringLiteral("http://"));
    }
    manager()->setDomainProtocolType(QStringLiteral("https://"));
    EXPECT_EQ(manager()->domainProtocolType(), QStringLiteral("https://"));
}

TEST_F(DodiziManagerTest, FilterInfoIsCopiedOnSet)
{
    QVariantMap filters{{QStringLiteral("a"), 1}};
    manager()->setDicFilterInfo(filters);
    filters.insert(QStringLiteral("b"), 2);
    EXPECT_EQ(manager()->dicFilterInfo().size(), 1);
}

TEST_F(DodiziManagerTest, QueuesAreMadeOnceAcrossThreads)
{
    SerialQueue *seen[4] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] { seen[i] = &manager()->operationsQueue(); });
    for (auto &t : threads)
        t.join();
    for (SerialQueue *queue : seen)
        EXPECT_EQ(queue, seen[0]);
    EXPECT_EQ(seen[0]->name(), QStringLiteral("com.Rivette.OperationQueue"));
    EXPECT_EQ(manager()->databaseQueue().name(), QStringLiteral("com.Rivette.DatabaseQueue"));
    EXPECT_EQ(manager()->autoUnzipQueue().name(), QStringLiteral("com.Rivette.AutoUnzipQueue"));
    EXPECT_EQ(manager()->readerDatabaseQueue().name(), QStringLiteral("com.Rivette.ReaderDataBaseQueue"));
}

TEST_F(DodiziManagerTest, FirstLaunchMakesTheFolderTreeAndEmptySettingsFiles)
{
    prepareDataFolder();
    manager()->setDirectoryPathForUserData();
    manager()->setDirectoryPathForDownloadProducts();
    manager()->setDirectoryPathForDownloadReaderThemes();
    manager()->setDirectoryPathForDownloadCorvel();
    manager()->setDirectoryPathForReaderData();

    const QString data = TestSupport::dataFolder();
    EXPECT_EQ(manager()->dataDownloadPath(), data);
    for (const char *file : {".Settings.plist", ".TenantConfig.plist", ".TenantModuleConfig.plist"}) {
        QFileInfo info(data + QLatin1Char('/') + QLatin1String(file));
        EXPECT_TRUE(info.isFile()) << file;
        EXPECT_EQ(info.size(), 0) << file;
    }
    EXPECT_EQ(manager()->userDataPath(), data + QStringLiteral("/User_Data"));
    EXPECT_EQ(manager()->productDownloadPath(), data + QStringLiteral("/content/en"));
    EXPECT_EQ(manager()->readerThemesDownloadPath(), data + QStringLiteral("/content/en/UserData/ReaderThemes"));
    EXPECT_EQ(manager()->corvelDownloadPath(), data + QStringLiteral("/content/en/UserData/Corvel"));
    EXPECT_TRUE(manager()->readerDataPath().startsWith(data));
    for (const QString &path :
         {manager()->userDataPath(), manager()->productDownloadPath(), manager()->readerThemesDownloadPath(),
          manager()->corvelDownloadPath(), manager()->readerDataPath()})
        EXPECT_TRUE(QFileInfo(path).isDir()) << path.toStdString();
    EXPECT_TRUE(manager()->dicAppSettings().isEmpty());
    EXPECT_EQ(manager()->assessmentsDownloadPath(), data + QStringLiteral("/Assessment"));
}

TEST_F(DodiziManagerTest, SettingsFilesLoadWholeOrStartEmptyWhenDamaged)
{
    ASSERT_TRUE(manager()->setDirectoryPathForDownloadedData());
    const QString data = manager()->dataDownloadPath();
    ASSERT_TRUE(PropertyList::writeFile(data + QStringLiteral("/.Settings.plist"),
                                        QVariantMap{{QStringLiteral("AppleLanguage"), QStringLiteral("fr")}}));
    QFile damaged(data + QStringLiteral("/.TenantConfig.plist"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("<plist><dict><key>object");
    damaged.close();
    QDir(data).mkdir(QStringLiteral(".TenantModuleConfig.plist"));

    manager()->createSettingsPlistFile();
    manager()->createTenantServerConfigPlistFile();
    manager()->createTenantModuleConfigPlistFile();
    EXPECT_EQ(manager()->dicAppSettings().string(QStringLiteral("AppleLanguage")), QStringLiteral("fr"));
    EXPECT_TRUE(manager()->dicTenantConfigSettings().isEmpty());
    EXPECT_FALSE(manager()->strTenantConfigSettingsPath().isEmpty());
    EXPECT_TRUE(manager()->dicBookshelfConfigParamInfo().isEmpty());

    // The next save replaces the damaged file with the current dictionary.
    manager()->dicTenantConfigSettings().setValue(QStringLiteral("object"), QVariantMap{{QStringLiteral("code"), 200}});
    manager()->writeToFilePath(manager()->strTenantConfigSettingsPath(), manager()->dicTenantConfigSettings());
    manager()->operationsQueue().drain();
    const auto saved = PropertyList::readDictionary(manager()->strTenantConfigSettingsPath());
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE(saved->contains(QStringLiteral("object")));
}

TEST_F(DodiziManagerTest, SavesSnapshotTheCallersValuesAndKeepTheLastWrite)
{
    prepareDataFolder();
    SharedDictionary &settings = manager()->dicAppSettings();
    const QString path = manager()->strAppSettingsPath();

    // Hold the operations queue so the saves wait, then change the dictionary
    // after each save request: each write must carry the value of its call,
    // and the file must end with the last one.
    std::atomic<bool> release{false};
    manager()->operationsQueue().async([&] {
        while (!release)
            std::this_thread::yield();
    });
    settings.setValue(QStringLiteral("step"), 1);
    manager()->saveAppSettings();
    settings.setValue(QStringLiteral("step"), 2);
    manager()->saveAppSettings();
    settings.setValue(QStringLiteral("step"), 3); // not saved
    release = true;
    manager()->operationsQueue().drain();
    EXPECT_EQ(PropertyList::readDictionary(path)->value(QStringLiteral("step")).toInt(), 2);

    // A save still waiting when the application quits is written by the flush.
    manager()->operationsQueue().async([] {});
    settings.setValue(QStringLiteral("step"), 4);
    manager()->saveAppSettings();
    manager()->flushPendingSaves();
    EXPECT_EQ(PropertyList::readDictionary(path)->value(QStringLiteral("step")).toInt(), 4);
}

TEST_F(DodiziManagerTest, SaveToAnEmptyPathWritesNothing)
{
    prepareDataFolder();
    manager()->writeToFilePath(QString(), QVariantMap{{QStringLiteral("a"), 1}});
    manager()->operationsQueue().drain();
    EXPECT_EQ(QFileInfo(manager()->strAppSettingsPath()).size(), 0);
}

TEST_F(DodiziManagerTest, ContentFoldersBlockedByAFileAreEmptyPaths)
{
    ASSERT_TRUE(manager()->setDirectoryPathForDownloadedData());
    QFile blocker(manager()->dataDownloadPath() + QStringLiteral("/content"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    manager()->setDirectoryPathForUserData();
    manager()->setDirectoryPathForDownloadProducts();
    manager()->setDirectoryPathForDownloadReaderThemes();
    manager()->setDirectoryPathForDownloadCorvel();
    EXPECT_TRUE(manager()->productDownloadPath().isEmpty());
    EXPECT_TRUE(manager()->readerThemesDownloadPath().isEmpty());
    EXPECT_TRUE(manager()->corvelDownloadPath().isEmpty());
    EXPECT_FALSE(manager()->userDataPath().isEmpty());
}

TEST_F(DodiziManagerTest, EnsuredUserDataFolderReplacesAFile)
{
    prepareDataFolder();
    manager()->setDirectoryPathForDownloadProducts();
    const QString expected = manager()->productDownloadPath() + QStringLiteral("/UserData");
    QFile file(expected);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(manager()->setDirectoryPathForUserDataDodizi(), expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());
    EXPECT_EQ(manager()->setDirectoryPathForUserDataDodizi(), expected);
}

TEST_F(DodiziManagerTest, ProductRecordingFolderRefusesHostileNames)
{
    prepareDataFolder();
    manager()->setDirectoryPathForDownloadProducts();
    const QString userNameKey = CustomLocalizedString("ID_USERDETAIL_USER_NAME");
    manager()->dicAppSettings().setValue(userNameKey, QStringLiteral("pupil"));
    const QString good = manager()->setDirectoryPathForUserDataForProduct(QStringLiteral("101"));
    EXPECT_TRUE(good.endsWith(QStringLiteral("/101/UserData/pupil/AudioRecordings")));
    EXPECT_TRUE(manager()->setDirectoryPathForUserDataForProduct(QStringLiteral("..")).isEmpty());
    EXPECT_TRUE(manager()->setDirectoryPathForUserDataForProduct(QStringLiteral("../../x")).isEmpty());
    manager()->dicAppSettings().setValue(userNameKey, QStringLiteral("../evil"));
    EXPECT_TRUE(manager()->setDirectoryPathForUserDataForProduct(QStringLiteral("101")).isEmpty());
}

TEST_F(DodiziManagerTest, NoDataFolderIsReportedNotReplacedByARelativePath)
{
    // A home that is a file: the data folder can't be made.
    const QString home = TestSupport::homeDir();
    const QByteArray savedXdg = qgetenv("XDG_DATA_HOME");
    QFile blocker(home + QStringLiteral("/blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/blocked/share")).toUtf8());
    const Status made = manager()->setDirectoryPathForDownloadedData();
    qputenv("XDG_DATA_HOME", savedXdg);
    EXPECT_FALSE(made);
    EXPECT_FALSE(made.message().isEmpty());
    EXPECT_TRUE(manager()->dataDownloadPath().isEmpty());
    manager()->createSettingsPlistFile();
    EXPECT_TRUE(manager()->strAppSettingsPath().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral(".Settings.plist")));
}

TEST_F(DodiziManagerTest, ActivationQueuesATokenCheckOnlyWhenSignedInAndNotSyncing)
{
    struct Case
    {
        bool loggedIn;
        bool syncing;
        bool queued;
    };
    const Case cases[] = {{false, false, false}, {false, true, false}, {true, true, false}, {true, false, true}};
    for (const Case &c : cases) {
        manager()->setIsUserLoggedIn(c.loggedIn);
        manager()->setIsSynchingInProgress(c.syncing);
        EXPECT_EQ(AppActivation::applicationDidBecomeActive(), c.queued) << c.loggedIn << c.syncing;
    }
    manager()->operationsQueue().drain();
}
