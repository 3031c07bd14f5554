#pragma once

#include <QListWidget>
#include <QWidget>

class FilterScrollerViewDelegate;
class QPushButton;

// The chip bar of the filters in force: one chip per chosen option, in the
// order chosen, each with its remove button, and a clear-all button. A
// removal or clear-all changes the selection and tells the delegate.
// Stand-in until the bookshelf filter: a plain list of chips, no scrolling of its own.
class FiltersScrollView : public QWidget
{
    Q_OBJECT
public:
    explicit FiltersScrollView(const QRect &frame, QWidget *parent = nullptr);
    void setDelegate(FilterScrollerViewDelegate *delegate) { m_delegate = delegate; }
    QListWidget *collectionViewFilters() const { return m_chips; }
    // Rebuilds the chips from the selection order.
    void reloadData();
    // The chip's remove button, by selection key.
    void removeFilter(const QString &key);
    void clearAllFilters();

private:
    FilterScrollerViewDelegate *m_delegate = nullptr; // not owned
    QListWidget *m_chips = nullptr;
    QPushButton *m_clearAll = nullptr;
};
