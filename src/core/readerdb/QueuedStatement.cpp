/*
 * Pulls the id out of a queued statement's JSON text, giving an empty string otherwise.
 */
#include "core/readerdb/QueuedStatement.h"

#include <QJsonDocument>
#include <QJsonObject>

QString QueuedStatement::idInside(const QString &text)
{
    const QJsonValue id = QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("id"));
    return id.isString() ? id.toString() : QString();
}
