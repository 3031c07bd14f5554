#pragma once

#include "ui/bookshelf/filter/FiltersScrollView.h"

#include <QApplication>
#include <QListView>
#include <QMouseEvent>

// A left click in the middle of a row of a list, as the mouse sends it.
inline void clickListRow(QListView *list, int row)
{
    const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
    QWidget *viewport = list->viewport();
    QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
}

// A click on a filter chip's remove cross.
inline void clickRemove(CustomFilterCell *chip)
{
    const QPoint at = chip->btnCrossFilter().center();
    QMouseEvent press(QEvent::MouseButtonPress, at, chip->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(chip, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, chip->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(chip, &release);
}
