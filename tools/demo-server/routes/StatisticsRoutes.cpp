// The reading statistics of the demo tenant:
//
// GET /services/analytic/v1.0/book-completion/user/<user>.json?productId=&consumerKey=
//   {"status": {"code": 200}, "data": {"productInfo": [{"productId", "totalpages", "totalpagesread",
//   "percentcompletion"}]}}; an empty "productInfo" list when the user has no figures for the product.
// GET /services/analytic/v1.0/annotation/user/<user>.json?productId=&consumerKey=
//   {"status": {"code": 200}, "data": [{"productId", "productInfo": {"bookmarkcount", "highlightcount",
//   "stickynotecount", "tabnotecount"}}]}; an empty "data" list without figures.
//
// <user> is one path segment, percent-decoded; a request whose raw path has
// more segments there is answered 404. A consumer key other than the
// tenant's: {"status": {"code": 401}}. The switches of DemoStatistics change
// every reply (500, HTML, a list, an empty "data") or delay one product's.
#include "DemoServer.h"
#include "DemoStatistics.h"
#include "DemoTenant.h"

#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <chrono>
#include <thread>

namespace {

// Answers two statistics queries from figures in the server's state, and lets callers replace the
// figures or the form of the replies. Both routes run through one reply function, told apart by a
// path prefix and a flag. It takes the user from the raw path, waits out a delay, applies the
// reply switch, and checks the consumer key just before the look-up. Each kind of figures has its
// own map, keyed by user and product together, with built-in figures until the first store.
const QString kBookKey = QStringLiteral("statistics.bookCompletion");
const QString kAnnotationKey = QStringLiteral("statistics.annotations");
const QString kReplyKey = QStringLiteral("statistics.reply");
const QString kDelayKey = QStringLiteral("statistics.delayMs");

const std::string kBookPrefix = "/services/analytic/v1.0/book-completion/user/";
const std::string kAnnotationPrefix = "/services/analytic/v1.0/annotation/user/";

QString figuresKey(const QString &user, const QString &productId)
{
    // The line feed keeps the parts apart; without it user "ab" with product "1" and user "a" with
    // product "b1" would share the key "ab1".
    return user + QLatin1Char('\n') + productId;
}

// Every figure set by key; until a test stores some, the pupil's started book
// (the numbers of one reply as numbers, of the other as texts).
QVariantMap allFigures(const QVariantMap &values, const QString &key)
{
    if (values.contains(key))
        return values.value(key).toMap();
    const QJsonObject started = key == kBookKey ? QJsonObject{{QStringLiteral("totalpages"), 300},
                                                              {QStringLiteral("totalpagesread"), 120},
                                                              {QStringLiteral("percentcompletion"), 45.678}}
                                                : QJsonObject{{QStringLiteral("bookmarkcount"), QStringLiteral("3")},
                                                              {QStringLiteral("highlightcount"), QStringLiteral("4")},
                                                              {QStringLiteral("stickynotecount"), QStringLiteral("2")},
                                                              {QStringLiteral("tabnotecount"), QStringLiteral("3")}};
    return QVariantMap{{figuresKey(QStringLiteral("pupil"), QStringLiteral("113")), started.toVariantMap()}};
}

void store(DemoServer &demo, const QString &key, const QString &user, const QString &productId,
           const QJsonObject &value)
{
    demo.state().with([&](QVariantMap &values) {
        // Starting from allFigures copies the built-in record into the stored map, so the first
        // store for another user or product does not make it vanish. A store for "pupil" and "113"
        // replaces it.
        QVariantMap all = allFigures(values, key);
        all.insert(figuresKey(user, productId), value.toVariantMap());
        values.insert(key, all);
        return 0;
    });
}

QJsonObject stored(DemoServer &demo, const QString &key, const QString &user, const QString &productId)
{
    // An unknown pair gives an empty object, which reply takes as having no figures; a record that
    // was stored empty looks the same.
    return demo.state().with([&](QVariantMap &values) {
        return QJsonObject::fromVariantMap(allFigures(values, key).value(figuresKey(user, productId)).toMap());
    });
}

void htmlPage(httplib::Response &res, int status)
{
    res.status = status;
    res.set_content("<html><head><title>Statistics</title></head><body><h1>Service unavailable</h1></body></html>",
                    "text/html");
}

QJsonObject statusObject(int code)
{
    return QJsonObject{{QStringLiteral("code"), code}};
}

void reply(DemoServer &demo, const httplib::Request &req, httplib::Response &res, const std::string &prefix,
           bool bookCompletion)
{
    // The user name as sent: one raw segment ending in ".json".
    const std::string rawPath = req.target.substr(0, req.target.find('?'));
    const std::string suffix = ".json";
    // In the raw target "%2F" is still encoded, so "a%2Fb.json" is one segment and gives the user
    // "a/b", while "a/b.json" is refused. A prefix that does not match leaves the segment empty,
    // which the next test refuses.
    std::string segment = rawPath.compare(0, prefix.size(), prefix) == 0 ? rawPath.substr(prefix.size()) : "";
    // The length is tested first, because the subtraction after it is unsigned and would wrap for
    // a short segment. A bare ".json" has no user name and fails here too.
    if (segment.size() <= suffix.size() ||
        segment.compare(segment.size() - suffix.size(), suffix.size(), suffix) != 0 ||
        segment.find('/') != std::string::npos) {
        res.status = 404;
        res.set_content("{\"error\":\"not found\"}", "application/json");
        return;
    }
    // The suffix is cut off before decoding: "pupil.json" becomes "pupil", and only a suffix sent
    // literally counts.
    segment.resize(segment.size() - suffix.size());
    const QString user = QUrl::fromPercentEncoding(QByteArray::fromStdString(segment));
    const QString productId = QString::fromStdString(req.get_param_value("productId"));

    // The wait comes before the reply switch, so it also holds back the altered replies. A product
    // without an entry reads as 0 and is answered at once.
    const int delayMs = demo.state().value(kDelayKey).toMap().value(productId).toInt();
    if (delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));

