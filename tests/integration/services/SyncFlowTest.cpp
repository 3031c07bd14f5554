// A synchronisation against the demo tenant: the sign-in chain run again for
// the signed-in user, and what the shelf looks like after it, whether it
// succeeds or fails.
#include "ChainScreens.h"
#include "ServicesFixture.h"

#include "DemoCatalogue.h"
#include "DemoTenant.h"
#include "DemoUsers.h"

#include "core/bookshelf/BookshelfManager.h"
#include "core/notifications/NotificationServices.h"
#include "core/services/PackageChecks.h"
#include "core/services/ServiceResponseCode.h"
#include "core/services/SyncManager.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/ui/UiServices.h"
#include "core/util/LocalizedStrings.h"
#include "platform/Reachability.h"
#include "support/DemoServicePaths.h"
#include "support/FakeClock.h"
#include "support/ForwardingShelf.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>

#include <atomic>
#include <functional>

namespace {

using DemoServicePaths::kTokenPath;
const QString kFiltersPath = QStringLiteral("/services/common/getFiltersUsingToken.json");
using DemoServicePaths::kLinksPath;
const QString kCataloguePath = QStringLiteral("/services/catalog/productdetaillist.json");
using DemoServicePaths::kAssignedPath;
using DemoServicePaths::kValidationPath;

// Every leaf of the value replaced; objects and arrays keep their shape.
QJsonValue mapLeaves(const QJsonValue &value, const std::function<QJsonValue(const QJsonValue &)> &leaf)
{
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = mapLeaves(it.value(), leaf);
        return object;
    }
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue &element : value.toArray())
            array.append(mapLeaves(element, leaf));
        return array;
    }
    return leaf(value);
}

QJsonValue otherType(const QJsonValue &value)
{
    if (value.isString())
        return 12345;
    if (value.isDouble())
        return QStringLiteral("x");
    if (value.isBool())
        return QStringLiteral("maybe");
    return value;
}

class SyncFlow : public ServicesFixture
{
protected:
    void SetUp() override
    {
        ServicesFixture::SetUp();
        ui.showSignIn();
        // The Corvel player check stands for the package checks that end a
        // synchronisation; it records whether one was running then.
        DemoTenant::setFeatureVisibility(demo.server(), QStringLiteral("CorvelVisibility"), true);
        packageChecks().getCorvelPlayer = [this](PackageChecks::Completion done) {
            syncingAtPackageChecks << SessionState::shared().isSynchingInProgress();
            done(true);
        };
    }

    void TearDown() override
    {
        Reachability::setForcedOffline(false);
        TestSupport::processMainQueue();
        ServicesFixture::TearDown();
    }

    static QStringList shelf() { return BookshelfManager::singletonInstance()->bookShelfProductIDList().get(); }

    // A sign-in or synchronisation of a large library: the whole test takes
    // 19 s alone in a sanitizer build, 40 s on two cores busy with other
    // tests, more on a busier machine; the test program's time limit (120 s)
    // bounds the whole.
    static constexpr int kLargeChainMs = 100000;

    // Signs the pupil in through the chain and waits for its end.
    void signIn(int products = 3)
    {
        auto ended = std::make_shared<std::atomic<int>>(0);
        sessionDependencies().loginWithUsername(QStringLiteral("pupil"), QStringLiteral("demo123"), 1,
                                                [ended](bool signedIn) { *ended = signedIn ? 1 : -1; });
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return *ended != 0; }, kLargeChainMs));
        ASSERT_EQ(*ended, 1);
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return shelf().size() == products; }, kLargeChainMs));
        // The sign-in's notification counts and list land in the saved settings
        // on their own time; the tests compare the settings after they have.
        ASSERT_TRUE(TestSupport::runMainUntil(
            [] {
                const QVariantMap saved = savedSettingsFile();
                return saved.contains(QStringLiteral("CurrentUpdatesCount")) &&
                       saved.contains(QString::fromLatin1(NotificationServices::kResponseKey));
            },
            10000));
        Queues::shared().operationsQueue().drain();
        TestSupport::processMainQueue();
        ui.alertRequests.clear();
        syncingAtPackageChecks.clear();
        demo->resetRequestCounts();
    }

    bool syncEnded() const { return !SessionState::shared().isSynchingInProgress(); }

    QStringList alertMessages() const { return ui.alertMessages(); }

    ChainUi ui;
    QList<bool> syncingAtPackageChecks;
};

