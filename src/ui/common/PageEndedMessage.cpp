/*
 * Makes a plain-text label that styles itself through a selector on its object name, so renaming
 * it would drop the colours.
 */
#include "ui/common/PageEndedMessage.h"

#include <QLabel>

QLabel *makePageEndedMessage(const QString &text, QWidget *parent)
{
    auto *message = new QLabel(text, parent);
    message->setObjectName(QStringLiteral("labelPageEnded"));
    message->setTextFormat(Qt::PlainText);
    message->setStyleSheet(
        QStringLiteral("QLabel#labelPageEnded { color: white; background-color: rgb(51, 83, 173); font-size: 16px; }"));
    return message;
}
