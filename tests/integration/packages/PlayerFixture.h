/*
 * Gives package tests an account signed in against a local demo server and a user interface that
 * logs loader texts. Setup puts the second port into the tenant configuration, then starts the
 * account. A test hands a check to the runner, which pumps the main queue until the completion
 * comes and then drains what it queued, so assertions see a settled state.
 */
#pragma once

#include "DemoRuntimePlayers.h"
#include "DemoServer.h"
#include "DemoTenant.h"
#include "core/app/DodiziManager.h"
#include "core/services/PackageChecks.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"
#include "core/state/Queues.h"
#include "core/state/SettingsStore.h"
#include "platform/Reachability.h"
#include "support/RecordingUi.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>

// Loader texts as shown, "message|percentage" in order.
class LoaderRecorder : public RecordingUi
{
public:
    bool addLoaderOverlay(QObject *host, const QString &message, const QString &percentage) override
    {
        // An empty percentage still leaves the separator: "checking" is logged as "checking|".
        texts << message + QLatin1Char('|') + percentage;
        return RecordingUi::addLoaderOverlay(host, message, percentage);
    }
    // The percentage comes first here, unlike in addLoaderOverlay; both log the message first.
    void setLoaderTexts(QObject *overlay, const QString &percentage, const QString &message) override
    {
        texts << message + QLatin1Char('|') + percentage;
        RecordingUi::setLoaderTexts(overlay, percentage, message);
    }
    QStringList texts;
};

// A signed-in demo account whose Corvel host is the demo server's second
// port, with the package checks of the application installed.
class PlayerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The port has to be open before its number goes into the configuration below.
        ASSERT_GT(demo->startSecondPort(), 0);
        QJsonObject configuration = DemoTenant::tenantConfiguration(demo.server());
        configuration.insert(QStringLiteral("corvelDomain"), QStringLiteral("127.0.0.1:%1").arg(demo->secondPort()));
        DemoTenant::setTenantConfiguration(demo.server(), configuration);
        QString error;
        ASSERT_TRUE(TestSupport::startAccountAgainst(demo.server(), true, &error)) << error.toStdString();
        TestSupport::signedInAtDemo(demo.server(), QStringLiteral("pupil"), false);
        ui.contentView = &content;
    }

    void TearDown() override
    {
        Reachability::setForcedOffline(false);
        // Operations are drained first because they may post to the main queue.
        Queues::shared().operationsQueue().drain();
        TestSupport::processMainQueue();
        TestSupport::clearBundleOverlay();
    }

    // Runs one check through its slot and waits for its completion and the work it queued.
    std::optional<bool> run(const std::function<void(PackageChecks::Completion)> &check)
    {
        // The completion may run on the operations queue.
        auto result = std::make_shared<std::atomic<int>>(-1);
        // Captured by value, so a completion that comes after the wait gave up still writes to
        // live memory.
        check([result](bool ok) { result->store(ok ? 1 : 0); });
        EXPECT_TRUE(TestSupport::runMainUntil([&] { return result->load() >= 0; }, 20000));
        Queues::shared().operationsQueue().drain();
        TestSupport::processMainQueue();
        // A completion that never came stays distinct from one that answered NO.
        if (result->load() < 0)
            return std::nullopt;
        return result->load() == 1;
    }

    static QString data() { return DataFolders::shared().dataDownloadPath(); }
    static QString readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<none>");
    }
    static void writeFile(const QString &path, const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // A failure here leaves only this helper; the caller runs on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // Declared first, so destroyed after the two members below.
    DemoServerScope demo;
    LoaderRecorder ui;
    QObject content;
};
