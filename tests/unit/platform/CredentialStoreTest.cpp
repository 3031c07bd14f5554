#include "platform/CredentialStore.h"
#include "platform/SerialQueue.h"

#include <gtest/gtest.h>

#include <QUuid>

TEST(CredentialStore, StoresReadsAndRemovesSecrets)
{
    const QString key = QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    EXPECT_FALSE(CredentialStore::read(key).has_value());
    ASSERT_TRUE(CredentialStore::store(key, QStringLiteral("s3cret ünïcode")));
    EXPECT_EQ(CredentialStore::read(key).value_or(QString()), QStringLiteral("s3cret ünïcode"));
    ASSERT_TRUE(CredentialStore::store(key, QStringLiteral("changed")));
    EXPECT_EQ(CredentialStore::read(key).value_or(QString()), QStringLiteral("changed"));
    CredentialStore::remove(key);
    EXPECT_FALSE(CredentialStore::read(key).has_value());
    // The test command runs inside a D-Bus session with an unlocked keyring:
    // there the secrets must really reach it.
    if (qEnvironmentVariable("DODIZI_EXPECT_KEYRING") == QLatin1String("1")) {
        EXPECT_FALSE(CredentialStore::isMemoryOnly());
    }
}

TEST(CredentialStore, WorksFromAnyThread)
{
    // Callers sit on the main thread and on several serial queues; the
    // keyring must answer all of them (a hang would end in memory-only mode).
    const QString key = QStringLiteral("thread-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    SerialQueue first(QStringLiteral("test.keyring.a"));
    SerialQueue second(QStringLiteral("test.keyring.b"));
    std::optional<QString> absent = QStringLiteral("unset");
    std::optional<QString> present;
    first.sync([&] { absent = CredentialStore::read(key); });
    second.sync([&] { ASSERT_TRUE(CredentialStore::store(key, QStringLiteral("v"))); });
    first.sync([&] { present = CredentialStore::read(key); });
    EXPECT_FALSE(absent.has_value());
    EXPECT_EQ(present.value_or(QString()), QStringLiteral("v"));
    second.sync([&] { CredentialStore::remove(key); });
    EXPECT_FALSE(CredentialStore::read(key).has_value());
    if (qEnvironmentVariable("DODIZI_EXPECT_KEYRING") == QLatin1String("1")) {
        EXPECT_FALSE(CredentialStore::isMemoryOnly());
    }
}
