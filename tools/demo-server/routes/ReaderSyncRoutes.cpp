// The reader data services of the tenant:
//
// POST /services/quorl/annotation/syncannotation?content_id=&userName=&tenant=
//   body: a JSON array of annotation objects; stores each by "transactionId"
//   ("delete" action removes) and answers {"object": [{"code": "200",
//   "transactionId", "content_id", "dirty": "true"}]}, one result unwrapped.
// GET /services/quorl/annotation/getannotation?content_id=&userName=&tenant=
//   {"annotations": {"code": "200", "object": [stored objects]}}; none: [].
// POST /services/tincanreceiver/insertstatement.json
//   body: one statement; {"object": {"code": "200", "id": <its id>}}, "1305"
//   for an id stored already.
// POST /api/Domains/refresh (the Corvel service): the form fields recorded.
// DemoReaderSync's switches change the answers.
#include "DemoReaderSync.h"
#include "DemoServer.h"

#include <QJsonDocument>

#include <httplib.h>

#include <map>
#include <mutex>

namespace {

// Plays the reader's data services from memory: each server has one Store with its settings, its
// annotations and a record of the requests received. The routes and the functions of
// DemoReaderSync reach it through withStore, which holds one mutex for the whole process. The
// handlers parse before taking the lock and send after releasing it, and carry out copies of what
// the answer needs. Registering the routes resets the store, so configure has to come after that.
struct Store
{
    DemoReaderSync::Settings settings;
    // tenant/user/product → transactionId → object
    QMap<QString, QMap<QString, QJsonObject>> annotations;
    QList<DemoReaderSync::Received> pushes, pulls;
    // The accepted ids in order of arrival, without repeats. An id added here must go into
    // statementIdSet as well, because the duplicate check asks only the set.
    QStringList statementIds;
    // The same ids, looked up at every statement (tens of thousands in a benchmark).
    QSet<QString> statementIdSet;
    // Every body as received, also those answered with 500 or 1305, so there can be more bodies
    // than ids.
    QList<QByteArray> statementBodies;
    QList<QVariantMap> refreshes;
};

// Guards the map of stores as well as their contents, which is why it is one mutex outside Store
// and not one in each.
std::mutex storesMutex;

// Main use is one server per test; the store lives as long as the process.
Store &store(DemoServer &demo)
{
    // The first access makes an empty Store. A std::map does not move its elements when others are
    // added, so the returned reference stays valid; the caller must hold storesMutex.
    static std::map<DemoServer *, Store> stores;
    return stores[&demo];
}

// Runs fn under the lock and returns its result by value: plain auto drops a reference, so no
// caller keeps a view into the store after the lock is gone. std::mutex is not recursive, so fn
// must not call withStore or a DemoReaderSync function, or it would wait for itself.
template <typename Fn> auto withStore(DemoServer &demo, Fn &&fn)
{
    std::lock_guard lock(storesMutex);
    return fn(store(demo));
}

// The line breaks keep the parts apart. Without them user "ann" with product "112" and user "ann1"
// with product "12" would share one key.
QString key(const QString &tenant, const QString &user, const QString &contentId)
{
    return tenant + QLatin1Char('\n') + user + QLatin1Char('\n') + contentId;
}

QString param(const httplib::Request &req, const char *name)
{
    return QString::fromStdString(req.get_param_value(name));
}

// Leaves the body empty; the push handler fills it in, and for a pull it stays empty.
DemoReaderSync::Received received(const httplib::Request &req)
{
    return {param(req, "content_id"), param(req, "userName"), param(req, "tenant"), {}};
}

QJsonValue code(const DemoReaderSync::Settings &settings, int value)
{
    return settings.numericCodes ? QJsonValue(value) : QJsonValue(QString::number(value));
}

// Ids may come as JSON numbers or as strings, and both must lead to the same object: 1700000000123
// and "1700000000123" give the same text. The default precision of 6 digits would make 1.7e+12 of
// the number, so that different ids would collide. Any other kind of value gives an empty text.
QString idText(const QJsonValue &value)
{
    return value.isDouble() ? QString::number(value.toDouble(), 'g', 17) : value.toString();
}

} // namespace

namespace DemoReaderSync {

// Replaces the settings as a whole and leaves the records and annotations as they are.
void configure(DemoServer &demo, const Settings &settings)
{
    withStore(demo, [&](Store &s) { s.settings = settings; });
}

Settings settings(DemoServer &demo)
{
    return withStore(demo, [](Store &s) { return s.settings; });
}

QList<Received> pushes(DemoServer &demo)
{
    return withStore(demo, [](Store &s) { return s.pushes; });
}

QList<Received> pulls(DemoServer &demo)
{
    return withStore(demo, [](Store &s) { return s.pulls; });
}

// value() returns an empty map for an unknown key and does not add it, so looking leaves no trace
// in the store.
QMap<QString, QJsonObject> stored(DemoServer &demo, const QString &tenant, const QString &user,
                                  const QString &contentId)
{
    return withStore(demo, [&](Store &s) { return s.annotations.value(key(tenant, user, contentId)); });
}

QStringList statementIds(DemoServer &demo)
{
    return withStore(demo, [](Store &s) { return s.statementIds; });
}

QList<QByteArray> statementBodies(DemoServer &demo)
{
    return withStore(demo, [](Store &s) { return s.statementBodies; });
}

QList<QVariantMap> corvelRefreshes(DemoServer &demo)
{
    return withStore(demo, [](Store &s) { return s.refreshes; });
}

// Clears the settings along with the records, so a test that resets has to configure again.
void reset(DemoServer &demo)
{
    withStore(demo, [](Store &s) { s = Store(); });
}

} // namespace DemoReaderSync

