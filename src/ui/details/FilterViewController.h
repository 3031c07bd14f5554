#pragma once

#include "ui/shell/ViewController.h"

class QListWidget;
class QListWidgetItem;

// What the filter popover and the chip bar tell the bookshelf screen.
class FilterMenuViewControllerDelegate
{
public:
    virtual ~FilterMenuViewControllerDelegate() = default;
    virtual void updateFilters() = 0;
};

class FilterScrollerViewDelegate
{
public:
    virtual ~FilterScrollerViewDelegate() = default;
    virtual void updateFilters() = 0;
};

// The filter popover's screen: the categories of the filter data on the left,
// the options of the chosen category with their ticks on the right, and
// select all / select none. Every change of an option tells the delegate.
// Stand-in until the bookshelf filter: two plain lists, no row look of its own.
class FilterViewController : public ViewController
{
    Q_OBJECT
public:
    explicit FilterViewController(QWidget *parent = nullptr);
    void setFilterMenudelegate(FilterMenuViewControllerDelegate *delegate) { m_delegate = delegate; }
    FilterMenuViewControllerDelegate *filterMenudelegate() const { return m_delegate; }

    QListWidget *table1() const { return m_categories; }
    QListWidget *table2() const { return m_options; }
    // The option of the shown category, chosen or not (a click on its row).
    void rangeValueOptionClicked(int row);
    void selectAllRanges();
    void deSelectAllRanges();

protected:
    void viewDidLoad() override;

private:
    void showCategory(int index);
    void updateTicks();
    void filterSelectionUpdated();

    FilterMenuViewControllerDelegate *m_delegate = nullptr; // not owned
    QListWidget *m_categories = nullptr;
    QListWidget *m_options = nullptr;
    int m_selectedHeaderIndex = 0;
};
