// The notifications against the demo tenant: the fetch after a sign-in, the
// replies of every shape, marking one and all, names and tokens with query
// characters, the teacher's switch, offline, and a sign-out with replies late.
#include "NotificationFlowFixture.h"
#include "core/app/DodiziManager.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsStore.h"
#include "support/TestText.h"

#include <optional>

using namespace NotificationPaths;

namespace {

// Runs the notification code end to end against a demo server. A test arranges the server's list
// or faults, triggers a fetch or a mark, waits on the main thread until a counter, a list or a log
// line shows the result, and then compares the list in memory, the local table, the counters and
// what the server received. The class adds nothing to its fixture except a suite name for these
// tests. Replies come asynchronously, so a check that depends on one needs a wait before it.
class NotificationFlow : public NotificationFlowFixture
{
};

// The order counts, since these lists are compared element by element with the list and the table.
// Their lengths, 8 and 3, are also the numbers passed to signInAndFetch.
const QStringList kPupilIds{s("101"), s("102"), s("103"), s("104"), s("105"), s("106"), s("107"), s("108")};
const QStringList kTeacherIds{s("201"), s("202"), s("203")};

} // namespace

TEST_F(NotificationFlow, PupilSignInFetchesTheCountsAndTheListInReplyOrder)
{
    signInAndFetch(s("pupil"), 8);
    EXPECT_EQ(listIds(), kPupilIds);
    EXPECT_EQ(tableIds(), kPupilIds);
    // Paired by position with kPupilIds: 104, 106 and 108 are read and the other five are not,
    // which agrees with the 5 expected of the unread counter below.
    const QStringList flags{s("0"), s("0"), s("0"), s("1"), s("0"), s("1"), s("0"), s("1")};
    EXPECT_EQ(listReadFlags(), flags);
    EXPECT_EQ(tableReadFlags(), flags);
    EXPECT_EQ(outcome(), s("Notification Success"));
    // The counts travel in a request of their own, so a list already in place does not prove that
    // they have arrived.
    EXPECT_TRUE(TestSupport::runMainUntil([] { return counter("unReadNotificationCount").toInt() == 5; }));
    EXPECT_EQ(counter("unAttemptedAssessmentCount").toInt(), 1);
    EXPECT_EQ(counter("unSeenAssignmentCount").toInt(), 2);
    // A second fetch would leave the same list and counters behind, so just the request counts can
    // show that the sign-in asked once for each.
    EXPECT_EQ(demo->requestCount(kCounts), 1);
    EXPECT_EQ(demo->requestCount(kList), 1);
    const QMap<QString, QString> query = demo->lastQuery(kList);
    EXPECT_EQ(query.value(s("userName")), s("pupil"));
    EXPECT_EQ(query.value(s("token")), TokenServices::savedToken());
    EXPECT_EQ(query.value(s("start")), s("1"));
    EXPECT_EQ(query.value(s("pageLength")), s("15"));
    EXPECT_EQ(query.value(s("version")), s("2.0"));
}

