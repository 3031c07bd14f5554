// The shared state holders of core/state: containers, fallbacks, queues, the
// data folder tree and the settings files.
#include "core/state/DataFolders.h"
#include "core/state/FilterState.h"
#include "core/state/Language.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsStore.h"
#include "platform/PropertyList.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <thread>

namespace {

// Starts each test from reset holders. The data folder and settings files aren't made here,
// because some tests need to put a damaged or blocking item in place first.
class StateHolders : public ::testing::Test
{
protected:
    void SetUp() override { TestSupport::resetAppState(); }

    // Makes the data folder and loads the three settings files, as at start-up.
    void prepareDataFolder()
    {
        // The settings files are made inside the data folder, so it comes first. A failed ASSERT
        // leaves only this helper, not the test that called it.
        ASSERT_TRUE(DataFolders::shared().setDirectoryPathForDownloadedData());
        SettingsStore::shared().createSettingsPlistFile();
        SettingsStore::shared().createTenantServerConfigPlistFile();
        SettingsStore::shared().createTenantModuleConfigPlistFile();
    }
};

} // namespace

TEST_F(StateHolders, ContainersReadEmptyAndAreShared)
{
    EXPECT_TRUE(SettingsStore::shared().dicAppSettings().isEmpty());
    SettingsStore::shared().dicAppSettings().setValue(QStringLiteral("k"), QStringLiteral("v"));
    // Fetches the dictionary anew through shared(), so finding the value proves that both calls
    // reach one container and not a copy.
    EXPECT_EQ(SettingsStore::shared().dicAppSettings().string(QStringLiteral("k")), QStringLiteral("v"));
    // A null string is accepted as a token and reads back as empty.
    SessionState::shared().setStrToken(QString());
    EXPECT_TRUE(SessionState::shared().strToken().isEmpty());
}

TEST_F(StateHolders, DomainProtocolTypeFallsBackToHttp)
{
    EXPECT_EQ(SessionState::shared().domainProtocolType(), QStringLiteral("http://"));
    for (const QString &bad : {QString(), QStringLiteral("null"), QStringLiteral("(null)")}) {
        SessionState::shared().setDomainProtocolType(bad);
        EXPECT_EQ(SessionState::shared().domainProtocolType(), QStringLiteral("http://"));
    }
    SessionState::shared().setDomainProtocolType(QStringLiteral("https://"));
    EXPECT_EQ(SessionState::shared().domainProtocolType(), QStringLiteral("https://"));
}

TEST_F(StateHolders, FilterInfoIsCopiedOnSet)
{
    QVariantMap filters{{QStringLiteral("a"), 1}};
    FilterState::shared().setDicFilterInfo(filters);
    filters.insert(QStringLiteral("b"), 2);
    // Still one entry: the insert of "b" touched only the caller's map. A holder that kept a
    // reference to that map would now report 2.
    EXPECT_EQ(FilterState::shared().dicFilterInfo().size(), 1);
}

TEST_F(StateHolders, QueuesAreMadeOnceAcrossThreads)
{
    SerialQueue *seen[4] = {};
    std::vector<std::thread> threads;
    // Four threads may race to be the first user of the queue. Each takes its own copy of i and
    // writes only its own slot, so the array needs no lock.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] { seen[i] = &Queues::shared().operationsQueue(); });
    // The slots may be read only after the joins, which make the threads' writes visible here.
    for (auto &t : threads)
        t.join();
    for (SerialQueue *queue : seen)
        EXPECT_EQ(queue, seen[0]);
    EXPECT_EQ(seen[0]->name(), QStringLiteral("com.Rivette.OperationQueue"));
    EXPECT_EQ(Queues::shared().databaseQueue().name(), QStringLiteral("com.Rivette.DatabaseQueue"));
    EXPECT_EQ(Queues::shared().autoUnzipQueue().name(), QStringLiteral("com.Rivette.AutoUnzipQueue"));
    EXPECT_EQ(Queues::shared().readerDatabaseQueue().name(), QStringLiteral("com.Rivette.ReaderDataBaseQueue"));
}