TEST_F(SyncFlow, WithAValidTokenTheLibraryIsRefetchedAndRefilledWithoutATokenRequest)
{
    ASSERT_NO_FATAL_FAILURE(signIn());
    FakeClock clock;
    // Downloads under way, whose cancellations are only recorded.
    struct RecordingShelf : ForwardingShelf
    {
        QStringList productsDownloading() override { return {QStringLiteral("102"), QStringLiteral("103")}; }
        QStringList readerThemesDownloading() override { return {QStringLiteral("7")}; }
        void cancelDownloadZipFile(const QString &id, const QString &type) override
        {
            cancelled << QStringLiteral("%1:%2:%3").arg(id, type).arg(shelf().size());
        }
        void cancelDownloadReaderThemeZipFile(const QString &id) override
        {
            cancelled << QStringLiteral("theme %1:%2").arg(id).arg(shelf().size());
        }
        QStringList cancelled;
    } recording;

    SyncManager::beginSyncOperation();
    // The listed downloads are cancelled while the shelf is still full; then it is emptied.
    EXPECT_EQ(recording.cancelled, (QStringList{QStringLiteral("102:MANUAL:3"), QStringLiteral("103:MANUAL:3"),
                                                QStringLiteral("theme 7:3")}));
    EXPECT_TRUE(shelf().isEmpty());
    EXPECT_EQ(
        SettingsStore::shared().dicAppSettings().value(QString::fromLatin1(SettingsKeys::kSyncDateTime)).toDateTime(),
        clock.now());

    ASSERT_TRUE(TestSupport::runMainUntil([&] { return syncEnded(); }, 30000));
    EXPECT_TRUE(TestSupport::runMainUntil([] { return shelf().size() == 3; }, 10000));
    EXPECT_EQ(demo->requestCount(kTokenPath), 0);
    EXPECT_GE(demo->requestCount(kFiltersPath), 1);
    EXPECT_GE(demo->requestCount(kLinksPath), 1);
    EXPECT_GE(demo->requestCount(kCataloguePath), 1);
    EXPECT_TRUE(alertMessages().isEmpty()) << alertMessages().join(u'|').toStdString();
    // It ended when the package checks did, not before.
    EXPECT_EQ(syncingAtPackageChecks, QList<bool>{true});
    // Its start time is on disk.
    EXPECT_EQ(savedSettingsFile().value(QString::fromLatin1(SettingsKeys::kSyncDateTime)).toDateTime(), clock.now());
}

// A class's library: a sign-in stores 2,000 products and both their pictures,
// and the sync after it finds them all on disk, with their stored versions.
// Neither uses the database on the main thread (which fails the test where it
// happens), so the application's log has no such line.
TEST_F(SyncFlow, ALargeLibrarysSignInAndSyncLeaveTheMainThreadFreeOfTheDatabase)
{
    constexpr int kProducts = 2000;
    DemoCatalogue::setSize(demo.server(), kProducts, QStringLiteral("pupil"));
    static QMutex linesMutex;
    static QStringList mainThreadLines;
    mainThreadLines.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
            if (message.contains(QLatin1String("SQLite on the main thread"))) {
                const QMutexLocker lock(&linesMutex);
                mainThreadLines << message;
            }
        });
    ASSERT_NO_FATAL_FAILURE(signIn(kProducts));
    SyncManager::beginSyncOperation();
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return syncEnded(); }, kLargeChainMs));
    EXPECT_TRUE(TestSupport::runMainUntil([] { return shelf().size() == kProducts; }, kLargeChainMs));
    Queues::shared().databaseQueue().drain();
    TestSupport::processMainQueue();
    qInstallMessageHandler(previous);
    // Every picture was on disk at the same version: none fetched again.
    EXPECT_EQ(demo->maxInFlight(QStringLiteral("/thumbnails/")), 0);
    const QMutexLocker lock(&linesMutex);
    EXPECT_EQ(mainThreadLines.size(), 0) << mainThreadLines.mid(0, 3).join(u'\n').toStdString();
}

