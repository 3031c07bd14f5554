/*
 * Changes widgets from outside: switches controls on and off, drops the keyboard focus, and adds
 * masks, border lines and spin animations. State lives on the widgets themselves, as dynamic
 * properties or as an installed RotationEffect, so a later call can find what an earlier one left:
 * switchControl() restores only what it disabled, and the spin functions share one effect with its
 * animation as a child. Masks and border lines take the view's size at the time of the call.
 */
#include "ui/common/ViewDecoration.h"

#include "ui/common/Autoresizing.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/ViewController.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGraphicsEffect>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace {

const char *const kDisabledByStack = "dodiziDisabledByStack";
const char *const kSpinAnimation = "rotationAnimation";

// Marks a control when it disables it and re-enables only marked ones. Calls do not nest: a second
// disable finds the control off and returns, so one enable is enough to undo both.
void switchControl(QWidget *control, bool enabled)
{
    if (!enabled) {
        // Off on purpose already: leave it to the screen.
        if (control->testAttribute(Qt::WA_ForceDisabled))
            return;
        control->setEnabled(false);
        control->setProperty(kDisabledByStack, true);
    } else if (control->property(kDisabledByStack).toBool()) {
        control->setProperty(kDisabledByStack, QVariant());
        control->setEnabled(true);
    }
}

// Draws the view turned about its centre.
class RotationEffect : public QGraphicsEffect
{
public:
    using QGraphicsEffect::QGraphicsEffect;
    double rotation() const { return m_rotation; }
    void setRotation(double degrees)
    {
        m_rotation = degrees;
        update();
    }

protected:
    void draw(QPainter *painter) override
    {
        QPoint offset;
        const QPixmap pixmap =
            sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
        const QRectF bounds = boundingRectFor(sourceBoundingRect(Qt::LogicalCoordinates));
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // Moves the centre to the origin, turns, and moves back; without this pair the picture
        // would swing about the painter's origin.
        painter->translate(bounds.center());
        painter->rotate(m_rotation);
        painter->translate(-bounds.center());
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    double m_rotation = 0;
};

RotationEffect *rotationEffectOf(const QWidget *view)
{
    return dynamic_cast<RotationEffect *>(view->graphicsEffect());
}

void addBorder(QWidget *view, const QColor &color, bool top)
{
    if (!view)
        return;
    // Each call adds another line, and nothing here removes earlier ones.
    auto *line = new QWidget(view);
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, color);
    line->setPalette(palette);
    if (top) {
        // y = 0 in the platform's coordinates of a box, which count up from its
        // bottom edge: the line runs along the bottom and stays there.
        line->setGeometry(0, view->height() - 1, view->width(), 1);
        Autoresizing::setMask(line, Autoresizing::WidthSizable | Autoresizing::MaxYMargin);
    } else {
        // y = height - 2 in the coordinates of a text label, which count down
        // from its top edge: one point above the bottom.
        line->setGeometry(0, view->height() - 2, view->width(), 1);
        Autoresizing::setMask(line, Autoresizing::WidthSizable | Autoresizing::MinYMargin);
    }
    // A child added to a parent already on screen stays hidden until shown.
    line->show();
    line->raise();
}

} // namespace

namespace ViewCustom {

// The widget must not be null, since the last test reads a property from it; that property lets a
// widget of another class count as a control.
bool isControl(const QWidget *widget)
{
    return qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QLineEdit *>(widget) ||
           qobject_cast<const QComboBox *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget) ||
           qobject_cast<const QAbstractSlider *>(widget) || qobject_cast<const QAbstractItemView *>(widget) ||
           widget->property("dodiziControl").toBool();
}

void setEnabled(QWidget *view, bool enabled)
{
    if (!view)
        return;
    if (isControl(view)) {
        switchControl(view, enabled);
        return;
    }
    for (QObject *child : view->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        // Nested view controllers and separate windows keep their own state. Only children are
        // tested, so a ViewController passed in as the view itself is still walked.
        if (!widget || widget->isWindow() || qobject_cast<ViewController *>(widget))
            continue;
        if (isControl(widget))
            switchControl(widget, enabled);
        else
            setEnabled(widget, enabled);
    }
}

void customizedResignFirstResponder(QWidget *)
{
    AppDelegate *delegate = AppDelegate::sharedDelegate();
    QWidget *window = delegate ? delegate->mainWindow() : nullptr;
    if (!window)
        return;
    auto *mainWindow = qobject_cast<QMainWindow *>(window);
    QWidget *content = mainWindow && mainWindow->centralWidget() ? mainWindow->centralWidget() : window;
    // Focus goes to the content first; if another widget of the same window still holds it, for
    // example a focus proxy of the content, that one gives it up. The clearing spares focus held
    // in other windows.
    content->setFocus(Qt::OtherFocusReason);
    QWidget *focused = QApplication::focusWidget();
    if (focused && focused != content && focused->window() == window)
        focused->clearFocus();
}

} // namespace ViewCustom