TEST_F(NotificationFlow, RepliesOfEveryShape)
{
    signInAndFetch(s("pupil"), 8);
    // Taken before the server's list changes, so that every row below can start from the same
    // eight records. The new ids begin at 301, which tells a list that was kept from one that was
    // fetched.
    const QList<NotificationRecord> eight = NotificationDataManager::notificationList();
    // What a successful fetch would bring now.
    setServerList(s("pupil"), {note(301, false), note(302, false), note(303, true)});

    struct Case
    {
        const char *name;
        const char *mode; // the list route's switch
        // Replaces the reply of the list route. Without it the server answers with its own list of
        // 301 to 303, shaped by the mode alone.
        std::optional<DemoFault> fault;
        // Changes what an error inside the envelope does: code 500 gives the error outcome
        // normally but leaves the outcome alone while syncing. A body that is not JSON is reported
        // in spite of it.
        bool syncing;
        // The value "before" means that the fetch did not touch the marker set ahead of it.
        const char *outcome;
        // kPupilIds here means that the old rows were kept, while an empty list means that the
        // reply cleared them.
        QStringList ids; // in the list and the table afterwards
    };
    auto body = [](const char *text) { return DemoFault{.path = kList, .body = QByteArray(text)}; };
    const QStringList none;
    const QStringList all{s("301"), s("302"), s("303")};
    // A server that ignores the page length: only the 15 asked for are kept.
    QJsonArray forty;
    QStringList firstFifteen;
    // The last id kept is 401 + 15 - 1 = 415, so a change of the page length asked for must move
    // this bound as well.
    for (int id = 401; id <= 440; ++id) {
        forty.append(note(id, false));
        if (id <= 415)
            firstFifteen << QString::number(id);
    }
    // Builds the same envelope as the literal bodies in the table, a code and a list inside
    // "object", so that such a reply differs from a good one in its size alone.
    const auto listBody = [](const QJsonArray &list) {
        return QJsonDocument(QJsonObject{{s("object"), QJsonObject{{s("code"), 200}, {s("notifications"), list}}}})
            .toJson(QJsonDocument::Compact);
    };
    // Past the body limit: refused before it is read.
    QJsonObject huge = note(501, false);
    // At one byte a character the description alone takes 5,242,880 bytes. The row holds only
    // while the client's limit is below that; with a higher one id 501 would replace the eight.
    huge.insert(s("description"), QString(5 * 1024 * 1024, QLatin1Char('x')));
    const Case cases[] = {
        {"empty list", "", body(R"({"object": {"code": 200, "notifications": []}})"), false, "Notification Success",
         none},
        {"notifications missing", "", body(R"({"object": {"code": 200}})"), false, "Notification Success", none},
        {"one object", "single", std::nullopt, false, "Notification Success", {s("301")}},
        {"code as text", "textcode", std::nullopt, false, "Notification Success", all},
        {"2019 empties and keeps the outcome", "2019", std::nullopt, false, "before", none},
        {"500 inside", "", body(R"({"object": {"code": 500}})"), false, "Notification Error", kPupilIds},
        {"500 inside while syncing", "", body(R"({"object": {"code": 500}})"), true, "before", kPupilIds},
        {"object empty", "", body(R"({"object": {}})"), false, "Notification Error", kPupilIds},
        {"no object", "", body(R"({"code": 200})"), false, "Notification Error", kPupilIds},
        {"non-JSON while syncing", "", DemoFault{.path = kList, .malformed = true}, true, "Notification Error",
         kPupilIds},
        {"empty body", "", DemoFault{.path = kList, .emptyBody = true}, false, "Notification Error", kPupilIds},
        {"HTTP 500 with a 200 envelope",
         "",
         DemoFault{.path = kList,
                   .status = 500,
                   .body = R"({"object": {"code": 200, "notifications": [{"notificationId": 301, "isread": 0}]}})"},
         false,
         "Notification Success",
         {s("301")}},
        {"connection closed", "", DemoFault{.path = kList, .drop = true}, false, "Notification Error", kPupilIds},
        {"more than the page", "", DemoFault{.path = kList, .body = listBody(forty)}, false, "Notification Success",
         firstFifteen},
        {"a body over the limit", "", DemoFault{.path = kList, .body = listBody({huge})}, false, "Notification Error",
         kPupilIds},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // The eight stored before, in the table and the list.
        TestSupport::runOnQueue(Queues::shared().databaseQueue(), [&] {
            // Both stores must start out equal: a row that expects kPupilIds checks the list and
            // the table, and rows before it may have emptied or replaced them.
            DatabaseConnect::replaceNotificationTable(eight);
            NotificationDataManager::setNotificationList(eight);
        });
        settle();
        setServerMode(s("pupil"), s(row.mode));
        // Nothing clears faults between rows, so a row without one relies on the earlier fault
        // having been used up by its own fetch.
        if (row.fault)
            demo->addFault(*row.fault);
        SessionState::shared().setIsSynchingInProgress(row.syncing);
        // A text that no expected result of a fetch uses, so it is still there afterwards exactly
        // when the fetch wrote no outcome.
        setOutcome(s("before"));
        // Counted before the fetch starts. The row with code 500 while syncing changes neither the
        // outcome nor the list, so a new log line is the one sign that its reply was handled.
        const int logLinesBefore = notificationLogLines();

        NotificationServices::getAllNotifications(s("pupil"));
        // Any one of the three signs ends the wait. The 2019 row, for example, keeps the outcome
        // at "before" but empties the list. The ASSERT gives up the whole test, not just the row,
        // when no sign comes within the time.
        ASSERT_TRUE(TestSupport::runMainUntil(
            [&] {
                return outcome() != QLatin1String("before") || notificationLogLines() > logLinesBefore ||
                       listIds() != kPupilIds;
            },
            10000));
        // The wait ends at the first sign, which may come ahead of the others, so the remaining
        // work gets time before the table is compared.
        settle();
        EXPECT_EQ(outcome(), s(row.outcome));
        EXPECT_EQ(listIds(), row.ids);
        EXPECT_EQ(tableIds(), row.ids);
        // The next row sets its own value anyway; this puts the shared session state back after
        // the last one.
        SessionState::shared().setIsSynchingInProgress(false);
    }
}