TEST_F(StateHolders, FirstLaunchMakesTheFolderTreeAndEmptySettingsFiles)
{
    prepareDataFolder();
    // The themes and Corvel folders lie below the product folder, so the product call comes before
    // theirs.
    DataFolders::shared().setDirectoryPathForUserData();
    DataFolders::shared().setDirectoryPathForDownloadProducts();
    DataFolders::shared().setDirectoryPathForDownloadReaderThemes();
    DataFolders::shared().setDirectoryPathForDownloadCorvel();
    DataFolders::shared().setDirectoryPathForReaderData();

    const QString data = TestSupport::dataFolder();
    EXPECT_EQ(DataFolders::shared().dataDownloadPath(), data);
    for (const char *file : {".Settings.plist", ".TenantConfig.plist", ".TenantModuleConfig.plist"}) {
        QFileInfo info(data + QLatin1Char('/') + QLatin1String(file));
        EXPECT_TRUE(info.isFile()) << file;
        // A first launch leaves files of zero bytes, not empty property lists, so loading has to
        // accept an empty file as an empty dictionary.
        EXPECT_EQ(info.size(), 0) << file;
    }
    EXPECT_EQ(DataFolders::shared().userDataPath(), data + QStringLiteral("/User_Data"));
    EXPECT_EQ(DataFolders::shared().productDownloadPath(), data + QStringLiteral("/content/en"));
    EXPECT_EQ(DataFolders::shared().readerThemesDownloadPath(),
              data + QStringLiteral("/content/en/UserData/ReaderThemes"));
    EXPECT_EQ(DataFolders::shared().corvelDownloadPath(), data + QStringLiteral("/content/en/UserData/Corvel"));
    EXPECT_TRUE(DataFolders::shared().readerDataPath().startsWith(data));
    for (const QString &path : {DataFolders::shared().userDataPath(), DataFolders::shared().productDownloadPath(),
                                DataFolders::shared().readerThemesDownloadPath(),
                                DataFolders::shared().corvelDownloadPath(), DataFolders::shared().readerDataPath()})
        EXPECT_TRUE(QFileInfo(path).isDir()) << path.toStdString();
    EXPECT_TRUE(SettingsStore::shared().dicAppSettings().isEmpty());
    // No call above makes this folder, so only the text of the path is checked, not that it
    // exists.
    EXPECT_EQ(DataFolders::shared().assessmentsDownloadPath(), data + QStringLiteral("/Assessment"));
}

