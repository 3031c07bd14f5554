// Where the token and the packages may go: the tenant's own server or a listed
// storage host, over https (or loopback http under the start-up switch).
#include "core/services/TenantHosts.h"
#include "core/services/WebServices.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

class TenantHostsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestSupport::resetAppState();
        SettingsStore::shared().dicParseXMLElements().setValue(QLatin1String(PathConfigKeys::kAllowLoopbackHttp),
                                                               QStringLiteral("true"));
        SettingsStore::shared().dicParseXMLElements().setValue(QLatin1String(PathConfigKeys::kStorageHosts),
                                                               QStringLiteral("cdn.example, localhost"));
    }
    void TearDown() override
    {
        SettingsStore::shared().dicParseXMLElements().remove(QLatin1String(PathConfigKeys::kAllowLoopbackHttp));
        SettingsStore::shared().dicParseXMLElements().remove(QLatin1String(PathConfigKeys::kStorageHosts));
        WebServices::singletonInstance()->strServerURL().set(QString());
    }
    static void setServer(const char *server)
    {
        WebServices::singletonInstance()->strServerURL().set(QString::fromUtf8(server));
    }
};

} // namespace

// The rows marked "was" read differently before the three callers shared
// this one check: "packages" for the player packages and the reader engine,
// "token" for the product download's token.
TEST_F(TenantHostsTest, TenantServerOrListedStorageHostOverASafeScheme)
{
    const struct
    {
        const char *server;
        const char *url;
        bool allowed;
    } cases[] = {
        {"https://tenant.example", "https://tenant.example/p.zip", true},
        {"https://tenant.example", "HTTPS://Tenant.EXAMPLE/p.zip", true},
        // was refused for packages: the default port written out on either side
        {"https://tenant.example", "https://tenant.example:443/p.zip", true},
        {"https://tenant.example:443", "https://tenant.example/p.zip", true},
        {"http://127.0.0.1", "http://127.0.0.1:80/p.zip", true},
        {"https://tenant.example", "https://tenant.example:8443/p.zip", false},
        {"https://tenant.example", "https://other.example/p.zip", false},
        {"https://tenant.example", "https://tenant.example.other.example/p.zip", false},
        // was given the token: user information
        {"https://tenant.example", "https://user:pw@tenant.example/p.zip", false},
        {"https://tenant.example", "https://user@cdn.example/p.zip", false},
        // was given the token: the tenant's port over the other scheme
        {"https://127.0.0.1:8443", "http://127.0.0.1:8443/p.zip", false},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/p.zip", true},
        // plain http only to loopback, whatever the lists say
        {"http://tenant.example", "http://tenant.example/p.zip", false},
        {"https://tenant.example", "http://cdn.example/p.zip", false},
        {"https://tenant.example", "ftp://tenant.example/p.zip", false},
        // a storage host on any port, its name in any case
        {"https://tenant.example", "https://CDN.example:8443/p.zip", true},
        {"https://tenant.example", "http://localhost:9/p.zip", true},
        {"", "https://cdn.example/p.zip", true},
        {"", "https://tenant.example/p.zip", false},
        {"https://bücher.de", "https://xn--bcher-kva.de/p.zip", true},
        {"https://tenant.example", "", false},
        {"https://tenant.example", "/p.zip", false},
    };
    for (const auto &c : cases) {
        setServer(c.server);
        EXPECT_EQ(TenantHosts::isTenantOrStorageAddress(QUrl(QString::fromUtf8(c.url))), c.allowed)
            << c.server << " " << c.url;
    }
}

TEST_F(TenantHostsTest, PackageHostsAreTheTenantsFirstThenTheStorageHosts)
{
    const struct
    {
        const char *server;
        QStringList hosts;
    } cases[] = {
        {"https://Tenant.example:443",
         {QStringLiteral("tenant.example"), QStringLiteral("cdn.example"), QStringLiteral("localhost")}},
        {"", {QStringLiteral("cdn.example"), QStringLiteral("localhost")}},
        // As the transfer compares them: the tenant's name in its ASCII form.
        {"https://bücher.de",
         {QStringLiteral("xn--bcher-kva.de"), QStringLiteral("cdn.example"), QStringLiteral("localhost")}},
    };
    for (const auto &c : cases) {
        setServer(c.server);
        EXPECT_EQ(TenantHosts::packageHosts(), c.hosts) << c.server;
        EXPECT_EQ(TenantHosts::tenantServer().isValid(), *c.server != '\0') << c.server;
    }
}
