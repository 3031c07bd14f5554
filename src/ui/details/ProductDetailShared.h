#pragma once

// What the detail screen's files share: its dark colour, record keys and text
// colours.

#include <QColor>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace ProductDetailShared {

inline const QColor kDark(70, 70, 70);

inline QString key(const char *name)
{
    return QString::fromLatin1(name);
}

inline void colourText(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

} // namespace ProductDetailShared
