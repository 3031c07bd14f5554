#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

class DemoServer;

// The replies of the signed-in user's configuration services, kept in the
// server's state so tests can change them between two requests: the content
// filters and the external links by user type ("Learner", "Teacher", …; an
// empty type stands for every type without a reply of its own), and the reader
// configuration (one body for everybody, sent byte for byte).
namespace DemoUserServices {

// The company name the configuration host knows ("Demo School").
QString companyName(DemoServer &demo);
void setCompanyName(DemoServer &demo, const QString &companyName);

// Whole reply bodies: {"userAccSrvRes": {"code": 200, "contentFilter": [...]}}.
QJsonObject filterReply(DemoServer &demo, const QString &userType);
void setFilterReply(DemoServer &demo, const QString &userType, const QJsonObject &reply);

// {"userTypeUrlLinkSrvRes": {"code": 200, "menuNameAndUrl": [{"name", "url"}]}}.
QJsonObject linksReply(DemoServer &demo, const QString &userType);
void setLinksReply(DemoServer &demo, const QString &userType, const QJsonObject &reply);

// {"object": {"code": 200, "configReaderJson": "[{\"demoschool\": …}, {\"default\": …}]"}}.
QByteArray readerConfigReply(DemoServer &demo);
// An empty body goes back to the demo tenant's reply.
void setReaderConfigReply(DemoServer &demo, const QByteArray &body);

} // namespace DemoUserServices
