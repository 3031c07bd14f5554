// The popover's decisions and the services' reading of replies, as pure
// functions, and the list manager's marking and counter.
#include "core/notifications/NotificationRules.h"
#include "core/notifications/NotificationDataManager.h"
#include "core/notifications/NotificationServices.h"
#include "core/state/Language.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/NumberText.h"
#include "support/TestSupport.h"
#include "support/TestText.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace NotificationRules;

namespace {

// The two ids differ on purpose: a decision that returns "101" used the entity id, and one that
// returns "T9" used the notification type id. Without an entity type the record gets the fallback
// action index, 6.
NotificationVO record(const char *category, const char *type, const char *entityType = "")
{
    NotificationVO r;
    r.setStrNotificationCategory(s(category));
    r.setStrNotificationType(s(type));
    r.setStrEntityType(s(entityType));
    r.setStrEntityID(s("101"));
    r.setNotificationTypeID(s("T9"));
    return r;
}

} // namespace

// Names match by exact case, so "product" is unknown in both lookups. An unknown category falls to
// 4, the index of "Individual", while an unknown action falls to 6. The two numberings are
// separate: "Assessment" is category 5 but action 0, so an index from one must not be passed where
// the other is expected.
TEST(NotificationRules, LookupsOfCategoryActionAndIcon)
{
    const std::pair<const char *, int> categories[] = {
        {"Product", 0},    {"Bulkproduct", 0}, {"CONTENT", 1},      {"Assignment", 2},
        {"HOMEWORK", 3},   {"Individual", 4},  {"product", 4},      {"", 4},
        {"Assessment", 5}, {"Blog", 6},        {"Collaboration", 7}};
    for (const auto &[name, index] : categories)
        EXPECT_EQ(categoryIndex(s(name)), index) << name;
    const std::pair<const char *, int> actions[] = {
        {"Assessment", 0}, {"Assignment", 1},        {"Blog", 2},    {"Collaboration", 3},
        {"Product", 4},    {"PRODUCTEXPIRATION", 4}, {"product", 6}, {"", 6}};
    for (const auto &[type, index] : actions)
        EXPECT_EQ(actionIndex(s(type)), index) << type;
    EXPECT_EQ(categoryImage(0), s("content_notification.png"));
    EXPECT_EQ(categoryImage(4), s("update_notification.png"));
    EXPECT_EQ(categoryImage(7), s("collaboration_notification.png"));
    // 8 is one past the last category and gives an empty name instead of an image.
    EXPECT_TRUE(categoryImage(8).isEmpty());
    EXPECT_EQ(extraTextWidth(s("none")), 20);
    EXPECT_EQ(extraTextWidth(s("delete")), 20);
    EXPECT_EQ(extraTextWidth(s("None")), 0);
}

TEST(NotificationRules, HeightsFromMeasuredSizesAndTheButton)
{
    // The first two heights fit 68 plus the measured size, rounded up to a whole number: 68 + 16 =
    // 84, and 68 + 30.2 = 98.2, which becomes 99.
    EXPECT_EQ(rowHeight(false, 16, false, 0), 84);
    EXPECT_EQ(rowHeight(false, 30.2, false, 0), 99);
    EXPECT_EQ(rowHeight(true, 17, true, 33.5), 199);
    NotificationVO same;
    same.setStrNotificationMessage(s("m"));
    same.setStrNotificationDescription(s("m"));
    // Details are hidden when the description only repeats the message or is the text "(null)",
    // which stands for a missing value. One record is reused, with only its description changed
    // between the checks.
    EXPECT_FALSE(showsDetails(same));
    same.setStrNotificationDescription(s("(null)"));
    EXPECT_FALSE(showsDetails(same));
    same.setStrNotificationDescription(s("other"));
    EXPECT_TRUE(showsDetails(same));
    EXPECT_TRUE(markAllButton(1).enabled);
    EXPECT_EQ(markAllButton(1).alpha, 1.0);
    // A negative count is treated like zero: the button is disabled and dimmed. The alpha values
    // are compared exactly, without a tolerance.
    for (qint64 count : {0, -1}) {
        EXPECT_FALSE(markAllButton(count).enabled);
        EXPECT_EQ(markAllButton(count).alpha, 0.6);
    }
}

