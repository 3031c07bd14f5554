/*
 * Resizes and moves a child view whenever its parent changes size. setMask() attaches a helper
 * object to the view, which filters the parent's events, splits each axis into leading margin,
 * extent and trailing margin, and lets the flexible ones share the change. The mask lives only in
 * that helper, so mask() answers 0 when there is none.
 */
#include "ui/common/Autoresizing.h"

#include <QEvent>
#include <QPointer>
#include <QResizeEvent>

namespace {

const char *const kFollowerName = "dodiziAutoresizing";

// Shares delta among the flexible parts in proportion to their extent, or
// equally when they have none.
void share(double delta, double parts[3], const bool flexible[3])
{
    double total = 0;
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        if (flexible[i]) {
            total += parts[i];
            ++count;
        }
    }
    if (count == 0)
        return;
    for (int i = 0; i < 3; ++i) {
        if (!flexible[i])
            continue;
        // With delta 100 and flexible parts of 50 and 150, the total is 200 and they grow by 25
        // and 75. Two flexible parts of 0 get 50 each, which also avoids dividing by zero.
        parts[i] += total > 0 ? delta * parts[i] / total : delta / count;
    }
}

class Follower : public QObject
{
public:
    // Being the view's child, the helper is destroyed with it, and Qt then drops the event filter
    // from the parent.
    Follower(QWidget *view, QWidget *parent, int mask) : QObject(view), m_view(view), m_mask(mask)
    {
        setObjectName(QLatin1String(kFollowerName));
        // The baseline for the first change: later deltas are measured from the parent's size at
        // this moment.
        m_parentSize = parent->size();
        parent->installEventFilter(this);
    }
    int mask() const { return m_mask; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter stays on the parent it was installed on; once the view moves to another
        // parent, resizes of the old one are ignored.
        if (event->type() == QEvent::Resize && m_view && watched == m_view->parentWidget()) {
            const QSize newSize = static_cast<QResizeEvent *>(event)->size();
            apply(newSize);
            // Only after apply(), which needs the old size to work out the delta and the trailing
            // margins.
            m_parentSize = newSize;
        }
        // The event is only observed; the parent still handles its own resize.
        return false;
    }

private:
    void apply(const QSize &newSize)
    {
        const QRect g = m_view->geometry();
        // QRect::right() is x + width - 1, hence the extra 1: in a parent 400 wide, x 100 and
        // width 200 give right() 299 and a trailing margin of 100.
        double h[3] = {double(g.x()), double(g.width()), double(m_parentSize.width() - g.right() - 1)};
        const bool hf[3] = {bool(m_mask & Autoresizing::MinXMargin), bool(m_mask & Autoresizing::WidthSizable),
                            bool(m_mask & Autoresizing::MaxXMargin)};
        share(newSize.width() - m_parentSize.width(), h, hf);
        // Qt's y grows downwards: the top margin is the one MaxYMargin names.
        double v[3] = {double(g.y()), double(g.height()), double(m_parentSize.height() - g.bottom() - 1)};
        const bool vf[3] = {bool(m_mask & Autoresizing::MaxYMargin), bool(m_mask & Autoresizing::HeightSizable),
                            bool(m_mask & Autoresizing::MinYMargin)};
        share(newSize.height() - m_parentSize.height(), v, vf);
        // A shrinking parent can push a flexible extent below zero, so sizes stop at 0. Positions
        // may go negative.
        m_view->setGeometry(qRound(h[0]), qRound(v[0]), qMax(0, qRound(h[1])), qMax(0, qRound(v[1])));
    }

    QPointer<QWidget> m_view;
    int m_mask;
    QSize m_parentSize;
};

Follower *followerOf(const QWidget *view)
{
    for (QObject *child : view->children()) {
        // The class has no Q_OBJECT, so qobject_cast cannot find it. The cast relies on the name
        // being used by no other kind of child.
        if (child->objectName() == QLatin1String(kFollowerName))
            return static_cast<Follower *>(child);
    }
    return nullptr;
}

} // namespace

namespace Autoresizing {

void setMask(QWidget *view, int mask)
{
    if (!view)
        return;
    // The old helper goes first, so that a view never has two of them applying the same resize.
    delete followerOf(view);
    if (mask && view->parentWidget())
        new Follower(view, view->parentWidget(), mask);
}

int mask(const QWidget *view)
{
    const Follower *follower = view ? followerOf(view) : nullptr;
    return follower ? follower->mask() : 0;
}

} // namespace Autoresizing
