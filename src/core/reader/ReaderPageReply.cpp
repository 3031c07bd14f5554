#include "core/reader/ReaderPageReply.h"

#include "core/reader/ReaderBridgeLog.h"
#include "platform/MainQueue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace ReaderPageReply {

bool isValidFunctionName(const QString &name)
{
    // ASCII only, as in the page's own identifiers (\w is Unicode-aware
    // here); \z, since "$" would let a final line break through.
    static const QRegularExpression pattern(
        QStringLiteral("\\A[A-Za-z_$][A-Za-z0-9_$]*(\\.[A-Za-z_$][A-Za-z0-9_$]*)*\\z"));
    return pattern.match(name).hasMatch();
}

std::optional<QString> script(const QString &name, const std::optional<QString> &value)
{
    if (!isValidFunctionName(name))
        return std::nullopt;
    if (!value)
        return QString(name + QStringLiteral("()"));
    // The JSON writer's string literal: quotes, backslashes and control
    // characters escaped, so the text stays one argument.
    const QByteArray array = QJsonDocument(QJsonArray{*value}).toJson(QJsonDocument::Compact);
    const QString literal = QString::fromUtf8(array.mid(1, array.size() - 2));
    return QString(name + QLatin1Char('(') + literal + QLatin1Char(')'));
}

void send(std::shared_ptr<ReaderPageCaller> caller, const QString &name, const std::optional<QString> &value)
{
    const std::optional<QString> call = script(name, value);
    if (!call)
        qCWarning(lcReaderBridge, "Reply dropped: the page function name is not a plain script name");
    else if (!caller)
        qCWarning(lcReaderBridge, "Reply to %s dropped: no page", qUtf8Printable(name));
    // The caller goes on the main queue also when the reply is dropped: it is
    // the screen's, and released on the main thread only.
    MainQueue::async([caller = std::move(caller), call] {
        if (caller && call)
            caller->runPageScript(*call);
    });
}

} // namespace ReaderPageReply