// The entity type is turned into an action index first, and decide() then weighs it together with
// the category and type. Product, expiry and collaboration entities open in the library with the
// entity id, whatever the category: the third row is an "Assignment" and still goes there.
// Features open with the notification type id instead.
TEST(NotificationRules, SelectionOutcomes)
{
    struct Case
    {
        NotificationVO record;
        Outcome outcome;
        int feature;
        const char *id;
    };
    // The prompt types open the assignment feature for category "Assignment", even with no entity
    // type, but the same prompts under "Question" or "AssignmentQuestion" do nothing. For "Blog"
    // with entity "Assessment" the action index is 0 and the feature type 2, so the two numbers
    // are not interchangeable.
    const Case cases[] = {
        {record("Product", "assign", "Product"), Outcome::OpenInLibrary, 0, "101"},
        {record("Blog", "x", "Collaboration"), Outcome::OpenInLibrary, 0, "101"},
        {record("Assignment", "x", "PRODUCTEXPIRATION"), Outcome::OpenInLibrary, 0, "101"},
        {record("Blog", "x", "Assessment"), Outcome::OpenFeature, 2, "T9"},
        {record("Assignment", "feedback-prompt", "Assignment"), Outcome::OpenFeature, 1, "T9"},
        {record("Assignment", "evaluate-prompt"), Outcome::OpenFeature, 1, "T9"},
        {record("Question", "feedback-prompt", "Assignment"), Outcome::Nothing, 0, ""},
        {record("AssignmentQuestion", "evaluate-prompt", "Blog"), Outcome::Nothing, 0, ""},
        {record("Question", "delete-assignment"), Outcome::AssignmentMissing, 0, ""},
        {record("Assignment", "new-assignment", "Assignment"), Outcome::OpenFeature, 1, "T9"},
        {record("Blog", "Blog", "Blog"), Outcome::Nothing, 0, ""},
        {record("Individual", "announcement"), Outcome::Nothing, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.record.strNotificationCategory().toStdString() + "/" +
                     c.record.strNotificationType().toStdString());
        const Decision decision = decide(actionIndex(c.record.strEntityType()), c.record);
        EXPECT_EQ(decision.outcome, c.outcome);
        EXPECT_EQ(decision.featureType, c.feature);
        // Outcomes that open nothing must carry an empty id and feature 0.
        EXPECT_EQ(decision.id, s(c.id));
    }
}

TEST(NotificationServicesReading, CountsFromReplies)
{
    // The reply's names are translated into the names the session counters use. Values may be
    // numbers or text, fractions are cut off and negatives become zero: "7.9" gives 7 and -5 gives
    // 0.
    const auto counters = NotificationServices::countersFromReply({{s("pendingAssessmentCount"), 3},
                                                                   {s("pendingAssignmentCount"), s("7.9")},
                                                                   {s("notificationcount"), -5},
                                                                   {s("maxProductCount"), 40}});
    // The lines below dereference the result, so the test has to stop here if there is none.
    ASSERT_TRUE(counters);
    EXPECT_EQ(counters->value(s("unAttemptedAssessmentCount")).toInt(), 3);
    EXPECT_EQ(counters->value(s("unSeenAssignmentCount")).toInt(), 7);
    EXPECT_EQ(counters->value(s("unReadNotificationCount")).toInt(), 0);
    EXPECT_EQ(counters->value(s("userAssignedProductCount")).toInt(), 40);
    const auto partial = NotificationServices::countersFromReply({{s("notificationcount"), 7.9}});
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->value(s("unReadNotificationCount")).toInt(), 7);
    EXPECT_EQ(partial->value(s("unSeenAssignmentCount")).toInt(), 0);
    // Reading a missing key with value().toInt() also gives 0, so only contains() can show that
    // the product count was left out of a partial reply.
    EXPECT_FALSE(partial->contains(s("userAssignedProductCount")));
    // An error envelope holds none of the counts: not "0 unread".
    EXPECT_FALSE(NotificationServices::countersFromReply({{s("code"), 500}}));
}

