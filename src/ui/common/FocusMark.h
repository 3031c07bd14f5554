#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

// A ring drawn round the keyboard's widget within a screen, for controls whose
// own look shows no focus (flat, transparent or frameless ones). It follows
// the focus inside its screen, and the marked widget wherever it or a box
// holding it moves (a scrolled column), lets every click through, and stays
// hidden while the focus is elsewhere or on a widget that marks itself.
class FocusMark : public QWidget
{
    Q_OBJECT
public:
    // The ring of `screen`; `target` answers, for the widget that took the
    // keyboard, the widget to draw round (itself, or a box that holds it), or
    // none for a widget that gets no ring.
    using Target = std::function<QWidget *(QWidget *focused)>;
    FocusMark(QWidget *screen, Target target);

    // The widget the ring is round now; none while hidden.
    QWidget *markedWidget() const { return isVisible() ? m_marked.data() : nullptr; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow(QWidget *focused);
    void place();

    Target m_target;
    QPointer<QWidget> m_marked;
    // The marked widget and its boxes up to the screen.
    QList<QPointer<QWidget>> m_watched;
};