TEST_F(NotificationFlow, MarkOneSendsTheIdWithoutLeadingZerosLowersTheCounterAndMarksTheRow)
{
    // The first id is text with leading zeros, the second a number. One of the two is unread,
    // hence the counter of 1 before the mark.
    setServerList(s("pupil"), {note(s("0042"), false), note(43, true)});
    signInAndFetch(s("pupil"), 2);
    ASSERT_TRUE(TestSupport::runMainUntil([] { return counter("unReadNotificationCount").toInt() == 1; }));

    NotificationDataManager::markNotificationAtIndex(0, true);
    // Compared without a wait, so the mark in memory must stand as soon as the call returns,
    // whatever the server answers later.
    EXPECT_EQ(listReadFlags(), (QStringList{s("1"), s("1")}));
    EXPECT_TRUE(TestSupport::runMainUntil([] { return counter("unReadNotificationCount").toInt() == 0; }));
    // The success line comes after the server's reply, so from here on the request body and the
    // server's own flags can be read.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return logged(s("Notification read service succeed.")); }, 10000));
    const QJsonObject sent = keptBody(kMarkOne).value(s("object")).toObject();
    // "0042" must arrive as "42". toString gives an empty string for a JSON number or boolean, so
    // these comparisons also demand that the id and the flag are sent as text.
    EXPECT_EQ(sent.value(s("notificationId")).toString(), s("42"));
    EXPECT_EQ(sent.value(s("isRead")).toString(), s("true"));
    EXPECT_EQ(sent.value(s("userName")).toString(), s("pupil"));
    EXPECT_EQ(demo->lastQuery(kMarkOne).value(s("token")), TokenServices::savedToken());
    EXPECT_EQ(serverReadFlags(s("pupil")), (QStringList{s("read"), s("read")}));
    settle();
    EXPECT_EQ(tableReadFlags(), (QStringList{s("1"), s("1")}));

    // Read already, or no row at all: nothing is sent, the counter stays.
    NotificationDataManager::markNotificationAtIndex(1, true);
    // The list has rows 0 and 1, so -1 and 2 are the nearest indexes outside it on either side.
    NotificationDataManager::markNotificationAtIndex(-1, true);
    NotificationDataManager::markNotificationAtIndex(2, true);
    // A request sent after them has arrived: so would theirs.
    NotificationServices::getAssessmentHomeworkCount();
    // The sign-in asked for the counts once, so the second request is the one just sent.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return demo->requestCount(kCounts) == 2; }));
    EXPECT_EQ(demo->requestCount(kMarkOne), 1);
    EXPECT_EQ(counter("unReadNotificationCount").toInt(), 0);
}

TEST_F(NotificationFlow, MarkAllSendsNoTokenAndMarksEveryRowAndTheCounter)
{
    signInAndFetch(s("pupil"), 8);
    ASSERT_TRUE(TestSupport::runMainUntil([] { return counter("unReadNotificationCount").toInt() == 5; }));

    NotificationDataManager::markAllNotificationAs(true);
    const QStringList allRead(8, s("1"));
    // The counter and the list are awaited together, because either may change first.
    ASSERT_TRUE(TestSupport::runMainUntil(
        [&] { return counter("unReadNotificationCount").toInt() == 0 && listReadFlags() == allRead; }));
    settle();
    EXPECT_EQ(listIds(), kPupilIds);
    EXPECT_EQ(tableReadFlags(), allRead);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return logged(s("Notification read service succeed.")); }, 10000));
    EXPECT_EQ(demo->requestCount(kMarkAll), 1);
    const QMap<QString, QString> query = demo->lastQuery(kMarkAll);
    EXPECT_EQ(query.value(s("userName")), s("pupil"));
    // The key itself must be missing; an empty token would fail here. Marking one row differs, as
    // that request carries the token.
    EXPECT_FALSE(query.contains(s("token")));
    EXPECT_EQ(serverReadFlags(s("pupil")), QStringList(8, s("read")));
}

