// The Corvel player release check against the demo's Corvel host (the second port).
#include "PlayerFixture.h"

#include "core/packages/CorvelPlayerService.h"
#include "core/ui/UtilityLoaders.h"
#include "core/util/LocalizedStrings.h"

namespace {

using DemoRuntimePlayers::corvelModule;
using DemoRuntimePlayers::ModuleKind;

// Runs the Corvel release check and judges it by the files it leaves and the requests it makes. A
// test gives the server a list of modules, may spoil one of them, and then looks at the installed
// folder, the temporary folder and the request counts. The answer of the check says little by
// itself, since it is true in these tests even when a module fails.
class CorvelCheck : public PlayerFixture
{
protected:
    std::optional<bool> check()
    {
        // The sign-in shows the loader before the check, as here.
        Utility::startHSLoaderInView(&content, QStringLiteral("checking"), QString());
        return run([](PackageChecks::Completion done) { packageChecks().getCorvelPlayer(std::move(done)); });
    }
    static QString corvel() { return DataFolders::shared().corvelDownloadPath(); }
    static QString temp() { return data() + QStringLiteral("/Corvel_Temp"); }
    static QString installedVersion(const QString &structure)
    {
        return readFile(corvel() + QLatin1Char('/') + structure + QStringLiteral("/version.json"));
    }
    static QStringList tempEntries()
    {
        // Hidden entries count as leftovers too. A folder that does not exist also gives an empty
        // list, so it may be either emptied or removed.
        return QDir(temp()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    static QString modulePath(const char *name)
    {
        return QLatin1String(DemoRuntimePlayers::kModulePrefix) + QLatin1String(name) + QStringLiteral(".zip");
    }
    // An installed module of an older version, with a file only it has.
    void installOld(const QString &structure)
    {
        writeFile(corvel() + QLatin1Char('/') + structure + QStringLiteral("/version.json"), R"({"version":"0.9"})");
        writeFile(corvel() + QLatin1Char('/') + structure + QStringLiteral("/canary.txt"), "old");
    }
};

} // namespace

TEST_F(CorvelCheck, InstallsEveryChangedModuleWholeAndThenFindsThemCurrent)
{
    // One module is old and the other is missing, so this run covers replacing 0.9 by 1.0 as well
    // as a first install at 2.1.
    installOld(QStringLiteral("player/core"));
    EXPECT_EQ(check(), true);
    EXPECT_EQ(installedVersion(QStringLiteral("player/core")), QStringLiteral("{\"version\":\"1.0\"}"));
    EXPECT_EQ(installedVersion(QStringLiteral("player/widgets")), QStringLiteral("{\"version\":\"2.1\"}"));
    // Replaced whole: what only the old module had is gone.
    EXPECT_FALSE(QFileInfo::exists(corvel() + QStringLiteral("/player/core/canary.txt")));
    EXPECT_TRUE(tempEntries().isEmpty()) << tempEntries().join(u',').toStdString();
    EXPECT_TRUE(ui.texts.contains(CustomLocalizedString("ID_CORVEL_DOWNLOAD_MESSAGE") + QLatin1Char('|')));

    demo->resetRequestCounts();
    // True again although nothing is fetched, so the answer does not tell whether a module was
    // installed; the request counts do.
    EXPECT_EQ(check(), true);
    EXPECT_EQ(demo->requestCount(modulePath("core")), 0);
    EXPECT_EQ(demo->requestCount(modulePath("widgets")), 0);
}

TEST_F(CorvelCheck, OneFailedModuleOfThreeKeepsAllOfThemOut)
{
    // The order matters: "a" arrives, "b" fails, and "c" must then not be asked for.
    DemoRuntimePlayers::setCorvelModules(
        demo.server(), QJsonArray{corvelModule(QStringLiteral("a"), QStringLiteral("m/a"), QStringLiteral("1")),
                                  corvelModule(QStringLiteral("b"), QStringLiteral("m/b"), QStringLiteral("1")),
                                  corvelModule(QStringLiteral("c"), QStringLiteral("m/c"), QStringLiteral("1"))});
    demo->addFault({.path = modulePath("b"), .status = 404});
    EXPECT_EQ(check(), true);
    EXPECT_EQ(demo->requestCount(modulePath("a")), 1);
    EXPECT_EQ(demo->requestCount(modulePath("c")), 0);
    // Module "a" was fetched without trouble but is not installed, so installing has to wait until
    // the whole list has been fetched.
    EXPECT_FALSE(QFileInfo::exists(corvel() + QStringLiteral("/m")));
    EXPECT_TRUE(tempEntries().isEmpty()) << tempEntries().join(u',').toStdString();
}

TEST_F(CorvelCheck, UnsafeReleasesAndModulesInstallNothing)
{
    // The path in the third row starts with an at sign. Put straight after a host in a URL, that
    // would turn the host into user information and make what follows the new host, so a request
    // here would show that the path was simply appended.
    const QString foreign = QStringLiteral("/foreign/core.zip");
    // A sound module offered at 2.1 in every row. It must stay at 0.9, because the bad entry
    // before it stops the whole pass.
    const QString good = QStringLiteral("player/widgets");
    // Takes the three texts as they are, so a row can spoil one field while the others stay valid.
    auto entry = [](const QString &name, const QString &path, const QString &structure) {
        return QJsonObject{{QStringLiteral("name"), name},
                           {QStringLiteral("path"), path},
                           {QStringLiteral("structure"), structure},
                           {QStringLiteral("version"), QStringLiteral("1.0")}};
    };
    const QString corePath = modulePath("core");
    struct Row
    {
        const char *what;
        QJsonObject first;
        // What the server packs into the core module. It is Good where the release entry is at
        // fault, so the entry alone must be the cause of the refusal.
        ModuleKind kind;
    } rows[] = {
        {"traversal name", entry(QStringLiteral("../../core"), corePath, QStringLiteral("player/core")),
         ModuleKind::Good},
        {"traversal structure", entry(QStringLiteral("core"), corePath, QStringLiteral("../../../escape")),
         ModuleKind::Good},
        {"path to another host",
         entry(QStringLiteral("core"), QStringLiteral("@127.0.0.1:%1").arg(demo->port()) + foreign,
               QStringLiteral("player/core")),
         ModuleKind::Good},
        {"an entry outside the module", entry(QStringLiteral("core"), corePath, QStringLiteral("player/core")),
         ModuleKind::ZipSlip},
        {"no version.json", entry(QStringLiteral("core"), corePath, QStringLiteral("player/core")),
         ModuleKind::NoVersionFile},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        QDir(corvel()).removeRecursively();
        QDir().mkpath(corvel());
        installOld(QStringLiteral("player/core"));
        installOld(good);
        // A file in a folder named like the end of the traversal structure. It must survive with
        // its content unchanged.
        writeFile(data() + QStringLiteral("/escape/canary.txt"), "outside");
        DemoRuntimePlayers::setCorvelModuleKind(demo.server(), QStringLiteral("core"), row.kind);
        DemoRuntimePlayers::setCorvelModules(
            demo.server(), QJsonArray{row.first, corvelModule(QStringLiteral("widgets"), good, QStringLiteral("2.1"))});
        demo->resetRequestCounts();

        // The answer is true even though nothing may be installed, so the result of the row lies
        // in the file checks below.
        EXPECT_EQ(check(), true);
        // The server's core is 1.0, so 0.9 together with the canary shows that the old module was
        // neither replaced nor partly overwritten.
        EXPECT_EQ(installedVersion(QStringLiteral("player/core")), QStringLiteral("{\"version\":\"0.9\"}"));
        EXPECT_EQ(readFile(corvel() + QStringLiteral("/player/core/canary.txt")), QStringLiteral("old"));
        EXPECT_EQ(installedVersion(good), QStringLiteral("{\"version\":\"0.9\"}"));
        EXPECT_EQ(readFile(data() + QStringLiteral("/escape/canary.txt")), QStringLiteral("outside"));
        EXPECT_EQ(demo->requestCount(foreign), 0);
        EXPECT_FALSE(QFileInfo::exists(data() + QStringLiteral("/escape.txt")));
        EXPECT_TRUE(tempEntries().isEmpty()) << tempEntries().join(u',').toStdString();
        DemoRuntimePlayers::setCorvelModuleKind(demo.server(), QStringLiteral("core"), ModuleKind::Good);
    }
}

// The installed version compared as text, a missing file as the empty text.
TEST_F(CorvelCheck, FetchesAModuleOnlyWhenItsVersionTextDiffers)
{
    struct Row
    {
        const char *what;
        const char *installed; // version.json's content; none when null
        const char *offered;
        // Follows the text and not the meaning: "1.0.0" installed against "1.0" offered is
        // fetched, though the numbers could be called equal.
        bool fetched;
    } rows[] = {
        {"same version", R"({"version":"1.0"})", "1.0", false},
        {"1.0 against 1.0.0", R"({"version":"1.0.0"})", "1.0", true},
        {"not JSON", "1.0", "1.0", true},
        {"no file", nullptr, "1.0", true},
        {"no file, empty version", nullptr, "", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        QDir(corvel()).removeRecursively();
        // The folder was removed just before, so a null here leaves the module without any version
        // file.
        if (row.installed)
            writeFile(corvel() + QStringLiteral("/m/a/version.json"), row.installed);
        DemoRuntimePlayers::setCorvelModules(
            demo.server(),
            QJsonArray{corvelModule(QStringLiteral("a"), QStringLiteral("m/a"), QString::fromLatin1(row.offered))});
        demo->resetRequestCounts();
        EXPECT_EQ(check(), true);
        // The check answers true whether or not it fetches, so the request count is what tells the
        // rows apart.
        EXPECT_EQ(demo->requestCount(modulePath("a")), row.fetched ? 1 : 0);
    }
}

// A module that fails installs nothing of the pass; a nested structure is
// made level by level; the temporary folder ends empty.
TEST_F(CorvelCheck, FailedModulesInstallNothingAndNestedOnesAreMade)
{
    struct Row
    {
        const char *what;
        int status;      // a fault on the first module's reply; 0: none
        ModuleKind kind; // of the first module
        // Applies to both modules. The second one, "w", is sound in every row, so whether it is
        // installed depends on the first.
        bool installed;
    } rows[] = {
        {"nested a/b/c", 0, ModuleKind::Good, true},
        {"206", 206, ModuleKind::Good, false},
        {"no version.json", 0, ModuleKind::NoVersionFile, false},
        {"version null", 0, ModuleKind::NullVersion, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        QDir(corvel()).removeRecursively();
        DemoRuntimePlayers::setCorvelModuleKind(demo.server(), QStringLiteral("a"), row.kind);
        DemoRuntimePlayers::setCorvelModules(
            demo.server(), QJsonArray{corvelModule(QStringLiteral("a"), QStringLiteral("a/b/c"), QStringLiteral("1")),
                                      corvelModule(QStringLiteral("w"), QStringLiteral("w"), QStringLiteral("1"))});
        // 206 is a success status in HTTP but stands for part of a file, so the module must be
        // refused although a body may arrive.
        if (row.status)
            demo->addFault({.path = modulePath("a"), .status = row.status});
        EXPECT_EQ(check(), true);
        // The folders a, a/b and a/b/c do not exist beforehand, as the Corvel folder was removed
        // at the top of the loop.
        EXPECT_EQ(installedVersion(QStringLiteral("a/b/c")),
                  row.installed ? QStringLiteral("{\"version\":\"1\"}") : QStringLiteral("<none>"));
        EXPECT_EQ(QFileInfo::exists(corvel() + QStringLiteral("/w")), row.installed);
        EXPECT_TRUE(tempEntries().isEmpty()) << tempEntries().join(u',').toStdString();
        // Keeps the 206 fault and the module kind from reaching the rows after this one.
        demo->clearFaults();
        DemoRuntimePlayers::setCorvelModuleKind(demo.server(), QStringLiteral("a"), ModuleKind::Good);
    }
}

TEST_F(CorvelCheck, WithoutADomainThereIsNoCheck)
{
    WebServices::singletonInstance()->strCorvelDomain().set(QString());
    // False here means that no check took place, unlike a failed module, which still ends in true.
    // The release route must not have been asked either.
    EXPECT_EQ(check(), false);
    EXPECT_EQ(demo->requestCount(QLatin1String(DemoRuntimePlayers::kReleasePath)), 0);
}
