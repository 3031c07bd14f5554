#pragma once

#include "core/launch/LibraryAccess.h"
#include "ui/shell/ViewController.h"

#include <QVariantList>

class QButtonGroup;
class QLabel;
class QListView;
class QToolButton;
class FilterListModel;
class ToggleSwitch;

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

// The filter popover's screen: the categories of the filter data on the left
// (the shown one highlighted), the options of the shown category with their
// ticks on the right, select all / none for that category, and the switch of
// the tiles' titles and authors. Every change of the selection tells the
// delegate once. Keys: Up/Down in a list, Left/Right between the lists, Space
// toggles the current option, Escape closes.
class FilterViewController : public ViewController
{
    Q_OBJECT
public:
    explicit FilterViewController(LibraryAccess library, QWidget *parent = nullptr);
    ~FilterViewController() override;
    void setFilterMenudelegate(FilterMenuViewControllerDelegate *delegate) { m_delegate = delegate; }
    FilterMenuViewControllerDelegate *filterMenudelegate() const { return m_delegate; }

    QListView *table1() const { return m_table1; }
    QListView *table2() const { return m_table2; }
    QLabel *otlLabelTextSelect() const { return m_otlLabelTextSelect; }
    // The two exclusive segments: 0 select all, 1 select none.
    QWidget *filterSelectionSegmentControl() const { return m_segmentControl; }
    QToolButton *segment(int index) const;
    QLabel *labelShowProductTitleInfo() const { return m_labelShowProductTitleInfo; }
    ToggleSwitch *toggleSwitch() const { return m_toggleSwitch; }
    qint64 selectedHeaderIndex() const { return m_selectedHeaderIndex; }

    // The option of the shown category at that row, chosen or not.
    void rangeValueOptionClicked(int row);
    // Segment 1 selects none, any other all.
    void filterSelectionSegmentButtonPressed(int segment);
    void selectAllRanges();
    void deSelectAllRanges();
    // The title and author switch flipped: stored, tiles redrawn, saved.
    void switchChanged(bool on);

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupLocalizedForControls();
    void themeCustomizations();
    void showCategory(int row);
    void refreshTicks();
    void filterSelectionUpdated();

    FilterMenuViewControllerDelegate *m_delegate = nullptr; // not owned
    LibraryAccess m_library;
    QVariantList m_filterInfo;
    qint64 m_selectedHeaderIndex = 0;
    QListView *m_table1 = nullptr;
    QListView *m_table2 = nullptr;
    FilterListModel *m_categories = nullptr;
    FilterListModel *m_options = nullptr;
    QLabel *m_otlLabelTextSelect = nullptr;
    QWidget *m_segmentControl = nullptr;
    QButtonGroup *m_segments = nullptr;
    QLabel *m_labelShowProductTitleInfo = nullptr;
    QWidget *m_switchView = nullptr;
    ToggleSwitch *m_toggleSwitch = nullptr;
};
