/*
 * Drives sign-in, fetching and storing of notifications end to end and lets a test compare three
 * views of them: the list in memory, the database table and the demo server's own copy. A test
 * usually prepares the server's list or mode, signs in, waits for the fetch and then reads those
 * views. Work runs on the operations, database and main queues, so the helpers wait or drain
 * before results are read. Log lines are collected in static storage behind a mutex, and TearDown
 * searches them for the tokens that signing in has gathered.
 */
#pragma once
// A clean account against the in-process demo tenant, with the notifications'
// session entries installed as the root installs them, every log line kept
// (none may hold a token) and alerts recorded.

#include "DemoServer.h"
#include "DemoTenant.h"
#include "DemoUsers.h"
#include "core/notifications/NotificationDataManager.h"
#include "core/notifications/NotificationServices.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/services/SessionDependencies.h"
#include "core/services/SignInCompletionService.h"
#include "core/services/TokenServices.h"
#include "core/state/Language.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsStore.h"
#include "core/ui/UiServices.h"
#include "core/util/LocalizedStrings.h"
#include "platform/HttpClient.h"
#include "platform/Reachability.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutex>

#include <atomic>

namespace NotificationPaths {
inline const QString kList = QStringLiteral("/services/secure/notification/getusernotifications.json");
inline const QString kCounts = QStringLiteral("/services/secure/notification/getNotificationCountDetails.json");
inline const QString kMarkOne = QStringLiteral("/services/secure/notification/readunreadnotification");
inline const QString kMarkAll = QStringLiteral("/services/social/notification/readAllUnreadNotifications.json");
} // namespace NotificationPaths

