#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QStaticText>
#include <QWidget>

class FilterScrollerViewDelegate;
class QPushButton;
class QScrollArea;
class QToolButton;

// One chip of the bar, painted as one widget: the option's text (plain) and
// its remove button, a "×" at the right end that a click releases on. Tab
// reaches it; Delete or Backspace removes it. For accessibility it shows its
// title as its name and the remove button as its one child with a press
// action.
class CustomFilterCell : public QWidget
{
    Q_OBJECT
public:
    CustomFilterCell(const QString &key, const QString &title, QWidget *parent = nullptr);
    // The chip made to stand for another option (chips are reused on a reload).
    void setFilter(const QString &key, const QString &title);
    QString key() const { return m_key; }
    QString title() const { return m_title; }
    // The text shown (plain; cut with an ellipsis on a chip at its widest).
    const QStaticText &labelFilterTitle() const { return m_text; }
    // The remove button's area, in the chip's coordinates.
    QRect btnCrossFilter() const;
    // What the remove button does: asks for the removal on a later turn of
    // the event loop (the removal rebuilds the chips, this one among them).
    void requestRemoval();
    // The text's one-line width + 45, at least 60 and at most 400; 30 high.
    static QSize chipSize(const QString &title);

Q_SIGNALS:
    void removeRequested(const QString &key);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setCrossState(bool hovered, bool down);
    QString m_key;
    QString m_title;
    QStaticText m_text;
    bool m_crossHovered = false;
    bool m_crossDown = false;
    // A press began on the remove button: its release there removes.
    bool m_crossPressed = false;
};

// The chip bar of the filters in force, above the grid: one chip per chosen
// option in the order chosen, in a strip that scrolls sideways (buttons of
// 200-point steps; after a reload it shows its right end once laid out), and
// a clear-all button. A removal or clear-all changes the selection and tells
// the delegate once.
class FiltersScrollView : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kScrollStep = 200;

    explicit FiltersScrollView(const QRect &frame, QWidget *parent = nullptr);
    void setDelegate(FilterScrollerViewDelegate *delegate) { m_delegate = delegate; }

    QScrollArea *scrollViewFilters() const { return m_scrollArea; }
    // The strip of chips (the scroll area's document).
    QWidget *collectionViewFilters() const { return m_strip; }
    QList<CustomFilterCell *> chips() const { return m_chips; }
    QToolButton *btnLeftDirectionScroll() const { return m_left; }
    QToolButton *btnRightDirectionScroll() const { return m_right; }
    QPushButton *btnClearAllFilters() const { return m_clearAll; }

    // The text of chip i: that of the i-th key of the selection order.
    static QString filterTitleForIndex(int index);
    // Rebuilds the chips from the selection order.
    void reloadData();
    void scrollToLeft();
    void scrollToRight();
    void scrollToExtremeRight();
    // A chip's remove button: a key without entry does nothing.
    void deselectFilter(const QString &key);
    void btnClearAllFiltersClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Places the chips side by side, 8 apart and centred in the strip's
    // height, and sizes the strip to them (no layout: a layout activated on
    // every chip shown costs a pass over all chips each).
    void placeChips();
    FilterScrollerViewDelegate *m_delegate = nullptr; // not owned
    // The chips in the order of the selection.
    QList<CustomFilterCell *> m_chips;
    // The strip's width that the chips take.
    int m_chipsWidth = 0;
    QScrollArea *m_scrollArea = nullptr;
    QWidget *m_strip = nullptr;
    QToolButton *m_left = nullptr;
    QToolButton *m_right = nullptr;
    QPushButton *m_clearAll = nullptr;
    bool m_scrollToEndPending = false;
    // The chip place that had the keyboard when its chip was removed.
    int m_focusAfterReload = -1;
};
