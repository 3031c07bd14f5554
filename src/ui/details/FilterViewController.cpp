/*
 * Lets the user tick filter options, category by category. Choosing a row on the left fills the
 * right list through showCategory; a change there goes to FilterSelection, then updateTicks reads
 * the result back and the delegate is told. The selection is the truth and the ticks are a copy of
 * it, so each place that writes ticks blocks the list's signals first.
 */
#include "ui/details/FilterViewController.h"

#include "core/util/LocalizedStrings.h"
#include "ui/details/FilterSelection.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

FilterViewController::FilterViewController(QWidget *parent) : ViewController(parent)
{
    setObjectName(QStringLiteral("FilterViewController"));
}

void FilterViewController::viewDidLoad()
{
    // Without this attribute a QWidget subclass does not paint the background its style sheet asks
    // for.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#FilterViewController { background: white; border: 1px solid rgb(180, 180, 180); }"));
    resize(440, 600);
    auto *layout = new QVBoxLayout(this);
    auto *tables = new QHBoxLayout;
    m_categories = new QListWidget(this);
    m_categories->setObjectName(QStringLiteral("table1"));
    m_options = new QListWidget(this);
    m_options->setObjectName(QStringLiteral("table2"));
    tables->addWidget(m_categories, 2);
    tables->addWidget(m_options, 3);
    auto *segments = new QHBoxLayout;
    auto *selectAll = new QPushButton(CustomLocalizedString("ID_SELECT_ALL_TEXT"), this);
    selectAll->setObjectName(QStringLiteral("btnSelectAll"));
    auto *selectNone = new QPushButton(CustomLocalizedString("ID_SELECT_NONE_TEXT"), this);
    selectNone->setObjectName(QStringLiteral("btnSelectNone"));
    segments->addStretch(1);
    segments->addWidget(selectAll);
    segments->addWidget(selectNone);
    layout->addLayout(tables, 1);
    layout->addLayout(segments);

    for (const QVariant &category : FilterSelection::categories())
        m_categories->addItem(category.toMap().value(QStringLiteral("title")).toString());
    // The row is -1 when the list has no current row; the options shown then stay.
    connect(m_categories, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            showCategory(row);
    });
    // The tick follows the selection, so a click toggles the option itself.
    connect(m_options, &QListWidget::itemChanged, this,
            [this](QListWidgetItem *item) { rangeValueOptionClicked(m_options->row(item)); });
    // Activating a row, such as with Enter, leaves its tick alone and so sends no itemChanged;
    // this makes it toggle too.
    connect(m_options, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { rangeValueOptionClicked(m_options->row(item)); });
    connect(selectAll, &QPushButton::clicked, this, &FilterViewController::selectAllRanges);
    connect(selectNone, &QPushButton::clicked, this, &FilterViewController::deSelectAllRanges);
    // Comes after the connections, because the signal sent here is what fills the option list the
    // first time.
    if (m_categories->count() > 0)
        m_categories->setCurrentRow(0);
}

void FilterViewController::showCategory(int index)
{
    m_selectedHeaderIndex = index;
    // Setting a check state sends itemChanged, which would toggle each option while the list is
    // being filled.
    const QSignalBlocker blocker(m_options);
    m_options->clear();
    // An index past the categories gives an empty list.
    const QVariantList options =
        FilterSelection::categories().value(index).toMap().value(QStringLiteral("filterList")).toList();
    for (int r = 0; r < options.size(); ++r) {
        auto *item = new QListWidgetItem(options.at(r).toMap().value(QStringLiteral("name")).toString(), m_options);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(FilterSelection::isChosen(index, r) ? Qt::Checked : Qt::Unchecked);
    }
}

void FilterViewController::updateTicks()
{
    // In place: this may run inside the list's own change signal.
    const QSignalBlocker blocker(m_options);
    // Every row is read again, since one click can change several: a new choice in the resources
    // category unticks the former one, and a tick taken off the chosen one comes back.
    for (int r = 0; r < m_options->count(); ++r)
        m_options->item(r)->setCheckState(FilterSelection::isChosen(m_selectedHeaderIndex, r) ? Qt::Checked
                                                                                              : Qt::Unchecked);
}

void FilterViewController::rangeValueOptionClicked(int row)
{
    if (row < 0)
        return;
    // The toggle goes by the stored selection and not by the item's new tick; the ticks are then
    // corrected before the delegate hears of it.
    FilterSelection::toggle(m_selectedHeaderIndex, row);
    updateTicks();
    filterSelectionUpdated();
}

void FilterViewController::selectAllRanges()
{
    const int count = m_options ? m_options->count() : 0;
    // Options already chosen are passed over by setChosen, and the delegate is told once for the
    // whole run.
    for (int r = 0; r < count; ++r)
        FilterSelection::setChosen(m_selectedHeaderIndex, r, true);
    updateTicks();
    filterSelectionUpdated();
}

void FilterViewController::deSelectAllRanges()
{
    const int count = m_options ? m_options->count() : 0;
    // In the resources category this changes nothing, as a single choice cannot be unchosen.
    for (int r = 0; r < count; ++r)
        FilterSelection::setChosen(m_selectedHeaderIndex, r, false);
    updateTicks();
    filterSelectionUpdated();
}

void FilterViewController::filterSelectionUpdated()
{
    if (m_delegate)
        m_delegate->updateFilters();
}