namespace Utility {

void makeViewBoundsCircular(QWidget *view)
{
    if (!view)
        return;
    const double radius = view->height() / 2.0;
    view->setProperty("cornerRadius", radius);
    QPainterPath path;
    path.addRoundedRect(QRectF(view->rect()), radius, radius);
    // The mask is a fixed region, so it must be made again after a resize. A 40x40 view becomes a
    // circle, a 100x40 one a strip with round ends of radius 20.
    view->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void addTopBorderOnView(QWidget *view, const QColor &color)
{
    addBorder(view, color, true);
}

void setButtonTitleTextColor(const QColor &color, QAbstractButton *button, const QFont &font)
{
    if (!button)
        return;
    QPalette palette = button->palette();
    for (QPalette::ColorRole role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text})
        palette.setColor(role, color);
    button->setPalette(palette);
    button->setFont(font);
}

void addBottomBorderOnView(QWidget *view, const QColor &color)
{
    addBorder(view, color, false);
}

void runSpinAnimationOnView(QWidget *view, double duration, double rotations, float repeat)
{
    if (!view)
        return;
    RotationEffect *effect = rotationEffectOf(view);
    if (!effect) {
        effect = new RotationEffect(view);
        // Deletes any other graphics effect the view had, as a widget holds just one.
        view->setGraphicsEffect(effect);
    }
    // Replaces an animation already running under the same key.
    delete effect->findChild<QVariantAnimation *>(QLatin1String(kSpinAnimation));
    // The end value in radians, narrowed to a float; a negative angle means
    // a clockwise turn, which is a positive angle in Qt.
    const float endRadians = float(-2.0 * M_PI * rotations * duration);
    // rotations counts turns per second: 0.5 over 2 seconds is one turn, -2 pi above and 360
    // degrees here.
    const double turnDegrees = -double(endRadians) * 180.0 / M_PI;
    auto *animation = new QVariantAnimation(effect);
    animation->setObjectName(QLatin1String(kSpinAnimation));
    animation->setDuration(qMax(1, int(duration * 1000)));
    animation->setStartValue(0.0);
    animation->setEndValue(turnDegrees);
    // Any repeat other than 0, be it 0.5 or 3, loops until the animation is deleted.
    animation->setLoopCount(repeat != 0 ? -1 : 1);
    const double base = effect->rotation();
    // Cumulative: each repetition goes on from where the last one ended.
    QObject::connect(animation, &QVariantAnimation::valueChanged, effect,
                     [effect, animation, base, turnDegrees](const QVariant &value) {
                         // With base 0 and 90 degrees a loop, the value 45 in the third loop
                         // (index 2) gives 2 * 90 + 45 = 225.
                         effect->setRotation(base + animation->currentLoop() * turnDegrees + value.toDouble());
                     });
    animation->start();
}

void removeAnimationOnView(QWidget *view)
{
    if (!view)
        return;
    if (RotationEffect *effect = rotationEffectOf(view)) {
        // The effect stays installed for a later spin; only its animations go.
        const auto animations = effect->findChildren<QVariantAnimation *>();
        for (QVariantAnimation *animation : animations)
            delete animation;
        // Upright again, wherever the turn had got to.
        effect->setRotation(0);
    }
}

double spinRotationOfView(const QWidget *view)
{
    const RotationEffect *effect = view ? rotationEffectOf(view) : nullptr;
    return effect ? effect->rotation() : 0.0;
}

QWidget *parentViewForSubview(QWidget *subView, const QMetaObject &classType)
{
    if (!subView)
        return nullptr;
    // Starts at the parent, so the view itself never matches; walking superClass() lets a derived
    // class count as classType.
    for (QWidget *view = subView->parentWidget(); view; view = view->parentWidget()) {
        for (const QMetaObject *meta = view->metaObject(); meta; meta = meta->superClass()) {
            if (meta == &classType)
                return view;
        }
    }
    return nullptr;
}

QWidget *viewWithAccessibilityIndex(int index, QWidget *parentView)
{
    if (!parentView)
        return nullptr;
    for (QObject *child : parentView->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (!widget)
            continue;
        const QVariant value = widget->property("accessibilityIndex");
        // An unset property converts to 0, so without isValid() an unmarked child would match
        // index 0. Only direct children are tried, and the first match wins.
        if (value.isValid() && value.toInt() == index)
            return widget;
    }
    return nullptr;
}

} // namespace Utility