// Gives each settings file a different condition: a sound list, XML cut off inside a key, and a
// directory standing where the file should be. One bad file must not keep the others from loading.
TEST_F(StateHolders, SettingsFilesLoadWholeOrStartEmptyWhenDamaged)
{
    ASSERT_TRUE(DataFolders::shared().setDirectoryPathForDownloadedData());
    const QString data = DataFolders::shared().dataDownloadPath();
    ASSERT_TRUE(PropertyList::writeFile(data + QStringLiteral("/.Settings.plist"),
                                        QVariantMap{{QStringLiteral("AppleLanguage"), QStringLiteral("fr")}}));
    QFile damaged(data + QStringLiteral("/.TenantConfig.plist"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("<plist><dict><key>object");
    damaged.close();
    QDir(data).mkdir(QStringLiteral(".TenantModuleConfig.plist"));

    SettingsStore::shared().createSettingsPlistFile();
    SettingsStore::shared().createTenantServerConfigPlistFile();
    SettingsStore::shared().createTenantModuleConfigPlistFile();
    EXPECT_EQ(SettingsStore::shared().dicAppSettings().string(QStringLiteral("AppleLanguage")), QStringLiteral("fr"));
    EXPECT_TRUE(SettingsStore::shared().dicTenantConfigSettings().isEmpty());
    // The path survives the failed load. Without it the save below would have nowhere to write.
    EXPECT_FALSE(SettingsStore::shared().strTenantConfigSettingsPath().isEmpty());
    EXPECT_TRUE(SettingsStore::shared().dicBookshelfConfigParamInfo().isEmpty());

    // The next save replaces the damaged file with the current dictionary.
    SettingsStore::shared().dicTenantConfigSettings().setValue(QStringLiteral("object"),
                                                               QVariantMap{{QStringLiteral("code"), 200}});
    SettingsStore::shared().writeToFilePath(SettingsStore::shared().strTenantConfigSettingsPath(),
                                            SettingsStore::shared().dicTenantConfigSettings());
    // The write runs on the operations queue, so the file can be read back only once that queue
    // has drained.
    Queues::shared().operationsQueue().drain();
    const auto saved = PropertyList::readDictionary(SettingsStore::shared().strTenantConfigSettingsPath());
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE(saved->contains(QStringLiteral("object")));
}

TEST_F(StateHolders, SavesSnapshotTheCallersValuesAndKeepTheLastWrite)
{
    prepareDataFolder();
    SharedDictionary &settings = SettingsStore::shared().dicAppSettings();
    const QString path = SettingsStore::shared().strAppSettingsPath();

    // Hold the operations queue so the saves wait, then change the dictionary
    // after each save request: each write must carry the value of its call,
    // and the file must end with the last one.
    std::atomic<bool> release{false};
    // The queue is serial, so this job keeps both saves waiting behind it. It must be released
    // before the drain below, which would otherwise wait for it without end.
    Queues::shared().operationsQueue().async([&] {
        while (!release)
            std::this_thread::yield();
    });
    settings.setValue(QStringLiteral("step"), 1);
    SettingsStore::shared().saveAppSettings();
    settings.setValue(QStringLiteral("step"), 2);
    SettingsStore::shared().saveAppSettings();
    settings.setValue(QStringLiteral("step"), 3); // not saved
    release = true;
    Queues::shared().operationsQueue().drain();
    // The two writes carry 1 and then 2, in the order of the calls. A 3 here would mean that the
    // write read the live dictionary when it ran instead of a copy taken at the call; a 1 would
    // mean that the later save was lost.
    EXPECT_EQ(PropertyList::readDictionary(path)->value(QStringLiteral("step")).toInt(), 2);

    // A save still waiting when the application quits is written by the flush.
    Queues::shared().operationsQueue().async([] {});
    settings.setValue(QStringLiteral("step"), 4);
    SettingsStore::shared().saveAppSettings();
    // No drain follows, so the value 4 must already be on disk when the flush returns.
    SettingsStore::shared().flushPendingSaves();
    EXPECT_EQ(PropertyList::readDictionary(path)->value(QStringLiteral("step")).toInt(), 4);
}

TEST_F(StateHolders, SaveToAnEmptyPathWritesNothing)
{
    prepareDataFolder();
    SettingsStore::shared().writeToFilePath(QString(), QVariantMap{{QStringLiteral("a"), 1}});
    // Gives a wrongly queued write the chance to run before the size is checked.
    Queues::shared().operationsQueue().drain();
    // The settings file still has the zero bytes it was made with, so the save wasn't sent there
    // in place of the empty path.
    EXPECT_EQ(QFileInfo(SettingsStore::shared().strAppSettingsPath()).size(), 0);
}

TEST_F(StateHolders, ContentFoldersBlockedByAFileAreEmptyPaths)
{
    ASSERT_TRUE(DataFolders::shared().setDirectoryPathForDownloadedData());
    // A plain file takes the name of a folder that the product, themes and Corvel paths all pass
    // through, so none of the three can be made. Their paths must then be empty, not point at
    // folders that don't exist.
    QFile blocker(DataFolders::shared().dataDownloadPath() + QStringLiteral("/content"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    DataFolders::shared().setDirectoryPathForUserData();
    DataFolders::shared().setDirectoryPathForDownloadProducts();
    DataFolders::shared().setDirectoryPathForDownloadReaderThemes();
    DataFolders::shared().setDirectoryPathForDownloadCorvel();
    EXPECT_TRUE(DataFolders::shared().productDownloadPath().isEmpty());
    EXPECT_TRUE(DataFolders::shared().readerThemesDownloadPath().isEmpty());
    EXPECT_TRUE(DataFolders::shared().corvelDownloadPath().isEmpty());
    // User_Data lies beside content, not below it, so the blocker doesn't affect it.
    EXPECT_FALSE(DataFolders::shared().userDataPath().isEmpty());
}

TEST_F(StateHolders, EnsuredUserDataFolderReplacesAFile)
{
    prepareDataFolder();
    DataFolders::shared().setDirectoryPathForDownloadProducts();
    const QString expected = DataFolders::shared().productDownloadPath() + QStringLiteral("/UserData");
    QFile file(expected);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The file in the way gives place to a folder and the call returns its path. The second call
    // below finds the folder already there and must return the same path.
    EXPECT_EQ(DataFolders::shared().setDirectoryPathForUserDataDodizi(), expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());
    EXPECT_EQ(DataFolders::shared().setDirectoryPathForUserDataDodizi(), expected);
}

// The product name and the stored user name both become parts of the path: 101 and pupil give
// /101/UserData/pupil/AudioRecordings. A name that would lead out of its folder, such as "..",
// gives an empty path, so callers must check for that before using the result.
TEST_F(StateHolders, ProductRecordingFolderRefusesHostileNames)
{
    prepareDataFolder();
    DataFolders::shared().setDirectoryPathForDownloadProducts();
    const QString userNameKey = CustomLocalizedString("ID_USERDETAIL_USER_NAME");
    SettingsStore::shared().dicAppSettings().setValue(userNameKey, QStringLiteral("pupil"));
    const QString good = DataFolders::shared().setDirectoryPathForUserDataForProduct(QStringLiteral("101"));
    EXPECT_TRUE(good.endsWith(QStringLiteral("/101/UserData/pupil/AudioRecordings")));
    EXPECT_TRUE(DataFolders::shared().setDirectoryPathForUserDataForProduct(QStringLiteral("..")).isEmpty());
    EXPECT_TRUE(DataFolders::shared().setDirectoryPathForUserDataForProduct(QStringLiteral("../../x")).isEmpty());
    SettingsStore::shared().dicAppSettings().setValue(userNameKey, QStringLiteral("../evil"));
    // The product is the one accepted above, so the refusal can come only from the user name.
    EXPECT_TRUE(DataFolders::shared().setDirectoryPathForUserDataForProduct(QStringLiteral("101")).isEmpty());
}

TEST_F(StateHolders, NoDataFolderIsReportedNotReplacedByARelativePath)
{
    // A home that is a file: the data folder can't be made.
    const QString home = TestSupport::homeDir();
    // The environment belongs to the whole process. The old value is put back right after the call
    // and before the checks, so a failed check can't leave later tests with the blocked path.
    const QByteArray savedXdg = qgetenv("XDG_DATA_HOME");
    QFile blocker(home + QStringLiteral("/blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A folder can't be made below a regular file whatever the user's rights, so this fails for
    // root too.
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/blocked/share")).toUtf8());
    const Status made = DataFolders::shared().setDirectoryPathForDownloadedData();
    qputenv("XDG_DATA_HOME", savedXdg);
    EXPECT_FALSE(made);
    EXPECT_FALSE(made.message().isEmpty());
    EXPECT_TRUE(DataFolders::shared().dataDownloadPath().isEmpty());
    SettingsStore::shared().createSettingsPlistFile();
    // With no data folder the settings path stays empty, and a save to an empty path writes
    // nothing.
    EXPECT_TRUE(SettingsStore::shared().strAppSettingsPath().isEmpty());
    // This relative name is looked up in the working directory, where the file would land if the
    // missing folder were simply left off the path.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral(".Settings.plist")));
}
