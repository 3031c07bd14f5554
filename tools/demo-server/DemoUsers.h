#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

class DemoServer;

// The demo tenant's users, their tokens and their assigned products, kept in
// the server's state so tests can change them between two requests.
//
// Sample users (password "demo123" unless noted):
//   "pupil"   Learner, screen "LearnerView", products "101,102,103"
//   "teacher" Teacher, screen "TeacherView", products [101, 104]
//   "admin"   School Admin, screen "AdminView" (refused by the application)
//   "indie"   Individual User, screen "LearnerView", products "101"
// The single-sign-on code "dunmere-code-1" signs "pupil" in.
namespace DemoUsers {

struct SignIn
{
    QString userName; // lower case; empty when refused
    int code = 200;   // 200, or the refusal code (3001 wrong credentials)
};

// Checks the credentials (already decrypted) or a single-sign-on code.
SignIn signIn(DemoServer &demo, const QString &userName, const QString &password, const QString &ssoCode);
// The "userdetail" object of a token reply.
QJsonObject userDetail(DemoServer &demo, const QString &userName);

// A new token for the user; the given text when not empty (a token with
// characters a query must encode).
QString issueToken(DemoServer &demo, const QString &userName, const QString &token = {});
// 200 valid, 403 expired or unknown.
int tokenStatus(DemoServer &demo, const QString &token);
// The user a valid token belongs to, empty otherwise.
QString tokenUser(DemoServer &demo, const QString &token);
// Makes every token issued so far expired.
void expireAllTokens(DemoServer &demo);

// Adds or replaces a user (fields as in userDetail, plus "password",
// "ssoCode" and "productsIds").
void setUser(DemoServer &demo, const QString &userName, const QJsonObject &record);
void setPassword(DemoServer &demo, const QString &userName, const QString &password);
// The value sent as root "object"/"productsIds" of the assigned-products
// reply; usually {"listProductId": ...}. An undefined value leaves it out.
void setProductsIds(DemoServer &demo, const QString &userName, const QJsonValue &productsIds);
QJsonValue productsIds(DemoServer &demo, const QString &userName);

} // namespace DemoUsers