TEST_F(NotificationFlow, AUserNameWithAmpersandAndBlankAndATokenWithPlusArriveWhole)
{
    // Unescaped, the ampersand would end the userName value after "a", and the plus in the token
    // could be read as a blank. Each request checked below must therefore encode both values for
    // the comparisons to hold.
    const QString user = s("a&b c");
    const QString token = s("tok+en/1=");
    DemoUsers::setUser(demo.server(), user,
                       {{s("userName"), user}, {s("password"), s("demo123")}, {s("type"), s("Learner")}});
    setServerList(user, {note(1, false), note(2, false), note(3, true)});
    TestSupport::signedInAtDemo(demo.server(), user, false);
    // Server and session must hold the same chosen token, so the session state is filled by hand
    // here instead of through signIn.
    SessionState::shared().setStrToken(DemoUsers::issueToken(demo.server(), user, token));
    tokens << token;
    SettingsStore::shared().dicAppSettings().setValue(CustomLocalizedString("ID_USERDETAIL_TYPE"),
                                                      CustomLocalizedString("ID_USER_LEARNER_TYPE"));
    SessionState::shared().setIsUserLoggedIn(true);

    // As the sign-in completion asks.
    TestSupport::runOnQueue(Queues::shared().operationsQueue(), [&] {
        sessionDependencies().getAssessmentHomeworkCount();
        sessionDependencies().getAllNotifications(user);
    });
    ASSERT_TRUE(TestSupport::runMainUntil(
        [&] {
            return listIds() == QStringList{s("1"), s("2"), s("3")} && counter("unReadNotificationCount").toInt() == 2;
        },
        10000));
    EXPECT_EQ(demo->lastQuery(kList).value(s("userName")), user);
    EXPECT_EQ(demo->lastQuery(kList).value(s("token")), token);
    EXPECT_EQ(demo->lastQuery(kCounts).value(s("token")), token);

    NotificationDataManager::markNotificationAtIndex(0, true);
    ASSERT_TRUE(TestSupport::runMainUntil(
        [&] {
            // Row 1 has just been marked and row 3 was read from the start, so the one in the
            // middle stays unread until the mark-all below.
            return serverReadFlags(user) == QStringList{s("read"), s("unread"), s("read")};
        },
        10000));
    EXPECT_EQ(demo->lastQuery(kMarkOne).value(s("token")), token);
    NotificationDataManager::markAllNotificationAs(true);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return serverReadFlags(user) == QStringList(3, s("read")); }, 10000));
    EXPECT_EQ(demo->lastQuery(kMarkAll).value(s("userName")), user);
}

TEST_F(NotificationFlow, TeacherWithTheSwitchOffSendsOnlyTheCountsAndMarkAll)
{
    DemoTenant::setFeatureVisibility(demo.server(), s("TeacherNotificationsVisibilty"), false);
    signIn(s("teacher"));
    ASSERT_TRUE(TestSupport::runMainUntil([] { return counter("unReadNotificationCount").toInt() == 2; }, 10000));

    // With the switch off no list is fetched, so one record is put in by hand to have something to
    // mark. The counter still comes from the server and starts at 2.
    auto record = std::make_shared<NotificationVO>();
    record->setStrNotificationId(s("201"));
    record->setStrNotificationIsRead(s("0"));
    NotificationDataManager::setNotificationList({record});
    // The local mark stands without the server.
    NotificationDataManager::markNotificationAtIndex(0, true);
    // The list shares this object, so the mark is visible through the pointer kept here.
    EXPECT_TRUE(record->isRead());
    EXPECT_TRUE(TestSupport::runMainUntil([] { return counter("unReadNotificationCount").toInt() == 1; }));
    NotificationDataManager::markAllNotificationAs(true);
    // The mark-all request serves as a fence: once it has reached the server, the zero counts
    // below mean "not sent" and not "not yet arrived".
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return demo->requestCount(kMarkAll) == 1; }, 10000));
    // Sent before the mark-all request, they would have arrived.
    EXPECT_EQ(demo->requestCount(kList), 0);
    EXPECT_EQ(demo->requestCount(kMarkOne), 0);
    EXPECT_EQ(demo->requestCount(kCounts), 1);
    EXPECT_TRUE(outcome().isEmpty());
    // The client held a single record, yet three rows are read on the server, so marking all works
    // by user and not by the ids held locally.
    EXPECT_TRUE(TestSupport::runMainUntil([&] { return serverReadFlags(s("teacher")) == QStringList(3, s("read")); }));
}

