#pragma once

#include <QWidget>

// Lets a child view follow its parent's size: flexible margins and sizes
// share each change of the parent's size in proportion to their current
// extent.
namespace Autoresizing {

enum Flag : int {
    MinXMargin = 1, // left margin
    WidthSizable = 2,
    MaxXMargin = 4, // right margin
    MinYMargin = 8, // bottom margin
    HeightSizable = 16,
    MaxYMargin = 32, // top margin
    AllFlexible = 63,
    SizeFlexible = WidthSizable | HeightSizable,
};

// Starts following the current parent (replacing an earlier mask); 0 stops.
void setMask(QWidget *view, int mask);
int mask(const QWidget *view);

} // namespace Autoresizing
