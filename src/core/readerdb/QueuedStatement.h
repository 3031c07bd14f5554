#pragma once

#include <QList>
#include <QString>

// One waiting row of ProductTinCanInformation: the row's own Transaction_ID
// and its statement text. The push deletes a taken statement by the row's id,
// never by the id written inside the statement.
struct QueuedStatement
{
    QString transactionId;
    QString text;

    // The statement's own "id" member; empty when the text is not a JSON
    // object or the id is not a text.
    static QString idInside(const QString &text);

    friend bool operator==(const QueuedStatement &, const QueuedStatement &) = default;
};

using QueuedStatements = QList<QueuedStatement>;
