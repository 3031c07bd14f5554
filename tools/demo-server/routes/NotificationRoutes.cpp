// The notification services of the tenant server.
//
// GET  /services/secure/notification/getusernotifications.json?userName=&token=&start=&pageLength=&version=2.0
//   {"object": {"code": 200, "notifications": [the page asked]}}; a token that
//   is not the user's: HTTP 403 with code 403. Switches (POST
//   /__demo/notifications {"user": …, "mode": …}): "2019" answers code 2019,
//   "single" one object instead of the array, "textcode" the code as "200".
// GET  /services/secure/notification/getNotificationCountDetails.json?token=
//   {"object": {"code": 200, "pendingAssessmentCount", "pendingAssignmentCount",
//   "notificationcount" (the user's unread), "maxProductCount"}}; 403 for a bad token.
// POST /services/secure/notification/readunreadnotification?token=
//   body {"object": {"userName", "notificationId", "isRead"}}: {"object": {"code": 200}};
//   405 for a bad body, 2020 for an unknown user.
// POST /services/social/notification/readAllUnreadNotifications.json?userName=
//   every notification of the user read; 2020 for an unknown user.
// POST /__demo/notifications {"user": …, "notifications": [...]} sets a user's
//   list; {"user": …, "mode": …} a switch. GET /__demo/notification-bodies
//   gives the last request body kept per path, for all four paths (a GET's is
//   empty). Other faults through /__demo/fault.
#include "DemoServer.h"
#include "DemoUsers.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <httplib.h>

namespace {

// Keys of the shared state, each holding one map: kLists and kModes are keyed by user name,
// kBodies by request path. A user without an entry in kLists has the built-in list, and one
// without an entry in kModes gets plain answers.
const QString kLists = QStringLiteral("notifications.lists");
const QString kModes = QStringLiteral("notifications.modes");
const QString kBodies = QStringLiteral("notifications.bodies");

// Builds one entry in the shape the list route sends. The fields in extra go into the nested
// entityDetail, not to the top level, so an entityId given there ends up beside the detail's own
// id, which is the number with a T in front: 101 gives "T101".
QJsonObject notification(int id, const QString &category, const QString &type, const QString &entityType,
                         const QString &title, const QString &message, bool read, const QJsonObject &extra = {})
{
    QJsonObject detail{{QStringLiteral("id"), QStringLiteral("T%1").arg(id)},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("entityType"), entityType}};
    // insert() replaces an existing key, so extra can also override the id, title or entityType
    // set above.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        detail.insert(it.key(), it.value());
    // The keys notificationId and isread are the ones the other routes here search, count and
    // change, so their spelling has to stay the same in all of them. Note the lower-case isread,
    // while the mark request's body spells it isRead.
    return {{QStringLiteral("notificationId"), id},
            {QStringLiteral("notificationType"), type},
            {QStringLiteral("title"), title},
            {QStringLiteral("description"), message},
            {QStringLiteral("message"), message},
            {QStringLiteral("createdOn"), QStringLiteral("2024-05-02T10:15:30GMT+00:00")},
            {QStringLiteral("isread"), read},
            {QStringLiteral("creatorUserName"), QStringLiteral("Teacher")},
            {QStringLiteral("notificationGroup"), QStringLiteral("School")},
            {QStringLiteral("notificationCategory"), category},
            {QStringLiteral("entityDetail"), detail},
            {QStringLiteral("entityAction"), QJsonObject{{QStringLiteral("actionName"), QStringLiteral("open")},
                                                         {QStringLiteral("actionURL"), QStringLiteral("")}}}};
}