TEST_F(SyncFlow, OfflineOnlyTheOfflineAlertIsShown)
{
    ASSERT_NO_FATAL_FAILURE(signIn());
    Reachability::setForcedOffline(true);
    SyncManager::beginSyncOperation();
    TestSupport::runMainUntil([&] { return !alertMessages().isEmpty(); });
    Queues::shared().databaseQueue().drain();
    TestSupport::processMainQueue();
    EXPECT_EQ(alertMessages(), QStringList{CustomLocalizedString("ID_DEVICE_ACCESS_LIVE_INTERNET_MSG")});
    EXPECT_EQ(demo->requestCount(), 0);
    EXPECT_EQ(shelf().size(), 3);
    EXPECT_FALSE(SessionState::shared().isSynchingInProgress());
}

TEST_F(SyncFlow, AFailingCatalogueLeavesTheShelfRebuiltFromTheDatabaseWithTheMessage)
{
    ASSERT_NO_FATAL_FAILURE(signIn());
    for (const char *id : {"101", "102", "103"})
        DemoCatalogue::failDetailsContaining(demo.server(), QString::fromLatin1(id), 500, 10);
    SyncManager::beginSyncOperation();
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return syncEnded() && !alertMessages().isEmpty(); }, 30000));
    EXPECT_EQ(alertMessages().size(), 1);
    // The records of the assigned products come back from the database, and
    // the shelf is filled again from them by the shelf query.
    EXPECT_TRUE(TestSupport::runMainUntil(
        [] { return BookshelfManager::singletonInstance()->bookShelfProductsData().get().size() == 3; }, 10000));
    EXPECT_TRUE(TestSupport::runMainUntil([] { return !shelf().isEmpty(); }, 10000));
    const auto records = BookshelfManager::singletonInstance()->bookShelfProductsData().get();
    for (const QString &id : shelf())
        EXPECT_TRUE(records.contains(id)) << id.toStdString();
}

