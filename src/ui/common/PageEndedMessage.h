#pragma once

class QLabel;
class QString;
class QWidget;

// The message shown where a page whose process ended stood: white on the
// library's blue, both painted by the label itself, so that it reads the same
// whatever lies under it (the screens below may lend a dark window colour).
QLabel *makePageEndedMessage(const QString &text, QWidget *parent);
