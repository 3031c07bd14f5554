#pragma once

#include <QListWidget>
#include <QWidget>

class FilterScrollerViewDelegate;
class QPushButton;

// The chip bar of the filters in force (a stand-in until the filters are
// built): one chip per chosen option, in the order chosen, and a clear-all
// button; it holds no chip yet.
class FiltersScrollView : public QWidget
{
    Q_OBJECT
public:
    explicit FiltersScrollView(const QRect &frame, QWidget *parent = nullptr);
    void setDelegate(FilterScrollerViewDelegate *delegate) { m_delegate = delegate; }
    QListWidget *collectionViewFilters() const { return m_chips; }

private:
    FilterScrollerViewDelegate *m_delegate = nullptr; // not owned
    QListWidget *m_chips = nullptr;
    QPushButton *m_clearAll = nullptr;
};