TEST_F(SyncFlow, AFailingSyncKeepsTheSessionAndItsSecrets)
{
    ASSERT_NO_FATAL_FAILURE(signIn());
    const QString tokenBefore = SavedCredentials::token().value_or(QString());
    ASSERT_FALSE(tokenBefore.isEmpty());
    // The saved settings as text, without the time of the last synchronisation.
    auto userValues = [](QVariantMap settings) {
        settings.remove(QString::fromLatin1(SettingsKeys::kSyncDateTime));
        return QJsonDocument(QJsonObject::fromVariantMap(settings)).toJson().toStdString();
    };
    const std::string settingsBefore = userValues(savedSettingsFile());
    ASSERT_TRUE(savedSettingsFile().contains(CustomLocalizedString("ID_USERDETAIL_USER_NAME")));

    // The server's own reply, as the hostile ones are made from it.
    const QJsonObject normal{
        {QStringLiteral("object"),
         QJsonObject{{QStringLiteral("code"), 200},
                     {QStringLiteral("token"), QStringLiteral("forged-token")},
                     {QStringLiteral("userdetail"), DemoUsers::userDetail(demo.server(), QStringLiteral("pupil"))}}}};
    QJsonObject textCode = normal;
    QJsonObject textCodeObject = textCode.value(QStringLiteral("object")).toObject();
    textCodeObject.insert(QStringLiteral("code"), QStringLiteral("x"));
    textCode.insert(QStringLiteral("object"), textCodeObject);
    auto json = [](const QJsonValue &value) { return QJsonDocument(value.toObject()).toJson(); };

    DemoFault refusedValidation; // the saved token is not accepted, so the sync asks for one
    refusedValidation.path = kValidationPath;
    refusedValidation.body = R"({"object": {"code": 3002, "diagMessage": "not now"}})";
    auto tokenReply = [](const QByteArray &body, bool emptyBody = false) {
        DemoFault f;
        f.path = kTokenPath;
        f.body = body;
        f.emptyBody = emptyBody;
        return f;
    };
    DemoFault assigned403;
    assigned403.path = kAssignedPath;
    assigned403.body = R"({"object": {"code": 403, "diagMessage": "Token expired"}})";
    const QString message403 =
        CustomLocalizedString("ID_ERROR_CODE_403").arg(SessionState::shared().strAppName(), demo->baseUrl());

    // The saved token expired: the renewal and then the sync's own request both get the reply.
    DemoFault expiredValidation = refusedValidation;
    expiredValidation.body = R"({"object": {"code": 403, "diagMessage": "Token expired"}})";
    DemoFault numberTokenTwice = tokenReply(R"({"object": {"code": 200, "token": 12345}})");
    numberTokenTwice.count = 2;

    const struct
    {
        const char *name;
        QList<DemoFault> faults;
        int tokenRequests; // -1: not counted
        QString message;
    } cases[] = {
        {"everyLeafNull",
         {refusedValidation, tokenReply(json(mapLeaves(normal, [](const QJsonValue &) { return QJsonValue(); })))},
         1,
         byNumber(ServiceResponseCodeInvalidReply)},
        {"everyLeafAnotherType",
         {refusedValidation, tokenReply(json(mapLeaves(normal, otherType)))},
         1,
         byNumber(ServiceResponseCodeInvalidReply)},
        {"textCodeOtherwiseValid",
         {refusedValidation, tokenReply(json(textCode))},
         1,
         byNumber(ServiceResponseCodeInvalidReply)},
        {"renewalAndTokenWithANumberToken",
         {expiredValidation, numberTokenTwice},
         2,
         byNumber(ServiceResponseCodeInvalidReply)},
        {"null", {refusedValidation, tokenReply("null")}, 1, byNumber(ServiceResponseCodeUnreadableReply)},
        {"emptyArray", {refusedValidation, tokenReply("[]")}, 1, byNumber(ServiceResponseCodeInvalidReply)},
        {"emptyObject", {refusedValidation, tokenReply("{}")}, 1, byNumber(ServiceResponseCodeInvalidReply)},
        {"html",
         {refusedValidation, tokenReply("<html><body>Bad gateway</body></html>")},
         1,
         byNumber(ServiceResponseCodeUnreadableReply)},
        {"emptyBody", {refusedValidation, tokenReply({}, true)}, 1, byNumber(ServiceResponseCodeUnreadableReply)},
        // Last: a refused assigned-products step also signs out of the running session.
        {"assignedProducts403", {assigned403}, -1, message403},
    };
    for (const auto &c : cases) {
        for (const DemoFault &fault : c.faults)
            demo->addFault(fault);
        demo->resetRequestCounts();
        ui.alertRequests.clear();
        SyncManager::beginSyncOperation();
        const bool ended = TestSupport::runMainUntil([&] { return syncEnded() && !alertMessages().isEmpty(); }, 30000);
        Queues::shared().operationsQueue().drain();
        TestSupport::processMainQueue();
        EXPECT_TRUE(ended) << c.name;
        EXPECT_EQ(alertMessages().join(u'|').toStdString(), c.message.toStdString()) << c.name;
        if (c.tokenRequests >= 0) {
            EXPECT_EQ(demo->requestCount(kTokenPath), c.tokenRequests) << c.name;
            EXPECT_TRUE(SessionState::shared().isUserLoggedIn()) << c.name;
        }
        // The settings file and the keyring hold what the sign-in left.
        EXPECT_EQ(userValues(savedSettingsFile()), settingsBefore) << c.name;
        SavedCredentials::flushPendingWrites();
        SavedCredentials::forgetCachedValues();
        EXPECT_EQ(SavedCredentials::password().value_or(QString()).toStdString(), "demo123") << c.name;
        EXPECT_EQ(SavedCredentials::token().value_or(QString()).toStdString(), tokenBefore.toStdString()) << c.name;
    }
}

} // namespace
