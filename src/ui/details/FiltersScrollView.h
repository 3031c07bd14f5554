#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>

class FilterScrollerViewDelegate;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

// One chip of the bar: the option's text (plain) and its remove button. Tab
// reaches it; Delete or Backspace removes it.
class CustomFilterCell : public QFrame
{
    Q_OBJECT
public:
    CustomFilterCell(const QString &key, const QString &title, QWidget *parent = nullptr);
    // The chip made to stand for another option (chips are reused on a reload).
    void setFilter(const QString &key, const QString &title);
    QString key() const { return m_key; }
    QLabel *labelFilterTitle() const { return m_label; }
    QToolButton *btnCrossFilter() const { return m_cross; }
    // The text's one-line width + 45, at least 60 and at most 400; 30 high.
    static QSize chipSize(const QString &title);

Q_SIGNALS:
    void removeRequested(const QString &key);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_key;
    QString m_title;
    QLabel *m_label = nullptr;
    QToolButton *m_cross = nullptr;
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
    QList<CustomFilterCell *> chips() const;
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
    void paintEvent(QPaintEvent *event) override;

private:
    FilterScrollerViewDelegate *m_delegate = nullptr; // not owned
    QScrollArea *m_scrollArea = nullptr;
    QWidget *m_strip = nullptr;
    QToolButton *m_left = nullptr;
    QToolButton *m_right = nullptr;
    QPushButton *m_clearAll = nullptr;
    bool m_scrollToEndPending = false;
    // The chip place that had the keyboard when its chip was removed.
    int m_focusAfterReload = -1;
};
