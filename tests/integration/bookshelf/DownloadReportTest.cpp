// The download-completed report reaches the configuration host with its seven
// fields, without a token when none is saved, and not at all offline.
#include "DownloadFlowFixture.h"

#include "core/bookshelf/BookDownloadCompletionServices.h"

namespace {

using DownloadReport = DownloadFlowFixture;

} // namespace

// The report is sent asynchronously, so each half runs the main loop until the expected number of
// reports has arrived before reading one.
TEST_F(DownloadReport, SevenFieldsWithATokenAndNoTokenFieldWithoutOne)
{
    SessionState::shared().setDeviceUniqueID(QStringLiteral("device-1"));
    // The plus and slash are there because form or query encoding would change them if they were
    // not escaped: a bare plus decodes to a space. The token must come back exactly as it was set.
    SessionState::shared().setStrToken(QStringLiteral("to+ken/1"));
    BookDownloadCompletionServices().bookDownloadCompleted(QStringLiteral("7"));
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return reports().size() == 1; }));

    const QVariantMap object = reports().first().value(QStringLiteral("object")).toMap();
    // A QVariantMap returns its keys in ascending order, so the expected list has to stay
    // alphabetical.
    EXPECT_EQ(object.keys(),
              (QStringList{QStringLiteral("appId"), QStringLiteral("deviceType"), QStringLiteral("downloadStatus"),
                           QStringLiteral("productId"), QStringLiteral("tenantName"), QStringLiteral("token"),
                           QStringLiteral("uuid")}));
    EXPECT_EQ(object.value(QStringLiteral("token")), QStringLiteral("to+ken/1"));
    EXPECT_EQ(object.value(QStringLiteral("productId")), QStringLiteral("7"));
    EXPECT_EQ(object.value(QStringLiteral("downloadStatus")), QStringLiteral("COMPLETED"));
    EXPECT_EQ(object.value(QStringLiteral("deviceType")), QStringLiteral("mac"));
    EXPECT_EQ(object.value(QStringLiteral("uuid")), QStringLiteral("device-1"));
    EXPECT_EQ(object.value(QStringLiteral("tenantName")), WebServices::singletonInstance()->strTenantID().get());

    // The session state is shared, so the first token stays set until it is cleared here. Seven
    // fields less the token leave six.
    SessionState::shared().setStrToken(QString());
    BookDownloadCompletionServices().bookDownloadCompleted(QStringLiteral("8"));
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return reports().size() == 2; }));
    const QVariantMap second = reports().last().value(QStringLiteral("object")).toMap();
    EXPECT_FALSE(second.contains(QStringLiteral("token")));
    EXPECT_EQ(second.size(), 6);
    EXPECT_EQ(second.value(QStringLiteral("uuid")), QStringLiteral("device-1"));
}

TEST_F(DownloadReport, OfflineNothingIsSent)
{
    Reachability::setForcedOffline(true);
    BookDownloadCompletionServices().bookDownloadCompleted(QStringLiteral("7"));
    // A report that is not sent gives nothing to wait for. The queues are drained first, so that
    // the count of 0 does not merely come too early.
    settleQueues();
    settleQueues();
    EXPECT_EQ(demo->requestCount(QLatin1String(BookDownloadCompletionServices::kPath)), 0);
}