TEST_F(NotificationFlow, OfflineNothingIsSentTheOfflineAlertShowsAndLocalMarksStand)
{
    signInAndFetch(s("pupil"), 8);
    ASSERT_TRUE(TestSupport::runMainUntil([] { return counter("unReadNotificationCount").toInt() == 5; }));
    // Counting starts afresh here, so that the total at the end covers just what follows the
    // switch to offline.
    demo->resetRequestCounts();
    alerts.messages.clear();
    Reachability::setForcedOffline(true);

    TestSupport::runOnQueue(Queues::shared().operationsQueue(), [] {
        sessionDependencies().getAssessmentHomeworkCount();
        sessionDependencies().getAllNotifications(s("pupil"));
    });
    const QString offline = CustomLocalizedString("ID_DEVICE_ACCESS_LIVE_INTERNET_MSG");
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return alerts.messages.contains(offline); }));
    EXPECT_EQ(outcome(), s("Notification Error"));
    EXPECT_EQ(listIds(), kPupilIds);

    NotificationDataManager::markNotificationAtIndex(0, true);
    // One mark lowers the counter from 5 to 4, and the mark-all then takes it to 0, both without a
    // reply from the server.
    EXPECT_TRUE(TestSupport::runMainUntil([] { return counter("unReadNotificationCount").toInt() == 4; }));
    NotificationDataManager::markAllNotificationAs(true);
    settle();
    EXPECT_EQ(counter("unReadNotificationCount").toInt(), 0);
    EXPECT_EQ(listReadFlags(), QStringList(8, s("1")));
    EXPECT_EQ(tableReadFlags(), QStringList(8, s("1")));

    // Online again, a request sent now arrives; none before it did.
    Reachability::setForcedOffline(false);
    NotificationServices::getAssessmentHomeworkCount();
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return demo->requestCount(kCounts) == 1; }));
    // Without a path this is the total over the routes. The counts request just sent accounts for
    // the 1, which leaves no room for a mark or a fetch sent late.
    EXPECT_EQ(demo->requestCount(), 1);
}

TEST_F(NotificationFlow, AfterSignOutNothingOfThePupilsStaysEvenWhenHerRepliesComeLate)
{
    // The pupil's counts and list are answered late, after the teacher signed in.
    demo->addFault({.path = kList, .delayMs = 2500, .query = s("userName=pupil")});
    // The list fault names the pupil in its query, so the teacher's list is not held back. This
    // one has no such filter and is meant for the pupil's request, which comes first.
    demo->addFault({.path = kCounts, .delayMs = 2500});
    signIn(s("pupil"));
    // Both requests must have reached the server before the sign-out, otherwise no reply would be
    // under way to come late.
    ASSERT_TRUE(TestSupport::runMainUntil(
        [&] { return demo->requestCount(kList) == 1 && demo->requestCount(kCounts) == 1; }, 10000));

    DodiziManager::singletonInstance()->logOutUserWithUpgrade(false);
    settle();
    EXPECT_TRUE(listIds().isEmpty());
    EXPECT_TRUE(tableIds().isEmpty());

    signInAndFetch(s("teacher"), 3);
    // Waits for proof that both late replies came and were dropped. Without it the checks below
    // could pass simply because they ran too early.
    ASSERT_TRUE(TestSupport::runMainUntil(
        [&] {
            return logged(s("notification list: reply for a user no longer signed in dropped")) &&
                   logged(s("notification counts: reply for a user no longer signed in dropped"));
        },
        10000));
    settle();
    EXPECT_EQ(listIds(), kTeacherIds);
    EXPECT_EQ(tableIds(), kTeacherIds);
    // The teacher's own 2; a late reply that was let through would have left the pupil's 5 here.
    EXPECT_EQ(counter("unReadNotificationCount").toInt(), 2);
    EXPECT_EQ(outcome(), s("Notification Success"));
}
