#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class DemoServer;

// The tenant's reader data: annotations per tenant, user and product, kept by
// "transactionId" (a "delete" action removes one); learning-record statements
// by "id"; the Corvel domain refreshes received. Switches make the services
// answer otherwise. Every call takes the server's lock of this store.
namespace DemoReaderSync {

// How the annotation push answers.
enum class PushReply {
    Normal,      // {"object": [results]}, one result unwrapped
    EmptyArray,  // the body []
    Html,        // an HTML page, status 200
    Empty,       // no body, status 200
    Http500Json, // the normal JSON body with status 500
};

// One push or pull as it arrived (query values decoded).
struct Received
{
    QString contentId, userName, tenant;
    QJsonArray body; // the push's rows
};

struct Settings
{
    PushReply pushReply = PushReply::Normal;
    QSet<QString> pushFailIds; // these transactionIds get code "500"
    bool numericCodes = false; // codes as numbers (200), push and statements
    // The pull: a literal "object" member (seeded objects), else the stored ones.
    bool pullSeeded = false;
    QJsonValue pullObject;
    QJsonValue pullCode = QStringLiteral("200");
    // The statement receiver.
    QSet<QString> statementFailIds; // code "500"
    bool statementNoId = false;     // the reply holds no "id"
    QString statementOtherId;       // the reply names this id instead (empty: the one sent)
};

void configure(DemoServer &demo, const Settings &settings);
Settings settings(DemoServer &demo);

QList<Received> pushes(DemoServer &demo);
QList<Received> pulls(DemoServer &demo);
// The annotations stored for a user and product, by transactionId.
QMap<QString, QJsonObject> stored(DemoServer &demo, const QString &tenant, const QString &user,
                                  const QString &contentId);
// The statements taken, in order of arrival (their ids).
QStringList statementIds(DemoServer &demo);
// Every statement request's body as received, in order.
QList<QByteArray> statementBodies(DemoServer &demo);
// The Corvel refreshes' form fields, in order.
QList<QVariantMap> corvelRefreshes(DemoServer &demo);

// Back to nothing stored, nothing received, every switch off.
void reset(DemoServer &demo);

} // namespace DemoReaderSync
