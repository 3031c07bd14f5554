/*
 * Checks which hosts get UseVerifiedTrust from the shared SelfSignedCert object and which get
 * CancelAuthenticationChallenge. The host list comes from the settings, so a test that needs one
 * stores it before asking for the object. The hosts put on a request by requestWithPolicy() have
 * to agree with the answers of dispositionForHost(). TearDown releases the object, so the next
 * test starts with a new one.
 */
#include "core/services/SelfSignedCert.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

void setStorageHosts(const QVariant &value)
{
    SettingsStore::shared().dicParseXMLElements().setValue(QLatin1String(PathConfigKeys::kStorageHosts), value);
}

class SelfSignedCertTest : public ::testing::Test
{
protected:
    void SetUp() override { TestSupport::resetAppState(); }
    void TearDown() override { SelfSignedCert::releaseSingletonInstance(); }
};

} // namespace

TEST_F(SelfSignedCertTest, TrustGoesOnlyToTheListedHostsSpeltExactly)
{
    // Spaces, commas and a tab separate the names. The spaces at both ends must not produce an
    // empty entry, which the row with the empty host would match.
    setStorageHosts(QStringLiteral(" storage.example.com, cdn.example.net\ts3.amazonaws.com "));
    using D = SelfSignedCert::Disposition;
    const struct
    {
        const char *host;
        D expected;
    } cases[] = {
        {"storage.example.com", D::UseVerifiedTrust},
        {"cdn.example.net", D::UseVerifiedTrust},
        {"s3.amazonaws.com", D::UseVerifiedTrust},
        {"Storage.example.com", D::CancelAuthenticationChallenge},
        {"eu.storage.example.com", D::CancelAuthenticationChallenge},
        {"storage.example.com.evil.org", D::CancelAuthenticationChallenge},
        {"127.0.0.1", D::CancelAuthenticationChallenge},
        {"", D::CancelAuthenticationChallenge},
    };
    const auto delegate = SelfSignedCert::singletonInstance();
    for (const auto &c : cases)
        EXPECT_EQ(delegate->dispositionForHost(QString::fromLatin1(c.host)), c.expected) << c.host;
    EXPECT_EQ(delegate->requestWithPolicy(HttpRequest{}).tlsHosts,
              (QStringList{QStringLiteral("storage.example.com"), QStringLiteral("cdn.example.net"),
                           QStringLiteral("s3.amazonaws.com")}));
}

TEST_F(SelfSignedCertTest, WithoutAListNoHostIsTrusted)
{
    // An invalid value stands for a list that is not configured.
    setStorageHosts(QVariant());
    const auto delegate = SelfSignedCert::singletonInstance();
    EXPECT_EQ(delegate->dispositionForHost(QStringLiteral("s3.amazonaws.com")),
              SelfSignedCert::Disposition::CancelAuthenticationChallenge);
    EXPECT_EQ(delegate->requestWithPolicy(HttpRequest{}).tlsHosts, QStringList{});
}

TEST_F(SelfSignedCertTest, OneSharedObjectUntilReleased)
{
    const auto first = SelfSignedCert::singletonInstance();
    EXPECT_EQ(SelfSignedCert::singletonInstance(), first);
    // The fixture's TearDown relies on this release making the next call return a new object.
    SelfSignedCert::releaseSingletonInstance();
    EXPECT_NE(SelfSignedCert::singletonInstance(), first);
}