// Ours: a pupil's eight cover the selection's outcomes; a teacher's three.
QJsonArray defaultList(const QString &user)
{
    // Of the teacher's three entries two are unread, so the count route starts at 2 for this user.
    if (user == QLatin1String("teacher")) {
        return {notification(201, QStringLiteral("Individual"), QStringLiteral("announcement"), QString(),
                             QStringLiteral("Staff meeting"), QStringLiteral("Thursday at 3 pm."), false),
                notification(202, QStringLiteral("Product"), QStringLiteral("assign"), QStringLiteral("Product"),
                             QStringLiteral("New title"), QStringLiteral("A title was added to your shelf."), false,
                             {{QStringLiteral("entityId"), QStringLiteral("104")}}),
                notification(203, QStringLiteral("Blog"), QStringLiteral("Blog"), QStringLiteral("Blog"),
                             QStringLiteral("Blog post"), QStringLiteral("A colleague wrote a post."), true)};
    }
    // Names are compared exactly, case included. Any other user starts with an empty list, which
    // is not an error.
    if (user != QLatin1String("pupil"))
        return {};
    QJsonObject product =
        notification(101, QStringLiteral("Product"), QStringLiteral("assign"), QStringLiteral("Product"),
                     QStringLiteral("New book"), QStringLiteral("A book was added to your shelf."), false,
                     {{QStringLiteral("entityId"), QStringLiteral("101")},
                      {QStringLiteral("entityTitle"), QStringLiteral("The Sample Book")},
                      {QStringLiteral("entityAuthor"), QStringLiteral("A. Author")}});
    QJsonObject none = notification(108, QStringLiteral("Individual"), QStringLiteral("announcement"), QString(),
                                    QStringLiteral("School closed"), QStringLiteral("No lessons on Friday."), true);
    // Replaces the whole entityAction made by notification(), so this entry has an actionName of
    // "none" and no actionURL at all.
    none.insert(QStringLiteral("entityAction"), QJsonObject{{QStringLiteral("actionName"), QStringLiteral("none")}});
    // Five of the eight start unread (101, 102, 103, 105 and 107), which is the pupil's first
    // notificationcount.
    return {
        product,
        notification(102, QStringLiteral("Assignment"), QStringLiteral("new-assignment"), QStringLiteral("Assignment"),
                     QStringLiteral("Homework"),
                     QStringLiteral("Read chapter three and answer the questions at the end of the chapter before "
                                    "next Monday's lesson."),
                     false),
        notification(103, QStringLiteral("Assessment"), QStringLiteral("new-assessment"), QStringLiteral("Assessment"),
                     QStringLiteral("Quiz"), QStringLiteral("A quiz is waiting."), false),
        notification(104, QStringLiteral("Assignment"), QStringLiteral("delete-assignment"),
                     QStringLiteral("Assignment"), QStringLiteral("Homework withdrawn"),
                     QStringLiteral("An assignment was withdrawn."), true),
        notification(105, QStringLiteral("Assignment"), QStringLiteral("feedback-prompt"), QStringLiteral("Assignment"),
                     QStringLiteral("Feedback"), QStringLiteral("Your teacher left feedback."), false),
        notification(106, QStringLiteral("Question"), QStringLiteral("feedback-prompt"), QStringLiteral("Assignment"),
                     QStringLiteral("<b>Question</b> answered"), QStringLiteral("Your question was answered."), true),
        notification(107, QStringLiteral("Collaboration"), QStringLiteral("share"), QStringLiteral("Collaboration"),
                     QStringLiteral("Shared note"), QStringLiteral("A classmate shared a note."), false,
                     {{QStringLiteral("entityId"), QStringLiteral("102")}}),
        none};
}

// The list a user has now: the stored one if there is one, otherwise the defaults. Reading does
// not store the defaults; that happens when one of the routes below first writes the list back.
QJsonArray listOf(DemoServer &demo, const QString &user)
{
    const QVariant stored = demo.state().value(kLists).toMap().value(user);
    // Tests for validity and not for emptiness, so a list set to [] stays empty and does not fall
    // back to the defaults.
    if (stored.isValid())
        return QJsonArray::fromVariantList(stored.toList());
    return defaultList(user);
}

// Replaces the user's whole list; the lists of other users are kept.
void setList(DemoServer &demo, const QString &user, const QJsonArray &list)
{
    demo.state().with([&](QVariantMap &values) {
        // toMap() returns a copy, so the changed map has to be inserted again under its key or the
        // change would be lost.
        QVariantMap lists = values.value(kLists).toMap();
        lists.insert(user, list.toVariantList());
        values.insert(kLists, lists);
    });
}

// Keeps the body under the path alone, without the query, so a later request to the same path
// replaces it. The four service handlers call this before any check, which means refused requests
// are recorded too.
void keepBody(DemoServer &demo, const httplib::Request &req)
{
    demo.state().with([&](QVariantMap &values) {
        QVariantMap bodies = values.value(kBodies).toMap();
        bodies.insert(QString::fromStdString(req.path), QString::fromStdString(req.body));
        values.insert(kBodies, bodies);
    });
}

// Wraps the answer in "object". The code inside and the HTTP status are set separately: 2019, 2020
// and 405 travel with HTTP 200, and only the 403 answers pass their own status.
void reply(httplib::Response &res, const QJsonObject &object, int status = 200)
{
    DemoServer::replyJson(res, {{QStringLiteral("object"), object}}, status);
}