class NotificationFlowFixture : public ::testing::Test
{
protected:
    // Keeps the message text alone and shows nothing, so an alert never holds up a test.
    struct RecordingAlerts : AlertPlatform
    {
        void beginAlertSheet(const AlertRequest &request) override { messages << request.message; }
        QStringList messages;
    };

    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(TestSupport::startAccountAgainst(demo.server(), true, &error)) << error.toStdString();
        // Has to come before the assignment below, which then replaces one entry of the freshly
        // installed set.
        resetSessionDependencies();
        // The profile picture is not what these tests look at.
        sessionDependencies().getProfileImage = [] {};
        Language::setLanguage(QStringLiteral("en"));
        UiServices::setAlerts(&alerts);
        // Debug output is switched on for every category, so the token check in TearDown covers
        // those lines too.
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
        {
            // The lines are static and outlive a fixture, so those of the previous test are
            // dropped before recording begins.
            QMutexLocker lock(&logMutex());
            logLines().clear();
        }
        previousHandler = qInstallMessageHandler(keepLine);
    }

    void TearDown() override
    {
        // The switches a test may have left on are reset first, so that the work drained below
        // runs under normal conditions.
        Reachability::setForcedOffline(false);
        SessionState::shared().setIsSynchingInProgress(false);
        SessionState::shared().setIsUserLoggedIn(false);
        demo->clearFaults();
        // Operations can queue database work, and both can post to the main queue, hence this
        // order.
        Queues::shared().operationsQueue().drain();
        Queues::shared().databaseQueue().drain();
        TestSupport::processMainQueue();
        // Removed only after the queues are drained, so the lines of the last work are still
        // recorded, and before the mutex is taken below: a message logged while this thread held
        // it would make keepLine wait on its own thread for ever.
        qInstallMessageHandler(previousHandler);
        QLoggingCategory::setFilterRules({});
        // The recorder is a member of this fixture, so the pointer to it must be gone before the
        // fixture is destroyed.
        UiServices::setAlerts(nullptr);
        // No log line holds a token, in a query or anywhere else.
        QMutexLocker lock(&logMutex());
        // With no lines at all the loop below would pass without checking anything; this proves
        // that recording worked.
        EXPECT_FALSE(logLines().isEmpty());
        for (const QString &line : std::as_const(logLines())) {
            EXPECT_FALSE(line.contains(QLatin1String("token="))) << line.toStdString();
            for (const QString &token : std::as_const(tokens))
                EXPECT_FALSE(line.contains(token)) << line.toStdString();
        }
        TestSupport::clearBundleOverlay();
    }

    // --- the session ------------------------------------------------------------------------

    // A sign-in as the chain runs it: the tenant's switches as fetched, the
    // token step, then the completion, whose steps half a second later ask
    // for the counts and the list. Returns once the user is signed in.
    void signIn(const QString &user)
    {
        // The module configuration (the feature switches) as the chain fetched it.
        TestSupport::signedInAtDemo(demo.server(), user, false);
        // Atomic because the operations queue writes them while the main thread polls.
        std::atomic<bool> done{false}, signedIn{false};
        Queues::shared().operationsQueue().async([&, user] {
            TokenServices::getTokenForUsername(user, QStringLiteral("demo123"), 1,
                                               [&](bool success, bool, int) { signedIn = success; });
            // The result is read right after the call, so this relies on the callback having run
            // before getTokenForUsername returns.
            if (signedIn)
                SignInCompletionService::manageUserLoginSuccess();
            // Set after a failed sign-in too, so the wait below ends at once and the next
            // assertion reports the failure, rather than a timeout of 15 seconds.
            done = true;
        });
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return done.load(); }, 15000));
        ASSERT_TRUE(signedIn);
        // The completion may set this flag after the job above has ended, so it gets a wait of its
        // own.
        ASSERT_TRUE(TestSupport::runMainUntil([] { return SessionState::shared().isUserLoggedIn(); }));
        // Remembered for TearDown, which looks for this exact text in each log line.
        tokens << TokenServices::savedToken();
    }

    // Signs in and waits for the list fetched after it, stored.
    void signInAndFetch(const QString &user, int expectedCount)
    {
        // A fatal assertion inside signIn leaves only signIn, so after a failed sign-in the wait
        // below still runs and reports its own failure.
        signIn(user);
        // Both conditions are needed: the outcome text may remain from an earlier fetch, and the
        // list may have the right length before the outcome is written.
        ASSERT_TRUE(TestSupport::runMainUntil(
            [&] { return outcome() == QLatin1String("Notification Success") && listIds().size() == expectedCount; },
            10000))
            << outcome().toStdString() << " " << listIds().join(QLatin1Char(',')).toStdString();
        settle();
    }

    // Runs the database queue's work and what it queued on the main queue.
    static void settle()
    {
        Queues::shared().databaseQueue().drain();
        TestSupport::processMainQueue();
    }

    // --- what the application holds ----------------------------------------------------------

    static QStringList listIds()
    {
        QStringList ids;
        for (const NotificationRecord &record : NotificationDataManager::notificationList())
            ids << record->strNotificationId();
        return ids;
    }
    // The flags follow the order of the list, so the flag at a given position belongs to the id at
    // the same position in listIds().
    static QStringList listReadFlags()
    {
        QStringList flags;
        for (const NotificationRecord &record : NotificationDataManager::notificationList())
            flags << record->strNotificationIsRead();
        return flags;
    }
    static QList<NotificationRecord> tableRows()
    {
        QList<NotificationRecord> rows;
        // The read happens on the database queue, behind work already waiting there. The lambda
        // fills a local by reference, so runOnQueue must have finished it before returning.
        TestSupport::runOnQueue(Queues::shared().databaseQueue(),
                                [&] { rows = DatabaseConnect::getAllNotificationDataFromTable(); });
        return rows;
    }
    static QStringList tableIds()
    {
        QStringList ids;
        for (const NotificationRecord &record : tableRows())
            ids << record->strNotificationId();
        return ids;
    }
    // Each call reads the table anew, so ids and flags match by position only if nothing changes
    // the table between the two calls.
    static QStringList tableReadFlags()
    {
        QStringList flags;
        for (const NotificationRecord &record : tableRows())
            flags << record->strNotificationIsRead();
        return flags;
    }
    static QString outcome()
    {
        return SettingsStore::shared().dicAppSettings().string(QLatin1String(NotificationServices::kResponseKey));
    }
    // Lets a test overwrite the last outcome before a new fetch, so that a success read afterwards
    // belongs to that fetch.
    static void setOutcome(const QString &value)
    {
        SettingsStore::shared().dicAppSettings().setValue(QLatin1String(NotificationServices::kResponseKey), value);
    }
    static QVariant counter(const char *key)
    {
        return SessionState::shared().dicCurrentUpdatesCountData().value(QString::fromLatin1(key));
    }

    // Log lines of the notifications' own category.
    static int notificationLogLines()
    {
        QMutexLocker lock(&logMutex());
        int count = 0;
        // The space closes the category name as keepLine writes it, so a longer name that merely
        // begins the same way is not counted.
        for (const QString &line : std::as_const(logLines()))
            count += line.startsWith(QLatin1String("dodizi.notifications ")) ? 1 : 0;
        return count;
    }
    static bool logged(const QString &text)
    {
        QMutexLocker lock(&logMutex());
        for (const QString &line : std::as_const(logLines())) {
            if (line.contains(text))
                return true;
        }
        return false;
    }

    // --- the demo tenant --------------------------------------------------------------------

    HttpResponse demoCall(const QByteArray &method, const QString &path, const QJsonObject &body = {})
    {
        HttpRequest request;
        request.method = method;
        request.url = QUrl(demo->baseUrl() + path);
        request.headers = {{"Content-Type", "application/json"}};
        // A body given with another method is ignored, while a POST without one sends an empty
        // JSON object.
        if (method == "POST")
            request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        return HttpClient::send(request);
    }
    void setServerList(const QString &user, const QJsonArray &list)
    {
        ASSERT_EQ(demoCall("POST", QStringLiteral("/__demo/notifications"),
                           {{QStringLiteral("user"), user}, {QStringLiteral("notifications"), list}})
                      .statusCode,
                  200);
    }
    // Posts to the same path as setServerList; the field sent, "mode" or "notifications", decides
    // what is set.
    void setServerMode(const QString &user, const QString &mode)
    {
        ASSERT_EQ(demoCall("POST", QStringLiteral("/__demo/notifications"),
                           {{QStringLiteral("user"), user}, {QStringLiteral("mode"), mode}})
                      .statusCode,
                  200);
    }
    // The user's notifications as the server holds them now.
    QJsonArray serverList(const QString &user)
    {
        // A token is issued for each call, so the server can be asked about a user who has not
        // signed in through the fixture.
        const QString token = DemoUsers::issueToken(demo.server(), user);
        const HttpResponse reply =
            demoCall("GET", NotificationPaths::kList + QStringLiteral("?userName=") +
                                QString::fromLatin1(QUrl::toPercentEncoding(user)) + QStringLiteral("&token=") + token +
                                QStringLiteral("&start=1&pageLength=100"));
        // A reply that is not JSON or lacks one of these levels gives an empty array and no error,
        // so an empty result can also mean that the request failed.
        return QJsonDocument::fromJson(reply.body)
            .object()
            .value(QStringLiteral("object"))
            .toObject()
            .value(QStringLiteral("notifications"))
            .toArray();
    }
    // An entry without a boolean isread counts as "unread".
    QStringList serverReadFlags(const QString &user)
    {
        QStringList flags;
        for (const QJsonValue &entry : serverList(user))
            flags << (entry.toObject().value(QStringLiteral("isread")).toBool() ? QStringLiteral("read")
                                                                                : QStringLiteral("unread"));
        return flags;
    }
    // The last request body the server kept for a path.
    QJsonObject keptBody(const QString &path)
    {
        const QJsonObject bodies =
            QJsonDocument::fromJson(demoCall("GET", QStringLiteral("/__demo/notification-bodies")).body).object();
        // Parsed twice because the reply maps each path to a body kept as text: a value such as
        // "{\"a\":1}" is a string until it is parsed again. A path with no kept body gives an
        // empty object.
        return QJsonDocument::fromJson(bodies.value(path).toString().toUtf8()).object();
    }

    // The id is a QJsonValue, so a test can send it as a number or as a string.
    static QJsonObject note(const QJsonValue &id, bool read)
    {
        return {{QStringLiteral("notificationId"), id},
                {QStringLiteral("title"), QStringLiteral("Note")},
                {QStringLiteral("message"), QStringLiteral("A note.")},
                {QStringLiteral("isread"), read},
                {QStringLiteral("notificationCategory"), QStringLiteral("Individual")}};
    }

    DemoServerScope demo;
    RecordingAlerts alerts;
    QStringList tokens;

private:
    // The message handler is a plain function with no fixture to refer to, so the mutex and the
    // lines are static. Being local to functions, they are created on first use.
    static QMutex &logMutex()
    {
        static QMutex mutex;
        return mutex;
    }
    static QStringList &logLines()
    {
        static QStringList lines;
        return lines;
    }
    // Can be called on whichever thread logs, hence the lock. The category comes first, then a
    // space and the message, the form notificationLogLines() relies on. Lines are not passed to
    // the previous handler.
    static void keepLine(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        QMutexLocker lock(&logMutex());
        logLines() << QString::fromLatin1(context.category ? context.category : "") + QLatin1Char(' ') + message;
    }

    // Stays null if SetUp stops early. TearDown still runs then, and installing a null handler
    // restores Qt's default one.
    QtMessageHandler previousHandler = nullptr;
};
