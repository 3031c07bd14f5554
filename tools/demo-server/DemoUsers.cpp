/*
 * Keeps the demo accounts and their sign-in tokens in the server's DemoState and answers sign-in,
 * token and product questions from them. Every access goes through withUsers, which creates the
 * default accounts on first use, hands copies of both maps to a callback and writes them back
 * under one lock. signIn yields the account's key, issueToken ties a token to it, and tokenStatus
 * and tokenUser check that token later. Accounts are stored under lower-case names.
 */
#include "DemoUsers.h"

#include "DemoServer.h"

#include <QJsonArray>
#include <QRandomGenerator>

namespace {

const QString kUsers = QStringLiteral("users.records");
const QString kTokens = QStringLiteral("users.tokens");

// The product ids may be a comma-separated text or a JSON array; they are stored in the form
// given.
QJsonObject record(const char *name, const char *type, const char *screen, const char *first, const QJsonValue &ids)
{
    return QJsonObject{
        {QStringLiteral("userName"), QString::fromLatin1(name)},
        {QStringLiteral("password"), QStringLiteral("demo123")},
        {QStringLiteral("type"), QString::fromLatin1(type)},
        {QStringLiteral("userAttribute"), QJsonObject{{QStringLiteral("deviceViewName"), QString::fromLatin1(screen)}}},
        {QStringLiteral("firstName"), QString::fromLatin1(first)},
        {QStringLiteral("lastName"), QStringLiteral("Example")},
        {QStringLiteral("tenantId"), 42},
        {QStringLiteral("tenantName"), QStringLiteral("DemoSchool")},
        {QStringLiteral("title"), QStringLiteral("Ms")},
        {QStringLiteral("userStatus"), QStringLiteral("ACTIVE")},
        {QStringLiteral("guid"), QString(QStringLiteral("guid-") + QString::fromLatin1(name))},
        {QStringLiteral("productsIds"), QJsonObject{{QStringLiteral("listProductId"), ids}}},
    };
}

// The keys must be lower case, since signIn lowers the typed name before looking it up. The
// pupil's ids are a text and the teacher's an array, so both forms occur.
QVariantMap defaultUsers()
{
    QJsonObject pupil = record("pupil", "Learner", "LearnerView", "Pia", QStringLiteral("101,102,103"));
    pupil.insert(QStringLiteral("ssoCode"), QStringLiteral("dunmere-code-1"));
    return QJsonObject{
        {QStringLiteral("pupil"), pupil},
        {QStringLiteral("teacher"), record("teacher", "Teacher", "TeacherView", "Theo", QJsonArray{101, 104})},
        {QStringLiteral("admin"), record("admin", "School Admin", "AdminView", "Ada", QStringLiteral("101"))},
        {QStringLiteral("indie"), record("indie", "Individual User", "LearnerView", "Ivy", QStringLiteral("101"))},
    }
        .toVariantMap();
}

// The callback runs with the state's lock held, and that mutex is not recursive: calling another
// function of this module or demo.state() from inside it would deadlock. It must also return a
// value, which is why callbacks that only write return 0.
template <typename Fn> auto withUsers(DemoServer &demo, Fn &&fn)
{
    return demo.state().with([&](QVariantMap &values) {
        if (!values.contains(kUsers))
            values.insert(kUsers, defaultUsers());
        QVariantMap users = values.value(kUsers).toMap();
        QVariantMap tokens = values.value(kTokens).toMap();
        auto result = fn(users, tokens);
        // The callback worked on copies, so its changes take effect only through these inserts.
        values.insert(kUsers, users);
        values.insert(kTokens, tokens);
        return result;
    });
}

} // namespace

