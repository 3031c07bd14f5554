#include "platform/CredentialStore.h"
#include "platform/SerialQueue.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QStringList>
#include <QUuid>

#include <QCoreApplication>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>

namespace {

using CredentialStore::Location;
using namespace std::chrono_literals;

QString uniqueKey(const char *prefix)
{
    return QString::fromLatin1(prefix) + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The test command runs inside a D-Bus session with an unlocked keyring:
// there the secrets must really reach it.
bool keyringExpected()
{
    return qEnvironmentVariable("DODIZI_EXPECT_KEYRING") == QLatin1String("1");
}

// Collects the log lines of the test.
class LogCapture
{
public:
    LogCapture() { s_previous = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() { qInstallMessageHandler(s_previous); }
    static QString text()
    {
        QMutexLocker lock(&s_mutex);
        return s_lines.join(QLatin1Char('\n'));
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        {
            QMutexLocker lock(&s_mutex);
            s_lines << message;
        }
        s_previous(type, context, message);
    }
    static inline QtMessageHandler s_previous = nullptr;
    static inline QMutex s_mutex;
    static inline QStringList s_lines;
};

// Quit closes the store for the rest of the process, so each quit runs in a
// child process of its own (a death test that exits). The child keeps its
// secrets under a service name the parent can read afterwards, as the next
// start of the application would.
QString quitServiceName()
{
    if (qEnvironmentVariableIsEmpty("DODIZI_QUIT_TEST_SERVICE"))
        qputenv("DODIZI_QUIT_TEST_SERVICE", uniqueKey("dodizi-quit-").toUtf8());
    return qEnvironmentVariable("DODIZI_QUIT_TEST_SERVICE");
}

// In the child: runs the quit and exits with 0 when it found no problem.
[[noreturn]] void quitInChild(const QString &service, const std::function<QStringList()> &quit)
{
    CredentialStore::setServiceName(service);
    const QStringList problems = quit();
    for (const QString &problem : problems)
        fprintf(stderr, "problem: %s\n", qPrintable(problem));
    std::exit(problems.isEmpty() ? 0 : 1);
}

// Back in the parent: its own keyring entries again.
void endQuitTest()
{
    qunsetenv("DODIZI_QUIT_TEST_SERVICE");
    CredentialStore::setServiceName(QStringLiteral("dodizi-tests-%1").arg(QCoreApplication::applicationPid()));
}

} // namespace

TEST(CredentialStore, StoresReadsAndRemovesSecrets)
{
    const QString key = uniqueKey("test-");
    EXPECT_FALSE(CredentialStore::read(key).has_value());
    const Result<Location> stored = CredentialStore::store(key, QStringLiteral("s3cret ünïcode"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(CredentialStore::read(key).value_or(QString()), QStringLiteral("s3cret ünïcode"));
    ASSERT_TRUE(CredentialStore::store(key, QStringLiteral("changed")));
    EXPECT_EQ(CredentialStore::read(key).value_or(QString()), QStringLiteral("changed"));
    CredentialStore::remove(key);
    EXPECT_FALSE(CredentialStore::read(key).has_value());
    EXPECT_FALSE(CredentialStore::store(QString(), QStringLiteral("x")));
    if (keyringExpected()) {
        EXPECT_EQ(*stored, Location::Keyring);
        EXPECT_FALSE(CredentialStore::isMemoryOnly());
    }
}

TEST(CredentialStore, WorksFromAnyThread)
{
    // Callers sit on the main thread and on several serial queues; the
    // keyring must answer all of them (a hang would end in memory-only mode).
    const QString key = uniqueKey("thread-");
    SerialQueue first(QStringLiteral("test.keyring.a"));
    SerialQueue second(QStringLiteral("test.keyring.b"));
    std::optional<QString> absent = QStringLiteral("unset");
    std::optional<QString> present;
    bool stored = false;
    TestSupport::runOnQueue(first, [&] { absent = CredentialStore::read(key); });
    TestSupport::runOnQueue(second, [&] { stored = bool(CredentialStore::store(key, QStringLiteral("v"))); });
    TestSupport::runOnQueue(first, [&] { present = CredentialStore::read(key); });
    EXPECT_FALSE(absent.has_value());
    EXPECT_TRUE(stored);
    EXPECT_EQ(present.value_or(QString()), QStringLiteral("v"));
    TestSupport::runOnQueue(second, [&] { CredentialStore::remove(key); });
    EXPECT_FALSE(CredentialStore::read(key).has_value());
    if (keyringExpected()) {
        EXPECT_FALSE(CredentialStore::isMemoryOnly());
    }
}

TEST(CredentialStore, QueuedCallsKeepTheirOrderAndSayWhereTheSecretWent)
{
    const QString key = uniqueKey("queued-");
    std::mutex mutex;
    std::vector<std::optional<Location>> outcomes;
    auto record = [&](const Result<Location> &result) {
        std::lock_guard lock(mutex);
        outcomes.push_back(result ? std::optional(*result) : std::nullopt);
    };
    CredentialStore::storeLater(key, QStringLiteral("first"), record);
    CredentialStore::removeLater(key);
    CredentialStore::storeLater(key, QStringLiteral("last"), record);
    // A read waits behind every call asked for before it.
    EXPECT_EQ(CredentialStore::read(key).value_or(QString()), QStringLiteral("last"));
    CredentialStore::removeLater(key);
    CredentialStore::waitForPending();
    EXPECT_FALSE(CredentialStore::read(key).has_value());
    std::lock_guard lock(mutex);
    ASSERT_EQ(outcomes.size(), 2u);
    if (keyringExpected()) {
        EXPECT_EQ(outcomes[0], Location::Keyring);
        EXPECT_EQ(outcomes[1], Location::Keyring);
    }
}

TEST(CredentialStoreQuit, WaitsForASlowKeyring)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString service = quitServiceName();
    const QString key = QStringLiteral("slow");
    EXPECT_EXIT(quitInChild(service,
                            [&] {
                                QStringList problems;
                                std::atomic<int> where{-1};
                                // A keyring that takes a while, but less than quit waits for it.
                                CredentialStore::setBackendDelayForTesting(300ms);
                                CredentialStore::storeLater(key, QStringLiteral("kept"), [&](const auto &result) {
                                    where = result ? int(*result) : -2;
                                });
                                if (!CredentialStore::shutdown(60s))
                                    problems << QStringLiteral("shutdown gave up");
                                const int expected = int(keyringExpected() ? Location::Keyring : Location::Memory);
                                if (where != expected)
                                    problems << QStringLiteral("stored in %1").arg(where.load());
                                // Closed: later calls use memory only and return at once.
                                if (!CredentialStore::isMemoryOnly() ||
                                    CredentialStore::store(key, QStringLiteral("later")).valueOr(Location::Keyring) !=
                                        Location::Memory)
                                    problems << QStringLiteral("still open after shutdown");
                                return problems;
                            }),
                ::testing::ExitedWithCode(0), "");
    // What the next start finds in the keyring.
    CredentialStore::setServiceName(service);
    if (keyringExpected()) {
        EXPECT_EQ(CredentialStore::read(key).value_or(QString()), QStringLiteral("kept"));
    }
    CredentialStore::remove(key);
    endQuitTest();
}

TEST(CredentialStoreQuit, GivesUpOnAKeyringThatDoesNotAnswer)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString service = quitServiceName();
    const QString stuck = QStringLiteral("stuck"), waiting = QStringLiteral("waiting"),
                  removed = QStringLiteral("removed");
    EXPECT_EXIT(
        quitInChild(service,
                    [&] {
                        QStringList problems;
                        LogCapture log;
                        if (!CredentialStore::store(removed, QStringLiteral("old")))
                            problems << QStringLiteral("first store failed");
                        std::atomic<int> stuckWhere{-1}, waitingWhere{-1};
                        CredentialStore::setBackendDelayForTesting(std::chrono::hours(1));
                        CredentialStore::storeLater(stuck, QStringLiteral("secret-one"), [&](const auto &result) {
                            stuckWhere = result ? int(*result) : -2;
                        });
                        CredentialStore::storeLater(waiting, QStringLiteral("secret-two"), [&](const auto &result) {
                            waitingWhere = result ? int(*result) : -2;
                        });
                        CredentialStore::removeLater(removed);
                        // Returns after the bounded wait instead of hanging.
                        if (CredentialStore::shutdown(200ms))
                            problems << QStringLiteral("shutdown says the keyring answered");
                        // Nothing is lost silently: both are held for the rest of the session…
                        if (stuckWhere != int(Location::Memory) || waitingWhere != int(Location::Memory))
                            problems << QStringLiteral("not told they stay in memory");
                        if (CredentialStore::read(stuck) != QStringLiteral("secret-one") ||
                            CredentialStore::read(waiting) != QStringLiteral("secret-two") ||
                            CredentialStore::read(removed).has_value())
                            problems << QStringLiteral("memory does not hold the latest values");
                        // … and logged by key, never with the secret.
                        const QString text = LogCapture::text();
                        for (const QString &key : {stuck, waiting, removed}) {
                            if (!text.contains(QLatin1Char('"') + key + QLatin1Char('"')))
                                problems << QStringLiteral("no log line for ") + key;
                        }
                        if (text.contains(QStringLiteral("secret-")))
                            problems << QStringLiteral("a secret was logged");
                        return problems;
                    }),
        ::testing::ExitedWithCode(0), "");
    // The keyring never got them, nor the removal; the child's log said so.
    CredentialStore::setServiceName(service);
    if (keyringExpected()) {
        EXPECT_FALSE(CredentialStore::read(stuck).has_value());
        EXPECT_FALSE(CredentialStore::read(waiting).has_value());
        EXPECT_EQ(CredentialStore::read(removed).value_or(QString()), QStringLiteral("old"));
    }
    CredentialStore::remove(removed);
    endQuitTest();
}
