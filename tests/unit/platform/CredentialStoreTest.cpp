#include "platform/CredentialStore.h"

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
