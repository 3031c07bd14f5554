#pragma once

#include <QColor>
#include <QMetaObject>
#include <QWidget>

// Helpers on any view: switching a screen's controls, taking the focus away,
// decorations, the spin animation and finding views.
class QAbstractButton;
class QFont;

namespace ViewCustom {

// True for the widgets that count as controls (buttons, text fields,
// pop-ups, sliders, spin boxes, lists), or any widget with the dynamic
// property "dodiziControl" set.
bool isControl(const QWidget *widget);
// Switches every control in the view's subtree off or on; the walk does not
// go into a control, nor into another screen shown inside this one. A control
// switched off here is the only kind switched on again here, so a control that
// a screen switched off on purpose stays off.
void setEnabled(QWidget *view, bool enabled);
// Takes the keyboard focus away from the text field that holds it by giving
// it to the main window's content view.
void customizedResignFirstResponder(QWidget *view);

} // namespace ViewCustom

namespace Utility {

// Rounds the view's corners with half its height (computed once).
void makeViewBoundsCircular(QWidget *view);
// One-point lines that stretch with the view's width; every call adds one.
// The "top" border of a box lies along its bottom edge (the platform's y = 0).
void addTopBorderOnView(QWidget *view, const QColor &color);
// Draws the button's current title in the colour and font (the title text
// stays; set it first).
void setButtonTitleTextColor(const QColor &color, QAbstractButton *button, const QFont &font);
void addBottomBorderOnView(QWidget *view, const QColor &color);
// Turns the view about its centre, clockwise: rotations x duration full turns
// every duration seconds; repeat 0 runs once, anything else without end. A
// second call replaces the first.
void runSpinAnimationOnView(QWidget *view, double duration, double rotations, float repeat);
// Stops the spin and stands the view upright again.
void removeAnimationOnView(QWidget *view);
// The current rotation of a spun view in degrees (0 when never spun).
double spinRotationOfView(const QWidget *view);
// The nearest ancestor of the class (or a subclass); none at the top of the tree.
QWidget *parentViewForSubview(QWidget *subView, const QMetaObject &classType);
template <class T> T *parentViewForSubview(QWidget *subView)
{
    return static_cast<T *>(parentViewForSubview(subView, T::staticMetaObject));
}
// The first direct child whose accessibility index (the dynamic property
// "accessibilityIndex") equals index.
QWidget *viewWithAccessibilityIndex(int index, QWidget *parentView);

} // namespace Utility