    const auto mode = DemoStatistics::Reply(demo.state().value(kReplyKey).toInt());
    switch (mode) {
    case DemoStatistics::Reply::Status500:
        htmlPage(res, 500);
        return;
    case DemoStatistics::Reply::Html:
        htmlPage(res, 200);
        return;
    case DemoStatistics::Reply::List:
        res.status = 200;
        res.set_content("[{\"status\":{\"code\":200}}]", "application/json");
        return;
    case DemoStatistics::Reply::EmptyData:
        // The empty "data" keeps the type that the route normally sends, an object for book
        // completion and a list for annotations. For books this differs from a reply without
        // figures, which still has an empty "productInfo".
        DemoServer::replyJson(
            res, {{QStringLiteral("status"), statusObject(200)},
                  {QStringLiteral("data"), bookCompletion ? QJsonValue(QJsonObject{}) : QJsonValue(QJsonArray{})}});
        return;
    case DemoStatistics::Reply::Figures:
        break;
    }
    // Tested after the switch, so the altered replies go out whatever key was sent.
    if (QString::fromStdString(req.get_param_value("consumerKey")) != DemoStatistics::consumerKey(demo)) {
        DemoServer::replyJson(res, {{QStringLiteral("status"), statusObject(401)}});
        return;
    }
    const QJsonObject figures = stored(demo, bookCompletion ? kBookKey : kAnnotationKey, user, productId);
    QJsonObject data;
    QJsonArray list;
    if (bookCompletion) {
        if (!figures.isEmpty()) {
            // The id from the query is put into a copy of the figures and overrides a "productId"
            // that the stored record may hold.
            QJsonObject record = figures;
            record.insert(QStringLiteral("productId"), productId);
            list.append(record);
        }
        data.insert(QStringLiteral("productInfo"), list);
        DemoServer::replyJson(res, {{QStringLiteral("status"), statusObject(200)}, {QStringLiteral("data"), data}});
        return;
    }
    // Here the figures sit one level deeper, under "productInfo" beside the id, whereas a book
    // record holds the id among its figures.
    if (!figures.isEmpty())
        list.append(QJsonObject{{QStringLiteral("productId"), productId}, {QStringLiteral("productInfo"), figures}});
    DemoServer::replyJson(res, {{QStringLiteral("status"), statusObject(200)}, {QStringLiteral("data"), list}});
}

} // namespace

namespace DemoStatistics {

void setBookCompletion(DemoServer &demo, const QString &user, const QString &productId, const QJsonObject &record)
{
    store(demo, kBookKey, user, productId, record);
}

void setAnnotationCounts(DemoServer &demo, const QString &user, const QString &productId, const QJsonObject &counts)
{
    store(demo, kAnnotationKey, user, productId, counts);
}

void setReply(DemoServer &demo, Reply reply)
{
    demo.state().setValue(kReplyKey, int(reply));
}

void setDelayMs(DemoServer &demo, const QString &productId, int delayMs)
{
    demo.state().with([&](QVariantMap &values) {
        QVariantMap delays = values.value(kDelayKey).toMap();
        // Delays of other products stay as they are; storing 0 for a product ends its wait.
        delays.insert(productId, delayMs);
        values.insert(kDelayKey, delays);
        return 0;
    });
}

QString consumerKey(DemoServer &demo)
{
    return DemoTenant::tenantConfiguration(demo).value(QStringLiteral("consumerKey")).toString();
}

} // namespace DemoStatistics

DEMO_ROUTES(Statistics)
{
    // The pattern lets slashes through on purpose of the check in reply, so a path with extra
    // segments reaches that function and gets its JSON 404.
    server.Get(
        R"(/services/analytic/v1\.0/book-completion/user/.+)",
        [&demo](const httplib::Request &req, httplib::Response &res) { reply(demo, req, res, kBookPrefix, true); });
    server.Get(R"(/services/analytic/v1\.0/annotation/user/.+)",
               [&demo](const httplib::Request &req, httplib::Response &res) {
                   reply(demo, req, res, kAnnotationPrefix, false);
               });
}
