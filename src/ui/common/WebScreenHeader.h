#pragma once

#include <QList>
#include <QString>

#include <functional>

class QFrame;
class QLabel;
class QProgressBar;
class QVBoxLayout;
class QWidget;

// The 52-px bar across the top of a web screen: the leading buttons, the
// title centred in the room left, a busy indicator beside it, then the
// trailing buttons.
struct WebScreenHeader
{
    QFrame *box = nullptr;
    QLabel *title = nullptr;
    QProgressBar *activityIndicator = nullptr;

    // Makes the buttons of one side on the bar, in their order.
    using Buttons = std::function<QList<QWidget *>(QFrame *box)>;

    // Makes the bar (`boxName`, its title `titleName`) on the screen and adds
    // it to the screen's column.
    static WebScreenHeader add(QWidget *screen, QVBoxLayout *column, const QString &boxName, const QString &titleName,
                               const Buttons &leading, const Buttons &trailing = {});

    // The library's blue behind the bar and its white title; `boxRules` add to
    // the bar's style sheet (its buttons' look).
    void applyTheme(const QString &boxRules = {}) const;
};

// An endless busy bar named "activityIndicator", hidden until a load starts.
QProgressBar *makeActivityIndicator(QWidget *parent);
