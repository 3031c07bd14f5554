#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QWidget>

#include <cmath>
#include <utility>

namespace ShownContrast {

// WCAG's relative luminance of an sRGB colour.
inline double luminance(QRgb colour)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) + 0.0722 * channel(qBlue(colour));
}

inline double ratio(QRgb a, QRgb b)
{
    // By value: std::minmax of two temporaries hands back references to them, gone at the end of its line.
    const double first = luminance(a);
    const double second = luminance(b);
    const double dark = std::min(first, second);
    const double light = std::max(first, second);
    return (light + 0.05) / (dark + 0.05);
}

// The colours a widget's text is drawn in, against its background, as the window shows them where the widget lies
// (a widget that paints no background of its own shows the one of the screen under it): the picture's most common
// colour is the background, the one farthest from it in luminance the text's.
inline std::pair<QRgb, QRgb> textAndBackground(QWidget *widget)
{
    QWidget *window = widget->window();
    const QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
    const QImage picture = window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ++counts[picture.pixel(x, y) | 0xff000000u];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    QRgb text = background;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (std::abs(luminance(it.key()) - luminance(background)) > std::abs(luminance(text) - luminance(background)))
            text = it.key();
    }
    return {text, background};
}

inline double ofText(QWidget *widget)
{
    const auto [text, background] = textAndBackground(widget);
    return ratio(text, background);
}

} // namespace ShownContrast