TEST(NotificationServicesReading, RecordsAndRequestTexts)
{
    // The labels compared below depend on the language and the request text on shared state, so
    // both are put in a known condition first.
    TestSupport::resetAppState();
    Language::setLanguage(s("en"));
    // The map is built from parsed JSON so that null, number and boolean arrive with the variant
    // types a server reply would give them. The message is absent, and "entityAction" is a string
    // where an object is expected.
    const QVariantMap notification =
        QJsonDocument::fromJson(
            R"({"notificationId": 42, "title": null, "isread": true, "creatorUserName": "T",
                "entityDetail": {"id": 9, "title": "Assignments", "entityId": "101"},
                "entityAction": "open"})")
            .object()
            .toVariantMap();
    const NotificationRecord record = NotificationServices::recordFromNotification(notification);
    EXPECT_EQ(record->strNotificationId(), s("42"));
    EXPECT_EQ(record->strNotificationTitle(), s("(null)")); // a JSON null is no string: shown as the update label
    // A JSON true is stored as the text "1", the form in which the record keeps its read flag.
    EXPECT_EQ(record->strNotificationIsRead(), s("1"));
    EXPECT_EQ(record->strNotificationMessage(), s("(null)"));
    // The type id is the "id" inside entityDetail, the number 9 turned into text, whereas the
    // entity id comes from "entityId" beside it.
    EXPECT_EQ(record->notificationTypeID(), s("9"));
    EXPECT_EQ(record->notificationTypeTitle(), CustomLocalizedString("ID_LABEL_HOMEWORK_TEXT"));
    EXPECT_EQ(record->strEntityID(), s("101"));
    EXPECT_TRUE(record->strActionName().isEmpty()); // "entityAction" is no object
    EXPECT_EQ(NotificationServices::relabelledTitle(CustomLocalizedString("ID_LABEL_PRODUCT_TEXT")),
              CustomLocalizedString("ID_LABEL_CONTENT_TEXT"));

    const QString query = NotificationServices::prepareServiceParamToGetNotification(s("a&b c"), 1, 15);
    // The user name is percent-encoded, so its "&" cannot start a new parameter. The token's value
    // is left unchecked between the two halves of the query.
    EXPECT_TRUE(query.startsWith(s("?userName=a%26b%20c&token=")));
    EXPECT_TRUE(query.endsWith(s("&start=1&pageLength=15&version=2.0")));
    // leadingInteger() turns "0042" into 42, so the leading zeros do not reach the server. The
    // fields are nested under "object" and sent as text; toString() would give an empty string for
    // a JSON number or boolean.
    const QJsonObject body =
        QJsonDocument::fromJson(NotificationServices::prepareServiceParamToMarkNotificationsReadUnread(
                                    s("pupil"), leadingInteger(s("0042")), s("true")))
            .object()
            .value(s("object"))
            .toObject();
    EXPECT_EQ(body.value(s("notificationId")).toString(), s("42"));
    EXPECT_EQ(body.value(s("isRead")).toString(), s("true"));
    EXPECT_EQ(body.value(s("userName")).toString(), s("pupil"));
}

TEST(NotificationListManager, MarkingOutsideTheListDoesNothingAndTheCounterStopsAtZero)
{
    TestSupport::resetAppState();
    auto unread = std::make_shared<NotificationVO>();
    unread->setStrNotificationId(s("1"));
    unread->setStrNotificationIsRead(s("0"));
    auto again = std::make_shared<NotificationVO>();
    again->setStrNotificationId(s("1"));
    // Both records have id "1". The first one stays in the list, as the later check shows when
    // marking index 0 changes unread.
    NotificationDataManager::setNotificationList({unread, again});
    ASSERT_EQ(NotificationDataManager::notificationList().size(), 1); // one record per id
    SessionState::shared().updateCurrentUpdatesCountWithData(QVariant(0), s("unReadNotificationCount"));
    // The list holds one record, so -1 and 1 are the positions just outside either end.
    NotificationDataManager::markNotificationAtIndex(-1, true);
    NotificationDataManager::markNotificationAtIndex(1, true);
    EXPECT_FALSE(unread->isRead());
    // The counter is already 0 while this record is still unread. Marking it must change the
    // record without taking the counter to -1.
    NotificationDataManager::markNotificationAtIndex(0, true);
    EXPECT_EQ(unread->strNotificationIsRead(), s("1"));
    EXPECT_EQ(NotificationDataManager::unreadNotificationCount(), 0);
    // The count is given as text this time and must read back as the number 3. Starting above zero
    // makes an unwanted decrement visible, since the counter would show 2.
    SessionState::shared().updateCurrentUpdatesCountWithData(QVariant(s("3")), s("unReadNotificationCount"));
    NotificationDataManager::markNotification(unread, true); // read already: nothing
    EXPECT_EQ(NotificationDataManager::unreadNotificationCount(), 3);
    // Lets work still waiting on the shared queues finish here, so that it cannot run during a
    // later test.
    Queues::shared().databaseQueue().drain();
    TestSupport::processMainQueue();
}