// An id as the mark request sends it: decimal, no leading zeros ("0042" and 42 alike).
QString idText(const QJsonValue &id)
{
    // Going through a number drops leading zeros, so "0042" becomes "42", the same as the JSON
    // number 42. Text that is not a number becomes "0".
    if (id.isString())
        return QString::number(id.toString().toLongLong());
    return QString::number(id.toInteger());
}

// The user the request's token belongs to. The handlers take an empty result as a bad or missing
// token.
QString tokenOwner(DemoServer &demo, const httplib::Request &req)
{
    return DemoUsers::tokenUser(demo, QString::fromStdString(req.get_param_value("token")));
}

} // namespace

// The handlers hold demo by reference and run long after this function has returned, so demo has
// to outlive the server.
DEMO_ROUTES(Notification)
{
    server.Get("/services/secure/notification/getusernotifications.json", [&demo](const httplib::Request &req,
                                                                                  httplib::Response &res) {
        keepBody(demo, req);
        const QString user = QString::fromStdString(req.get_param_value("userName"));
        // The test for an empty name comes first because a bad token gives an empty owner, which
        // would otherwise equal an empty userName and pass.
        if (user.isEmpty() || tokenOwner(demo, req) != user) {
            reply(res, {{QStringLiteral("code"), 403}}, 403);
            return;
        }
        // The mode is looked up after the token check, so a bad token gets 403 whatever switch is
        // set.
        const QString mode = demo.state().value(kModes).toMap().value(user).toString();
        if (mode == QLatin1String("2019")) {
            reply(res, {{QStringLiteral("code"), 2019}});
            return;
        }
        const QJsonArray all = listOf(demo, user);
        // start counts from 1. A missing or unreadable value converts to 0 and is raised to 1,
        // which also keeps the index below from going negative.
        const int start = qMax(1, QString::fromStdString(req.get_param_value("start")).toInt());
        // A missing or unreadable pageLength becomes 0, which the loop takes as no limit.
        const int length = QString::fromStdString(req.get_param_value("pageLength")).toInt();
        QJsonArray page;
        // With start=3 and pageLength=2 the index begins at 2 and the pupil's default list gives
        // 103 and 104. A start past the end gives an empty page, still with code 200.
        for (int i = start - 1; i < all.size() && (length <= 0 || page.size() < length); ++i)
            page.append(all.at(i));
        // Only the type of the code differs in this mode; the notifications are sent as usual.
        QJsonObject object{{QStringLiteral("code"),
                            mode == QLatin1String("textcode") ? QJsonValue(QStringLiteral("200")) : QJsonValue(200)}};
        // The single object is the first of the page asked for, not of the whole list; an empty
        // page gives an empty object.
        if (mode == QLatin1String("single"))
            object.insert(QStringLiteral("notifications"), page.isEmpty() ? QJsonObject() : page.first());
        else
            object.insert(QStringLiteral("notifications"), page);
        reply(res, object);
    });

    server.Get("/services/secure/notification/getNotificationCountDetails.json",
               [&demo](const httplib::Request &req, httplib::Response &res) {
                   keepBody(demo, req);
                   // This request names no user, so the token alone decides whose list is counted.
                   const QString user = tokenOwner(demo, req);
                   if (user.isEmpty()) {
                       reply(res, {{QStringLiteral("code"), 403}}, 403);
                       return;
                   }
                   int unread = 0;
                   // Only a JSON true counts as read. An entry set through the control route
                   // without isread, or with the text "true", therefore counts as unread.
                   for (const QJsonValue &entry : listOf(demo, user))
                       unread += entry.toObject().value(QStringLiteral("isread")).toBool() ? 0 : 1;
                   // Only notificationcount is computed; the other counts are fixed.
                   // pendingAssignmentCount is text while its neighbours are numbers, so a client
                   // has to read both forms.
                   reply(res, {{QStringLiteral("code"), 200},
                               {QStringLiteral("pendingAssessmentCount"), 1},
                               {QStringLiteral("pendingAssignmentCount"), QStringLiteral("2")},
                               {QStringLiteral("notificationcount"), unread},
                               {QStringLiteral("maxProductCount"), 40}});
               });

    server.Post("/services/secure/notification/readunreadnotification", [&demo](const httplib::Request &req,
                                                                                httplib::Response &res) {
        keepBody(demo, req);
        if (tokenOwner(demo, req).isEmpty()) {
            reply(res, {{QStringLiteral("code"), 403}}, 403);
            return;
        }
        // A body without "object" gives an empty object here, so the three fields come out empty
        // and the request ends in the 405 below.
        const QJsonObject object = DemoServer::parseJsonBody(req).value(QStringLiteral("object")).toObject();
        const QString user = object.value(QStringLiteral("userName")).toString();
        // toString() gives an empty string for anything but JSON text, so a notificationId sent as
        // a number, or an isRead sent as a boolean, is answered 405.
        const QString id = object.value(QStringLiteral("notificationId")).toString();
        const QString isRead = object.value(QStringLiteral("isRead")).toString();
        if (user.isEmpty() || id.isEmpty() || (isRead != QLatin1String("true") && isRead != QLatin1String("false"))) {
            reply(res, {{QStringLiteral("code"), 405}});
            return;
        }
        // An empty detail is how an unknown user shows. This comes after the 405 check, so a
        // malformed body is reported first.
        if (DemoUsers::userDetail(demo, user).isEmpty()) {
            reply(res, {{QStringLiteral("code"), 2020}});
            return;
        }
        QJsonArray list = listOf(demo, user);
        // The loop does not stop at a match, so entries sharing an id are all changed. An id that
        // is not in the list changes nothing and is still answered 200.
        for (int i = 0; i < list.size(); ++i) {
            QJsonObject entry = list.at(i).toObject();
            if (idText(entry.value(QStringLiteral("notificationId"))) == idText(id)) {
                // Works both ways: "false" makes a read notification unread again. It is stored as
                // a boolean because the count reads it with toBool().
                entry.insert(QStringLiteral("isread"), isRead == QLatin1String("true"));
                // entry is a copy, so it has to be put back into the list.
                list.replace(i, entry);
            }
        }
        // From here on the user has a stored list, even if nothing matched, and the defaults are
        // no longer consulted.
        setList(demo, user, list);
        reply(res, {{QStringLiteral("code"), 200}});
    });

    server.Post("/services/social/notification/readAllUnreadNotifications.json",
                [&demo](const httplib::Request &req, httplib::Response &res) {
                    keepBody(demo, req);
                    const QString user = QString::fromStdString(req.get_param_value("userName"));
                    if (user.isEmpty() || DemoUsers::userDetail(demo, user).isEmpty()) {
                        reply(res, {{QStringLiteral("code"), 2020}});
                        return;
                    }
                    QJsonArray list = listOf(demo, user);
                    for (int i = 0; i < list.size(); ++i) {
                        QJsonObject entry = list.at(i).toObject();
                        // Also adds isread to entries that lacked it, so the unread count is 0
                        // afterwards for a list of objects.
                        entry.insert(QStringLiteral("isread"), true);
                        list.replace(i, entry);
                    }
                    setList(demo, user, list);
                    reply(res, {{QStringLiteral("code"), 200}});
                });

    server.Post("/__demo/notifications", [&demo](const httplib::Request &req, httplib::Response &res) {
        const QJsonObject body = DemoServer::parseJsonBody(req);
        const QString user = body.value(QStringLiteral("user")).toString();
        if (user.isEmpty()) {
            DemoServer::replyJson(res, {{QStringLiteral("changed"), false}}, 400);
            return;
        }
        // List and mode are independent and may come in one request. A value that is not an array
        // is stored as an empty list.
        if (body.contains(QStringLiteral("notifications")))
            setList(demo, user, body.value(QStringLiteral("notifications")).toArray());
        if (body.contains(QStringLiteral("mode"))) {
            demo.state().with([&](QVariantMap &values) {
                QVariantMap modes = values.value(kModes).toMap();
                // Any text is accepted, but only "2019", "single" and "textcode" have an effect,
                // and only on the list route. Sending an empty mode therefore switches back to
                // plain answers.
                modes.insert(user, body.value(QStringLiteral("mode")).toString());
                values.insert(kModes, modes);
            });
        }
        DemoServer::replyJson(res, {{QStringLiteral("changed"), true}});
    });

    // Gives an empty object until one of the four service paths has been requested.
    server.Get("/__demo/notification-bodies", [&demo](const httplib::Request &, httplib::Response &res) {
        DemoServer::replyJson(res, QJsonObject::fromVariantMap(demo.state().value(kBodies).toMap()));
    });
}