namespace DemoUsers {

SignIn signIn(DemoServer &demo, const QString &userName, const QString &password, const QString &ssoCode)
{
    return withUsers(demo, [&](QVariantMap &users, QVariantMap &) {
        // A code takes precedence: name and password are then ignored. Accounts without a code
        // read as an empty text, which cannot match here.
        if (!ssoCode.isEmpty()) {
            for (auto it = users.cbegin(); it != users.cend(); ++it) {
                if (it.value().toMap().value(QStringLiteral("ssoCode")).toString() == ssoCode)
                    return SignIn{it.key(), 200};
            }
            return SignIn{{}, 3001};
        }
        const QString name = userName.toLower();
        const QVariantMap user = users.value(name).toMap();
        // The emptiness check is needed because an unknown name gives an empty record, whose
        // missing password would otherwise equal an empty one. Names match in any case ("Pupil"
        // finds "pupil"), passwords only exactly.
        if (user.isEmpty() || user.value(QStringLiteral("password")).toString() != password)
            return SignIn{{}, 3001};
        return SignIn{name, 200};
    });
}

// The name is looked up as given, so pass the lower-case key that signIn returns. An unknown name
// gives an empty object.
QJsonObject userDetail(DemoServer &demo, const QString &userName)
{
    return withUsers(demo, [&](QVariantMap &users, QVariantMap &) {
        QJsonObject detail = QJsonObject::fromVariantMap(users.value(userName).toMap());
        for (const char *secret : {"password", "ssoCode", "productsIds"})
            detail.remove(QString::fromLatin1(secret));
        return detail;
    });
}

QString issueToken(DemoServer &demo, const QString &userName, const QString &given)
{
    // A given token is used unchanged; otherwise two random 64-bit numbers are joined in hex,
    // without padding, so the length can vary up to 32 digits.
    const QString token = !given.isEmpty() ? given
                                           : QString::number(QRandomGenerator::global()->generate64(), 16) +
                                                 QString::number(QRandomGenerator::global()->generate64(), 16);
    withUsers(demo, [&](QVariantMap &, QVariantMap &tokens) {
        // Issuing an existing token again overwrites its entry: it belongs to the new user and is
        // no longer expired.
        tokens.insert(token, QVariantMap{{QStringLiteral("user"), userName}, {QStringLiteral("expired"), false}});
        return 0;
    });
    return token;
}

int tokenStatus(DemoServer &demo, const QString &token)
{
    return withUsers(demo, [&](QVariantMap &, QVariantMap &tokens) {
        const QVariantMap entry = tokens.value(token).toMap();
        // Unknown and expired tokens both give 403 and cannot be told apart by the caller.
        return entry.isEmpty() || entry.value(QStringLiteral("expired")).toBool() ? 403 : 200;
    });
}

QString tokenUser(DemoServer &demo, const QString &token)
{
    // Checked before entering withUsers, because tokenStatus takes the same lock itself.
    if (tokenStatus(demo, token) != 200)
        return {};
    return withUsers(demo, [&](QVariantMap &, QVariantMap &tokens) {
        return tokens.value(token).toMap().value(QStringLiteral("user")).toString();
    });
}

void expireAllTokens(DemoServer &demo)
{
    withUsers(demo, [&](QVariantMap &, QVariantMap &tokens) {
        for (auto it = tokens.begin(); it != tokens.end(); ++it) {
            QVariantMap entry = it.value().toMap();
            entry.insert(QStringLiteral("expired"), true);
            // toMap() returned a copy, so the changed entry has to be assigned back. Entries are
            // marked, not removed.
            it.value() = entry;
        }
        return 0;
    });
}

void setUser(DemoServer &demo, const QString &userName, const QJsonObject &user)
{
    withUsers(demo, [&](QVariantMap &users, QVariantMap &) {
        // Replaces the whole record; fields missing from the new one are gone.
        users.insert(userName.toLower(), user.toVariantMap());
        return 0;
    });
}

void setPassword(DemoServer &demo, const QString &userName, const QString &password)
{
    withUsers(demo, [&](QVariantMap &users, QVariantMap &) {
        QVariantMap user = users.value(userName.toLower()).toMap();
        user.insert(QStringLiteral("password"), password);
        users.insert(userName.toLower(), user);
        return 0;
    });
}

void setProductsIds(DemoServer &demo, const QString &userName, const QJsonValue &ids)
{
    withUsers(demo, [&](QVariantMap &users, QVariantMap &) {
        // Goes through QJsonObject so that the ids can be any JSON value. Other fields of the
        // record are kept.
        QJsonObject user = QJsonObject::fromVariantMap(users.value(userName.toLower()).toMap());
        if (ids.isUndefined())
            user.remove(QStringLiteral("productsIds"));
        else
            user.insert(QStringLiteral("productsIds"), ids);
        users.insert(userName.toLower(), user.toVariantMap());
        return 0;
    });
}

QJsonValue productsIds(DemoServer &demo, const QString &userName)
{
    return withUsers(demo, [&](QVariantMap &users, QVariantMap &) {
        // Undefined when the user is unknown or has no "productsIds", matching what setProductsIds
        // removes.
        return QJsonObject::fromVariantMap(users.value(userName.toLower()).toMap())
            .value(QStringLiteral("productsIds"));
    });
}

} // namespace DemoUsers
