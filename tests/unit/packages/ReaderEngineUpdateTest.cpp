// The reader engine update's reading of the server's texts.
#include "core/packages/ReaderEngineUpdate.h"
#include "core/services/ServiceReply.h"
#include "core/services/TenantHosts.h"
#include "core/services/WebServices.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

// Checks how the reader engine update turns version texts, a server reply and a package path into
// values to use or refuse. The helper wraps a text in a response with status 200 and reads it
// under the envelope name the replies carry, so the code in the cases is the one inside the JSON.
// Each test walks a table and prints the failing input. The address test also depends on shared
// settings, which it fills before its cases and clears afterwards.
ServiceReply json(const char *text)
{
    return ServiceReply::read(ServiceResponseInformation{QByteArray(text), URLResponse{200, {}}, std::nullopt},
                              QStringLiteral("downloadServiceResponse"));
}

} // namespace

TEST(ReaderEngineUpdateTest, VersionsHaveTwoDecimals)
{
    const struct
    {
        // The result is padded or cut to two decimals: 52.9 gains a zero, 101.45.7 loses its third
        // part, and text without a number gives 0.00.
        const char *installed, *sent;
    } sent[] = {{"52.9", "52.90"}, {"101.4", "101.40"}, {"101.45.7", "101.45"}, {"abc", "0.00"}, {"", "0.00"}};
    for (const auto &c : sent)
        EXPECT_EQ(ReaderEngineUpdate::requestVersion(QString::fromLatin1(c.installed)), QLatin1String(c.sent))
            << c.installed;
    const struct
    {
        // Leading capital V's are dropped, even two of them, but a lower-case v stays and makes
        // the text unreadable as a number. The value must be a string: the number 102.5 gives
        // 0.00.
        QVariant announced;
        const char *read;
    } announced[] = {{QStringLiteral("V102.5"), "102.50"},
                     {QStringLiteral("v102.5"), "0.00"},
                     {QStringLiteral("VV103"), "103.00"},
                     {QVariant(), "0.00"},
                     {QVariant(102.5), "0.00"}};
    for (const auto &c : announced)
        EXPECT_EQ(ReaderEngineUpdate::announcedVersion(c.announced), QLatin1String(c.read))
            << c.announced.toString().toStdString();
}

TEST(ReaderEngineUpdateTest, OnlyACode200EnvelopeIsUsable)
{
    const struct
    {
        const char *reply;
        bool usable, downloadable;
        // A usable reply without a path reads as the text "(null)". For refused replies this
        // column is not compared.
        const char *path;
    } cases[] = {
        {R"({"downloadServiceResponse":{"code":200,"isDownloadable":true,"readerPath":"https://h/p.zip"}})", true, true,
         "https://h/p.zip"},
        {R"({"downloadServiceResponse":{"code":"200"}})", true, false, "(null)"},
        {R"({"downloadServiceResponse":{"code":201,"isDownloadable":true}})", false, false, ""},
        {R"({"downloadServiceResponse":{"isDownloadable":true}})", false, false, ""},
        {R"({"downloadServiceResponse":"code 200"})", false, false, ""},
        {R"([{"downloadServiceResponse":{"code":200}}])", false, false, ""},
        {R"({"downloadServiceResponse":{"code":200,"isDownloadable":"true"}})", true, false, "(null)"},
    };
    for (const auto &c : cases) {
        const std::optional<ReaderEngineUpdate::Reply> read = ReaderEngineUpdate::readReply(json(c.reply));
        ASSERT_EQ(read.has_value(), c.usable) << c.reply;
        // A refused reply holds no value, so its fields must not be read.
        if (!read)
            continue;
        EXPECT_EQ(read->downloadable, c.downloadable) << c.reply;
        EXPECT_EQ(read->readerPath, QLatin1String(c.path)) << c.reply;
    }
}

// Where a package may come from, and the address fetched.
TEST(ReaderEngineUpdateTest, PackageAddressIsOnTheTenantOrAStorageHost)
{
    // Scheme, host and port all count: with this address, plain http and port 8443 are refused.
    WebServices::singletonInstance()->strServerURL().set(QStringLiteral("https://tenant.example"));
    SettingsStore::shared().dicParseXMLElements().setValue(QLatin1String(PathConfigKeys::kStorageHosts),
                                                           QStringLiteral("cdn.example"));
    const struct
    {
        const char *path;
        // A space is encoded once, and an existing %20 does not become %2520.
        const char *fetched; // empty: refused
    } cases[] = {
        {"https://tenant.example/packages/ostrel.zip", "https://tenant.example/packages/ostrel.zip"},
        {"https://cdn.example/ostrel.zip", "https://cdn.example/ostrel.zip"},
        {"https://tenant.example/a b.zip", "https://tenant.example/a%20b.zip"},
        {"https://tenant.example/a%20b.zip", "https://tenant.example/a%20b.zip"},
        {"http://tenant.example/ostrel.zip", ""},
        {"https://other.example/ostrel.zip", ""},
        {"https://tenant.example:8443/ostrel.zip", ""},
        {"https://user:pw@tenant.example/ostrel.zip", ""},
        {"ftp://tenant.example/ostrel.zip", ""},
        {"(null)", ""},
        {"", ""},
    };
    for (const auto &c : cases) {
        const QUrl url = ReaderEngineUpdate::packageAddress(QString::fromLatin1(c.path));
        // A refused address becomes a null string, which equals the empty one in the table. The
        // fully encoded form keeps %20 visible.
        EXPECT_EQ(url.isValid() ? url.toString(QUrl::FullyEncoded) : QString(), QLatin1String(c.fetched)) << c.path;
    }
    EXPECT_EQ(TenantHosts::packageHosts(),
              (QStringList{QStringLiteral("tenant.example"), QStringLiteral("cdn.example")}));
    // The checks above do not end the test when they fail, so this cleanup still runs and later
    // tests do not inherit these hosts.
    SettingsStore::shared().dicParseXMLElements().remove(QLatin1String(PathConfigKeys::kStorageHosts));
    WebServices::singletonInstance()->strServerURL().set(QString());
}
