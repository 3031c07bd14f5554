/*
 * Runs real launches against a temporary data folder and checks what they read, write and start:
 * settings, cached filters, saved secrets, crash reports and the main-thread watchdog. Most tests
 * put files or environment values in place first, then call runStartUp(), then compare the shared
 * state objects and the settings file. restart() plays a second process over the same folder and
 * keyring. Secrets arrive asynchronously, so they are waited for while the main queue runs. Tests
 * that quit or crash the process do it in a death-test child, which passes back only its exit
 * status and stderr.
 */
#include "StartupFixture.h"

#include "core/app/CrashReporterSetup.h"
#include "core/services/SSOLoginData.h"
#include "core/state/FilterState.h"
#include "core/state/SessionState.h"
#include "platform/CrashReporter.h"
#include "platform/CredentialStore.h"
#include "platform/Watchdog.h"

#include <QFile>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <future>

namespace {

using StartupSequence = StartupFixture;

TEST_F(StartupSequence, FirstLaunchWritesTheSettingsDefaults)
{
    runStartUp();
    // The file is read back after the operations queue has drained, so a default held only in
    // memory fails here.
    const QVariantMap settings = savedSettings();
    EXPECT_EQ(settings.value(QStringLiteral("AppleLanguage")).toString(), QStringLiteral("en"));
    EXPECT_EQ(settings.value(QStringLiteral("HideTitleAndAuthorInfo")).toString(), QStringLiteral("0"));
    EXPECT_TRUE(FilterState::shared().dicFilterInfo().isEmpty());
    EXPECT_TRUE(SessionState::shared().strUserName().isNull());
    EXPECT_TRUE(SessionState::shared().strPassword().isNull());
    // Unlike the two null checks above, this comparison accepts a null or an empty token, because
    // QString treats the two as equal.
    EXPECT_EQ(SessionState::shared().strToken(), QString());
    EXPECT_EQ(BookshelfManager::singletonInstance()->bookShelfDataDisplayMode(), QStringLiteral("All Books"));
    EXPECT_NE(delegate->mainStoryboard(), nullptr);
    // SetUp() zeroes the counts just before, so this covers start-up alone: it must reach its end
    // without asking the server for anything.
    EXPECT_EQ(server->requestCount(), 0);
}

TEST_F(StartupSequence, StoredHideValueStays)
{
    // Both values differ from the first-launch defaults ("0" and "en"), so a start that wrote its
    // defaults over stored values would be noticed.
    seedSettings({{QStringLiteral("HideTitleAndAuthorInfo"), QStringLiteral("1")},
                  {QStringLiteral("AppleLanguage"), QStringLiteral("fr")}});
    runStartUp();
    const QVariantMap settings = savedSettings();
    EXPECT_EQ(settings.value(QStringLiteral("HideTitleAndAuthorInfo")).toString(), QStringLiteral("1"));
    EXPECT_EQ(settings.value(QStringLiteral("AppleLanguage")).toString(), QStringLiteral("fr"));
}

TEST_F(StartupSequence, CachedFilterCategories)
{
    ASSERT_TRUE(QDir().mkpath(TestSupport::dataFolder()));
    const QString path = TestSupport::dataFolder() + QStringLiteral("/filterData.json");
    const QVariantMap filters{{QStringLiteral("Grade"), QStringList{QStringLiteral("1"), QStringLiteral("2")}}};
    // The cache is written as a property list in spite of its .json name.
    ASSERT_TRUE(PropertyList::writeFile(path, filters));
    runStartUp();
    const QVariantMap loaded = FilterState::shared().dicFilterInfo();
    EXPECT_EQ(loaded.keys(), filters.keys());
    // Compared as string lists, so the result does not depend on which list type the reader stored
    // in the QVariant.
    EXPECT_EQ(loaded.value(QStringLiteral("Grade")).toStringList(),
              filters.value(QStringLiteral("Grade")).toStringList());

    // Begins a second launch from a clean state within the same test. The framework calls
    // TearDown() once more at the end, so it has to tolerate being run twice.
    TearDown();
    SetUp();
    ASSERT_TRUE(QDir().mkpath(TestSupport::dataFolder()));
    QFile damaged(path);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{not a property list");
    damaged.close();
    // An unreadable cache must not stop the launch: runStartUp() itself asserts success, and the
    // filters just stay empty.
    runStartUp();
    EXPECT_TRUE(FilterState::shared().dicFilterInfo().isEmpty());
}

TEST_F(StartupSequence, SavedUserComesFromSettingsAndKeyring)
{
    // Only the user name is seeded. The secrets go in through SavedCredentials after the first
    // start, so the second start has to fetch them from where that class put them.
    seedSettings({{userNameKey(), QStringLiteral("pupil1")}});
    runStartUp();
    // What the last sign-in saved.
    SavedCredentials::setPassword(QStringLiteral("secret"));
    SavedCredentials::setToken(QStringLiteral("tok-123"));
    restart();
    EXPECT_EQ(SessionState::shared().strUserName(), QStringLiteral("pupil1"));
    // The secrets arrive once the keyring has answered, off the main thread.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return !SessionState::shared().strPassword().isNull(); }, 30000));
    EXPECT_EQ(SessionState::shared().strPassword(), QStringLiteral("secret"));
    // The token has no wait of its own: it must be there by the time the password is.
    EXPECT_EQ(SessionState::shared().strToken(), QStringLiteral("tok-123"));
    // "credentials" is the key under which older files kept the password itself.
    EXPECT_FALSE(savedSettings().contains(QStringLiteral("credentials")));

    // A crash report carries neither the user name nor the token.
    const QString report = CrashReporter::writeReportForTesting(SIGSEGV);
    ASSERT_FALSE(report.isEmpty());
    EXPECT_TRUE(report.startsWith(CrashReporterSetup::reportFolder()));
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_FALSE(text.contains("pupil1"));
    // Also proves that real report text was read; the checks for absent texts would pass on an
    // empty file.
    EXPECT_TRUE(text.contains("SIGSEGV"));
    EXPECT_FALSE(text.contains("tok-123"));
}

// Secrets a settings file of an earlier version holds in the clear.
QVariantMap oldClearTextSettings()
{
    // The sign-on data is nested under its own name twice. Only the inner map is secret; LoginType
    // beside it has to survive the move to the keyring.
    return {{QStringLiteral("userName"), QStringLiteral("pupil1")},
            {QStringLiteral("credentials"), QStringLiteral("old-pass")},
            {QStringLiteral("token"), QStringLiteral("old-tok")},
            {QStringLiteral("SavedSSOLoginData"),
             QVariantMap{{QStringLiteral("SavedSSOLoginData"),
                          QVariantMap{{QStringLiteral("accessToken"), QStringLiteral("code-9")}}},
                         {QStringLiteral("LoginType"), 5}}}};
}

// Which of the old clear-text secrets the file still holds.
QStringList clearTextIn(const QVariantMap &file)
{
    // The names are added in a fixed order because a caller compares the result with an ordered
    // list.
    QStringList found;
    if (file.value(QStringLiteral("credentials")) == QStringLiteral("old-pass"))
        found << QStringLiteral("password");
    if (file.value(QStringLiteral("token")) == QStringLiteral("old-tok"))
        found << QStringLiteral("token");
    if (file.value(QStringLiteral("SavedSSOLoginData")).toMap().contains(QStringLiteral("SavedSSOLoginData")))
        found << QStringLiteral("sign-on code");
    return found;
}

// The delay is a global setting of CredentialStore, so the destructor puts it back to zero even
// when a failed ASSERT leaves the test early. Calling release() before that is fine, as zero is
// then merely set twice.
struct KeyringDelay
{
    explicit KeyringDelay(std::chrono::milliseconds delay) { CredentialStore::setBackendDelayForTesting(delay); }
    ~KeyringDelay() { release(); }
    void release() { CredentialStore::setBackendDelayForTesting(std::chrono::milliseconds(0)); }
};

TEST_F(StartupSequence, OldClearTextSecretsLeaveTheFileOnlyOnceTheKeyringHoldsThem)
{
    const QStringList all{QStringLiteral("password"), QStringLiteral("token"), QStringLiteral("sign-on code")};
    seedSettings(oldClearTextSettings());
    // An hour outlasts the test, so no write can be confirmed until release().
    KeyringDelay keyring(std::chrono::hours(1));
    runStartUp();
    ASSERT_TRUE(
        TestSupport::runMainUntil([&] { return SessionState::shared().strPassword() == QStringLiteral("old-pass"); }));
    EXPECT_EQ(SessionState::shared().strToken(), QStringLiteral("old-tok"));
    // The keyring has not confirmed anything yet: a crash now loses nothing.
    EXPECT_EQ(clearTextIn(savedSettings()), all);

    keyring.release();
    // Must follow release(), or the flush would face the one-hour delay. savedSettings() then
    // drains the operations queue, so the rewritten file is what gets read.
    SavedCredentials::flushPendingWrites();
    const QVariantMap file = savedSettings();
    EXPECT_TRUE(clearTextIn(file).isEmpty()) << clearTextIn(file).join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(file.value(QStringLiteral("SavedSSOLoginData")).toMap(), (QVariantMap{{QStringLiteral("LoginType"), 5}}));

    // The next start finds them in the keyring.
    restart();
    ASSERT_TRUE(
        TestSupport::runMainUntil([&] { return SessionState::shared().strPassword() == QStringLiteral("old-pass"); }));
    EXPECT_EQ(SessionState::shared().strToken(), QStringLiteral("old-tok"));
    SSOLoginData *sso = SSOLoginData::sharedInstance();
    // The sign-on data lives in an object of its own and is waited for separately, with the login
    // type as the sign that it has loaded.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return sso->loginType() == SSOLoginTypeDunmere; }));
    EXPECT_EQ(sso->dicSSOData().value_or(QVariantMap()).value(QStringLiteral("accessToken")).toString(),
              QStringLiteral("code-9"));
}

TEST_F(StartupSequence, WithoutAKeyringOldClearTextSecretsStayInTheFile)
{
    // This style starts the test binary anew for the child and runs this test up to the death
    // statement, instead of only forking a process that already has threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process finds no session bus, so no Secret Service.
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/dodizi-no-session-bus");
    // Problems are collected and turned into the exit code, since assertion failures inside the
    // child would not count in the parent.
    auto child = [this] {
        QStringList problems;
        seedSettings(oldClearTextSettings());
        runStartUp();
        // This session still has them.
        if (!TestSupport::runMainUntil(
                [&] { return SessionState::shared().strPassword() == QStringLiteral("old-pass"); }, 30000))
            problems << QStringLiteral("no password for this session");
        SavedCredentials::flushPendingWrites();
        if (!CredentialStore::isMemoryOnly())
            problems << QStringLiteral("a keyring answered");
        // The application's quit.
        ApplicationRoot::shutdown();
        // Read directly, because savedSettings() would queue work after the shutdown.
        const QStringList kept = clearTextIn(PropertyList::readDictionary(settingsPath()).value_or(QVariantMap()));
        if (kept.size() != 3)
            problems << QStringLiteral("the file lost some: kept ") + kept.join(QLatin1Char(','));
        for (const QString &problem : problems)
            fprintf(stderr, "problem: %s\n", qPrintable(problem));
        std::exit(problems.isEmpty() ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
    // qgetenv() returns an empty array for an unset variable, so that case is restored by
    // unsetting it.
    if (bus.isEmpty())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
}

TEST_F(StartupSequence, AQuitWhileTheKeyringIsSlowEndsWithinItsBound)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto child = [this] {
        // Saved secrets the start-up reads from a keyring that does not answer.
        seedSettings(
            {{userNameKey(), QStringLiteral("pupil1")},
             {QStringLiteral("KeyringEntries"), QStringList{QStringLiteral("token"), QStringLiteral("credentials")}}});
        // Set only in the child and gone with it, so no KeyringDelay is needed.
        CredentialStore::setBackendDelayForTesting(std::chrono::hours(1));
        runStartUp();
        // A secret asked for meanwhile.
        SavedCredentials::setToken(QStringLiteral("tok-new"));
        // The application's quit: the reads waiting on the operations queue
        // and the write are given up after the bound instead of holding it.
        ApplicationRoot::shutdown();
        std::exit(0);
    };
    // No time is measured: a quit that waited for the keyring would hang here for an hour. The
    // pattern requires stderr to name the token whose write was given up.
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "did not reach the keyring before quit.*\"token\"");
}

TEST(CrashReporterDeath, FatalSignalLeavesAReport)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The dying child runs this test again from the start: it finds the
    // folder through the environment it inherits.
    std::unique_ptr<QTemporaryDir> folder;
    // Only the parent creates and owns the folder. The child finds the variable set, leaves the
    // pointer null and writes into the parent's folder.
    if (qEnvironmentVariableIsEmpty("DODIZI_CRASH_TEST_DIR")) {
        folder = std::make_unique<QTemporaryDir>();
        qputenv("DODIZI_CRASH_TEST_DIR", folder->path().toUtf8());
    }
    const QString path = qEnvironmentVariable("DODIZI_CRASH_TEST_DIR");
    // If the reporter fails to start, no signal is raised, the statement returns and the death
    // check fails.
    EXPECT_DEATH(
        {
            if (CrashReporter::start(path, QStringLiteral("9.9.9")))
                std::raise(SIGSEGV);
        },
        "");
    // Lets a repeated run in this process create a folder of its own.
    qunsetenv("DODIZI_CRASH_TEST_DIR");
    const QStringList reports = QDir(path).entryList({QStringLiteral("crash-*.txt")}, QDir::Files);
    ASSERT_EQ(reports.size(), 1);
    QFile file(QDir(path).filePath(reports.first()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("Version: 9.9.9"));
    EXPECT_TRUE(text.contains("Backtrace:"));
}

struct WatchdogCase
{
    const char *value; // nullptr: not set
    double expected;   // 0: no watchdog
};

TEST_F(StartupSequence, WatchdogFromTheEnvironment)
{
    // " 3s" gives 3 because leading space and trailing text are ignored. "abc" parses to 0 and
    // "-2" to -2; neither is positive, so no watchdog starts.
    const WatchdogCase cases[] = {{"3", 3.0}, {" 3s", 3.0}, {"0", 0}, {"abc", 0}, {"-2", 0}, {nullptr, 0}};
    for (const WatchdogCase &c : cases) {
        // Without this, the watchdog left by " 3s" could still be found in the "0" case.
        AppSetup::stopWatchdog();
        if (c.value)
            qputenv("WatchdogThresholdValue", c.value);
        else
            qunsetenv("WatchdogThresholdValue");
        runStartUp();
        Watchdog *watchdog = AppSetup::mainThreadWatchdog();
        if (c.expected > 0) {
            ASSERT_NE(watchdog, nullptr) << c.value;
            EXPECT_EQ(watchdog->threshold(), c.expected);
        } else {
            EXPECT_EQ(watchdog, nullptr) << (c.value ? c.value : "(unset)");
        }
    }
    qunsetenv("WatchdogThresholdValue");
    AppSetup::stopWatchdog();
}

TEST(WatchdogThreshold, IntegerAtTheStartOfTheText)
{
    EXPECT_EQ(AppSetup::watchdogThresholdFromText("3"), 3);
    EXPECT_EQ(AppSetup::watchdogThresholdFromText("  12abc"), 12);
    EXPECT_EQ(AppSetup::watchdogThresholdFromText("+4"), 4);
    EXPECT_EQ(AppSetup::watchdogThresholdFromText("-2"), -2);
    EXPECT_EQ(AppSetup::watchdogThresholdFromText("abc"), 0);
    EXPECT_EQ(AppSetup::watchdogThresholdFromText(""), 0);
    // Too large for 64 bits: the result stops at the maximum instead of wrapping or becoming 0.
    EXPECT_EQ(AppSetup::watchdogThresholdFromText("99999999999999999999999"), std::numeric_limits<qint64>::max());
}

TEST(MainThreadWatchdog, NoticesABlockedMainQueue)
{
    // Declared before the watchdog and so destroyed after it, because the callback refers to this
    // promise.
    std::promise<double> stalled;
    auto noticed = stalled.get_future();
    Watchdog watchdog(0.2, [&stalled](double seconds) {
        // A promise takes one value only, and a second set_value() would throw if the stall were
        // reported again.
        static std::once_flag once;
        std::call_once(once, [&] { stalled.set_value(seconds); });
    });
    // Hold the main thread (this one) without running its queue until the
    // watchdog has noticed, or give up at the deadline.
    ASSERT_EQ(noticed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // The reported stall can't be shorter than the 0.2 s threshold that triggers it.
    EXPECT_GE(noticed.get(), 0.2);
    EXPECT_GE(watchdog.stallCount(), 1);
    EXPECT_TRUE(watchdog.description().contains(QStringLiteral("0.2")));
}

} // namespace
