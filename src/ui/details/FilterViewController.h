#pragma once

#include "ui/shell/ViewController.h"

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

// The filter popover's screen (a stand-in until the filters are built): it
// shows that no filter options are offered yet.
class FilterViewController : public ViewController
{
    Q_OBJECT
public:
    explicit FilterViewController(QWidget *parent = nullptr);
    void setFilterMenudelegate(FilterMenuViewControllerDelegate *delegate) { m_delegate = delegate; }
    FilterMenuViewControllerDelegate *filterMenudelegate() const { return m_delegate; }

protected:
    void viewDidLoad() override;

private:
    FilterMenuViewControllerDelegate *m_delegate = nullptr; // not owned
};
