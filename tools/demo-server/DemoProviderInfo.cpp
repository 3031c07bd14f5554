/*
 * Reads and writes provider credentials, reply codes and other switches as entries of the server's
 * state, so nothing is held in this code itself. Each getter builds the same key as its setter,
 * and converts the variant back to the type that was stored.
 */
#include "DemoProviderInfo.h"

#include "DemoServer.h"

#include <QJsonDocument>

namespace {

// User "ann" and tool "pss-1" give "providerInfo.ann.pss-1".
QString key(const QString &user, const QString &toolId)
{
    return QStringLiteral("providerInfo.") + user + QLatin1Char('.') + toolId;
}

QString codeKey(DemoProviderInfo::Service service)
{
    // The enumerator's number is part of the key: Get is 1, so its code is under
    // "providerInfo.code.1".
    return QStringLiteral("providerInfo.code.") + QString::number(int(service));
}

} // namespace

namespace DemoProviderInfo {

std::optional<QJsonObject> stored(DemoServer &demo, const QString &user, const QString &toolId)
{
    const QVariant value = demo.state().value(key(user, toolId));
    // Only an absent entry counts as nothing stored; credentials saved with empty strings still
    // come back as an object.
    if (!value.isValid())
        return std::nullopt;
    return QJsonObject::fromVariantMap(value.toMap());
}

void store(DemoServer &demo, const QString &user, const QString &toolId, const QString &userName,
           const QString &password)
{
    demo.state().setValue(key(user, toolId), QVariantMap{{QStringLiteral("providerUserName"), userName},
                                                         {QStringLiteral("providerUserPassword"), password}});
}

void setValidateDelayMs(DemoServer &demo, int milliseconds)
{
    demo.state().setValue(QStringLiteral("providerInfo.validateDelay"), milliseconds);
}

int validateDelayMs(DemoServer &demo)
{
    return demo.state().value(QStringLiteral("providerInfo.validateDelay")).toInt();
}

void setCode(DemoServer &demo, Service service, int code)
{
    demo.state().setValue(codeKey(service), code);
}

int code(DemoServer &demo, Service service)
{
    // An unset code converts to 0, the value for normal replies.
    return demo.state().value(codeKey(service)).toInt();
}

void setNullUserName(DemoServer &demo, bool on)
{
    demo.state().setValue(QStringLiteral("providerInfo.nullUserName"), on);
}

bool nullUserName(DemoServer &demo)
{
    return demo.state().value(QStringLiteral("providerInfo.nullUserName")).toBool();
}

QJsonObject lastSaved(DemoServer &demo)
{
    return QJsonObject::fromVariantMap(demo.state().value(QStringLiteral("providerInfo.lastSaved")).toMap());
}

void setLastSaved(DemoServer &demo, const QJsonObject &data)
{
    demo.state().setValue(QStringLiteral("providerInfo.lastSaved"), data.toVariantMap());
}

QString toolType(const QString &toolId)
{
    // The test is case-sensitive, and the two prefixes exclude each other: "pssx-1" has an x where
    // "pss-" needs the dash.
    if (toolId.startsWith(QLatin1String("pssx-")))
        return QStringLiteral("PSSX");
    if (toolId.startsWith(QLatin1String("pss-")))
        return QStringLiteral("PSS");
    return QStringLiteral("EXT");
}

} // namespace DemoProviderInfo