DEMO_ROUTES(ReaderSync)
{
    // A server made at the address of an earlier one starts empty.
    DemoReaderSync::reset(demo);
    server.Post("/services/quorl/annotation/syncannotation",
                [&demo](const httplib::Request &req, httplib::Response &res) {
                    DemoReaderSync::Received in = received(req);
                    in.body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).array();
                    // The settings are copied out together with the results, so the kind of reply
                    // and the codes in it belong to the same configuration, even if configure runs
                    // in between.
                    const auto [settings, results] = withStore(demo, [&](Store &s) {
                        s.pushes.append(in);
                        QJsonArray results;
                        QMap<QString, QJsonObject> &objects = s.annotations[key(in.tenant, in.userName, in.contentId)];
                        for (const QJsonValue &value : std::as_const(in.body)) {
                            const QJsonObject object = value.toObject();
                            const QString id = idText(object.value(QStringLiteral("transactionId")));
                            // A failing id gets code 500 and changes nothing, whether it was to be
                            // stored or deleted, while the rest of the array goes on. The items
                            // are applied in order: storing an id and deleting it later in the
                            // same body leaves nothing.
                            const bool fails = s.settings.pushFailIds.contains(id);
                            if (!fails) {
                                if (object.value(QStringLiteral("action")).toString() == QLatin1String("delete"))
                                    objects.remove(id);
                                else
                                    objects.insert(id, object);
                            }
                            results.append(QJsonObject{{QStringLiteral("code"), code(s.settings, fails ? 500 : 200)},
                                                       {QStringLiteral("transactionId"), id},
                                                       {QStringLiteral("content_id"), in.contentId},
                                                       {QStringLiteral("dirty"), QStringLiteral("true")}});
                        }
                        return std::pair{s.settings, results};
                    });
                    // An array stays an array for several results and for none, as with an empty
                    // body.
                    const QJsonObject reply{{QStringLiteral("object"),
                                             results.size() == 1 ? QJsonValue(results.first()) : QJsonValue(results)}};
                    // Changes only what the client sees. The annotations are already stored, so
                    // after a 500 or an HTML page a pull still finds them, and the same push sent
                    // again replaces them by id.
                    switch (settings.pushReply) {
                    case DemoReaderSync::PushReply::Normal:
                        DemoServer::replyJson(res, reply);
                        break;
                    case DemoReaderSync::PushReply::Http500Json:
                        DemoServer::replyJson(res, reply, 500);
                        break;
                    case DemoReaderSync::PushReply::EmptyArray:
                        res.set_content("[]", "application/json");
                        break;
                    case DemoReaderSync::PushReply::Html:
                        res.set_content("<html><body>Service unavailable</body></html>", "text/html");
                        break;
                    case DemoReaderSync::PushReply::Empty:
                        res.set_content("", "application/json");
                        break;
                    }
                });

    server.Get(
        "/services/quorl/annotation/getannotation", [&demo](const httplib::Request &req, httplib::Response &res) {
            const DemoReaderSync::Received in = received(req);
            const QJsonObject annotations = withStore(demo, [&](Store &s) {
                s.pulls.append(in);
                // With pullSeeded set, pullObject goes out in place of the stored annotations.
                // pullCode is sent as configured, without code(), so numericCodes has no effect on
                // it.
                QJsonValue object = s.settings.pullObject;
                if (!s.settings.pullSeeded) {
                    QJsonArray list;
                    // A QMap runs in the order of its keys, here the ids as text, so "10" comes
                    // before "9" whatever the order of the pushes.
                    for (const QJsonObject &stored : s.annotations.value(key(in.tenant, in.userName, in.contentId)))
                        list.append(stored);
                    object = list;
                }
                return QJsonObject{{QStringLiteral("code"), s.settings.pullCode}, {QStringLiteral("object"), object}};
            });
            DemoServer::replyJson(res, {{QStringLiteral("annotations"), annotations}});
        });

    server.Post("/services/tincanreceiver/insertstatement.json",
                [&demo](const httplib::Request &req, httplib::Response &res) {
                    const QByteArray body = QByteArray::fromStdString(req.body);
                    const QString id = idText(QJsonDocument::fromJson(body).object().value(QStringLiteral("id")));
                    const QJsonObject object = withStore(demo, [&](Store &s) {
                        s.statementBodies.append(body);
                        int result = 200;
                        // A failing id is tested first and is not recorded, so once it is taken
                        // off statementFailIds the same statement is accepted with 200 and not
                        // refused with 1305. A statement without an id also gets 200; its body is
                        // kept, but no id is listed.
                        if (s.settings.statementFailIds.contains(id))
                            result = 500;
                        else if (s.statementIdSet.contains(id))
                            result = 1305;
                        else if (!id.isEmpty()) {
                            s.statementIds.append(id);
                            s.statementIdSet.insert(id);
                        }
                        QJsonObject object{{QStringLiteral("code"), code(s.settings, result)}};
                        // The id goes back as text even if it came as a number, and
                        // statementOtherId replaces it when set.
                        if (!s.settings.statementNoId)
                            object.insert(QStringLiteral("id"),
                                          s.settings.statementOtherId.isEmpty() ? id : s.settings.statementOtherId);
                        return object;
                    });
                    DemoServer::replyJson(res, {{QStringLiteral("object"), object}});
                });

    server.Post("/api/Domains/refresh", [&demo](const httplib::Request &req, httplib::Response &res) {
        QVariantMap fields;
        // A name can occur more than once in req.params; insert overwrites, so the last value
        // stays.
        for (const auto &[name, value] : req.params)
            fields.insert(QString::fromStdString(name), QString::fromStdString(value));
        withStore(demo, [&](Store &s) { s.refreshes.append(fields); });
        DemoServer::replyJson(res, {{QStringLiteral("status"), QStringLiteral("refreshed")}});
    });
}
